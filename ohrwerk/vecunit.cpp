// vecunit.cpp: the vector unit of the kernels, decided once per process.
#include "vecunit.h"

namespace vecunit {

namespace {

int detectLevel() {
#if defined(VAD_SCALAR_ONLY)
  return kScalar;
#else
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  // The checks include the operating system's support of the wide registers.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f")) return kAVX512;
  if (__builtin_cpu_supports("avx2")) return kAVX2;
#endif
  return kFour;
#endif
}

int& current() {
  static int lvl = detectLevel();
  return lvl;
}

}  // namespace

int level() { return current(); }

void setLevel(int lvl) {
  const int top = detectLevel();
  current() = lvl < kScalar ? kScalar : lvl > top ? top : lvl;
}

}  // namespace vecunit
