// vecunit.cpp: the vector unit of the kernels, decided once per process.
#include "vecunit.h"

#if !defined(VAD_SCALAR_ONLY) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VECUNIT_X86 1
#include <cpuid.h>
#else
#define VECUNIT_X86 0
#endif

namespace vecunit {

namespace {

int detectLevel() {
#if defined(VAD_SCALAR_ONLY)
  return kScalar;
#else
#if VECUNIT_X86
  // The checks include the operating system's support of the wide registers.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f")) return kAVX512;
  if (__builtin_cpu_supports("avx2")) return kAVX2;
#endif
  return kFour;
#endif
}

bool detectFullRate512() {
#if VECUNIT_X86
  // Zen 5 is AMD's family 1Ah; Zen 4 (19h) splits a 512-bit operation in two.
  __builtin_cpu_init();
  unsigned a, b, c, d;
  if (!__builtin_cpu_is("amd") || !__get_cpuid(1, &a, &b, &c, &d)) return false;
  unsigned family = (a >> 8) & 0xf;
  if (family == 0xf) family += (a >> 20) & 0xff;
  return family >= 0x1a;
#else
  return false;
#endif
}

int& current() {
  static int lvl = detectLevel();
  return lvl;
}

bool& pinFlag() {
  static bool on = false;
  return on;
}

}  // namespace

int level() { return current(); }

void setLevel(int lvl) {
  const int top = detectLevel();
  current() = lvl < kScalar ? kScalar : lvl > top ? top : lvl;
}

void pin(bool on) { pinFlag() = on; }

bool pinned() { return pinFlag(); }

bool fullRate512() {
  static const bool full = detectFullRate512();
  return full;
}

}  // namespace vecunit
