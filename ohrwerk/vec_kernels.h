// vec_kernels.h: what the library's vector kernels share (internal to the
// library: its sources include it, programs never do): the lane types, loads and
// stores that need no alignment, the one broadcast (splat), and the unit a
// kernel runs on.
//
// Every kernel has a plain loop and may have variants for the units of vecunit.h.
// It asks vk::unit() once per call and runs the widest variant it has that the
// unit allows, the plain loop last:
//
//   const int u = vk::unit();
//   #if VK_X86
//   if (u >= vecunit::kAVX2) return wideVariant(...);
//   #endif
//   if (u >= vecunit::kFour) return fourLaneVariant(...);
//   return plainLoop(...);
//
// A kernel that some processors run faster on a narrower unit for some sizes
// asks vk::unit(fastest) instead, fastest being the unit its rule names for the
// call's sizes on this processor (lagsum.cpp); tests and benchmarks pin the
// units to reach every variant (vecunit::pin).
//
// A variant computes for each value the IEEE single-precision operations of the
// plain loop in the same order, never fused into one rounding, so the unit
// changes the speed and never a bit (tests/ohrwerk/test_vecunit_levels.cpp).
// Built with VAD_SCALAR_ONLY, vk::unit() is the constant kScalar: the compiler
// drops every variant and the plain loops remain.
#ifndef VEC_KERNELS_H
#define VEC_KERNELS_H

#include <cstddef>
#include <cstring>
#include <utility>

#include "vecunit.h"

// VK_X86: variants with x86 intrinsics or target("avx2") / target("avx512f")
// functions may be compiled. VK_SSE2: SSE2 intrinsics are there without a target.
#if !defined(VAD_SCALAR_ONLY) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VK_X86 1
#else
#define VK_X86 0
#endif
#if VK_X86 && defined(__SSE2__)
#define VK_SSE2 1
#else
#define VK_SSE2 0
#endif

namespace vk {

// Lanes of the GCC/Clang vector extension: lane-wise IEEE arithmetic.
typedef float v4sf __attribute__((vector_size(16)));
// The wider ones only in code that runs inside target("avx2") / target("avx512f")
// functions (their own bodies or what is inlined into them).
typedef float v8sf __attribute__((vector_size(32)));
typedef float v16sf __attribute__((vector_size(64)));
typedef int v4si __attribute__((vector_size(16)));
typedef short v8hi __attribute__((vector_size(16)));
typedef unsigned short v8hu __attribute__((vector_size(16)));

// The unit of the calling kernel (a vecunit level); kScalar in a scalar-only build.
inline int unit() {
#if defined(VAD_SCALAR_ONLY)
  return vecunit::kScalar;
#else
  return vecunit::level();
#endif
}
// The unit of a kernel whose rule names fastest for the call: fastest where
// unit() allows it, unit() itself where it does not or the units are pinned.
inline int unit(int fastest) {
#if defined(VAD_SCALAR_ONLY)
  (void)fastest;
  return vecunit::kScalar;
#else
  const int u = vecunit::level();
  return fastest < u && !vecunit::pinned() ? fastest : u;
#endif
}

// The helpers below are always inlined: an out-of-line copy has no target of its
// own and would handle a wide vector in narrow pieces, through memory.

// v = the sizeof v bytes at p, any alignment. By reference: a 32-byte vector
// returned by value from code without AVX would change the calling convention.
template <class V>
[[gnu::always_inline]] inline void load(V& v, const void* p) {
  std::memcpy(&v, p, sizeof v);
}
// The sizeof v bytes at p = v, any alignment.
template <class V>
[[gnu::always_inline]] inline void store(void* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}
// Four floats from p, any alignment.
[[gnu::always_inline]] inline v4sf load4(const float* p) {
  v4sf v;
  load(v, p);
  return v;
}

namespace detail {
template <class V, size_t... L>
[[gnu::always_inline]] inline void splatLanes(V& v, float x, std::index_sequence<L...>) {
  V t = {((void)L, x)...};
#if VK_X86 && !defined(__clang__)
  // GCC writes a vector that is wider than its function's own target (the
  // kernel templates have none) lane by lane, a masked insert each, once it is
  // stored; passed through a register first it stays one broadcast.
  __asm__("" : "+v"(t));
#endif
  v = t;
}
}  // namespace detail

// v = x in every lane, the bits of x unchanged (-0 and NaN payloads too): one
// broadcast (vbroadcastss, or shufps on four lanes without AVX) on every unit.
// The one way the kernels fill lanes with a value: a lane-by-lane loop or a
// list of lanes costs a masked insert per lane, and adding x to zero lanes
// would turn -0 into +0.
template <class V>
[[gnu::always_inline]] inline void splat(V& v, float x) {
  detail::splatLanes(v, x, std::make_index_sequence<sizeof(V) / sizeof(float)>{});
}
// Four lanes of x (splat).
[[gnu::always_inline]] inline v4sf splat4(float x) {
  v4sf v;
  splat(v, x);
  return v;
}

// out[b] = lane b of in[0 .. 3] (a 4 x 4 transpose); __builtin_shufflevector is
// the lane shuffle that both g++ and clang++ know.
[[gnu::always_inline]] inline void transpose4(const v4sf* in, v4sf* out) {
  const v4sf t0 = __builtin_shufflevector(in[0], in[1], 0, 4, 1, 5);
  const v4sf t1 = __builtin_shufflevector(in[2], in[3], 0, 4, 1, 5);
  const v4sf t2 = __builtin_shufflevector(in[0], in[1], 2, 6, 3, 7);
  const v4sf t3 = __builtin_shufflevector(in[2], in[3], 2, 6, 3, 7);
  out[0] = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
  out[1] = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
  out[2] = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
  out[3] = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
}

}  // namespace vk

#endif  // VEC_KERNELS_H
