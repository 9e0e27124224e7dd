// lagsum.cpp: per-lag sums of the cross-correlation search, one lane per lag.
#include "lagsum.h"

#include <cmath>
#include <vector>

#include "vec_kernels.h"
#if VK_X86
#include <immintrin.h>
#endif

namespace lagsum {

namespace {

// The plain loop: lag j (0 .. lags-1) adds, for k = kBeg .. kEnd-1, base[j - k]
// (y[k - s]) times x[k], or base[j - k] alone when Squared (base then holds the
// squares, each the rounded product the sum would have formed).
template <bool Squared>
void sumsPlain(const float* x, const float* base, int kBeg, int kEnd, int lags, float* out) {
  for (int j = 0; j < lags; ++j) {
    float a = 0.0f;
    for (int k = kBeg; k < kEnd; ++k) a += Squared ? base[j - k] : x[k] * base[j - k];
    out[j] = a;
  }
}

// The same for lags j0 .. j0 + NB * lanes - 1, one lane per lag in NB vectors of
// type V. Always inlined, so that it runs on the unit of its caller's target.
// Each product stays a rounded float of its own: a contracting compiler would
// otherwise fuse multiply and add into one rounding. Clang is told so by its
// pragma; for GCC, which checks asm operands only once inlined, an empty asm
// ties the product to a register.
template <class V, int NB, bool Squared>
[[gnu::always_inline]] inline void blockSums(const float* x, const float* base, int kBeg, int kEnd, int j0,
                                             float* out) {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
  constexpr int kLanes = int(sizeof(V) / sizeof(float));
  V acc[NB];
#pragma GCC unroll 16
  for (int b = 0; b < NB; ++b) acc[b] = V{};
  for (int k = kBeg; k < kEnd; ++k) {
    const float* yp = base + j0 - k;
    V xv{};  // whole first: GCC at -Os takes a lane write for a read of the rest
    if (!Squared)
      for (int l = 0; l < kLanes; ++l) xv[l] = x[k];  // a broadcast
#pragma GCC unroll 16
    for (int b = 0; b < NB; ++b) {
      V y;
      vk::load(y, yp + kLanes * b);
      if (Squared) {
        acc[b] += y;
        continue;
      }
      V p = xv * y;
#if !defined(__clang__)
      __asm__("" : "+v"(p));
#endif
      acc[b] += p;
    }
  }
#pragma GCC unroll 16
  for (int b = 0; b < NB; ++b) vk::store(out + j0 + kLanes * b, acc[b]);
}

// Every lag 0 .. lags-1 in blocks of up to 8 vectors of type V; lags must be at
// least one vector. The last block ends on the last lag and may start inside
// the block before: the lanes they share get the same sums twice.
template <class V, bool Squared>
[[gnu::always_inline]] inline void sumsWide(const float* x, const float* base, int kBeg, int kEnd, int lags,
                                            float* out) {
  constexpr int kLanes = int(sizeof(V) / sizeof(float));
  int j0 = 0;
  while (j0 < lags) {
    const int rem = lags - j0;
    int nb = rem > 8 * kLanes ? 8 : (rem + kLanes - 1) / kLanes;
    if (nb * kLanes > rem) {
      if (lags >= nb * kLanes)
        j0 = lags - nb * kLanes;  // back into the block before
      else
        nb /= 2;  // a first block that cannot reach back: half now, then one that can
    }
    switch (nb) {
      case 1: blockSums<V, 1, Squared>(x, base, kBeg, kEnd, j0, out); break;
      case 2: blockSums<V, 2, Squared>(x, base, kBeg, kEnd, j0, out); break;
      case 3: blockSums<V, 3, Squared>(x, base, kBeg, kEnd, j0, out); break;
      case 4: blockSums<V, 4, Squared>(x, base, kBeg, kEnd, j0, out); break;
      case 5: blockSums<V, 5, Squared>(x, base, kBeg, kEnd, j0, out); break;
      case 6: blockSums<V, 6, Squared>(x, base, kBeg, kEnd, j0, out); break;
      case 7: blockSums<V, 7, Squared>(x, base, kBeg, kEnd, j0, out); break;
      default: blockSums<V, 8, Squared>(x, base, kBeg, kEnd, j0, out); break;
    }
    j0 += nb * kLanes;
  }
}

// The blocks sumsWide runs for lags lags of lanes lanes: one per 8 vectors, but
// two below 8 vectors when the lags are no multiple of the width. Each block is
// one pass over the window, and a block of few vectors waits on its adds.
constexpr int widePasses(int lags, int lanes) {
  return lags % lanes != 0 && lags < 8 * lanes ? 2 : (lags + 8 * lanes - 1) / (8 * lanes);
}

template <bool Squared>
void sums4(const float* x, const float* base, int kBeg, int kEnd, int lags, float* out) {
  sumsWide<vk::v4sf, Squared>(x, base, kBeg, kEnd, lags, out);
}

#if VK_X86

template <bool Squared>
__attribute__((target("avx512f"))) void sums512(const float* x, const float* base, int kBeg, int kEnd, int lags,
                                                float* out) {
  sumsWide<vk::v16sf, Squared>(x, base, kBeg, kEnd, lags, out);
}

template <bool Squared>
__attribute__((target("avx2"))) void sums256(const float* x, const float* base, int kBeg, int kEnd, int lags,
                                              float* out) {
  sumsWide<vk::v8sf, Squared>(x, base, kBeg, kEnd, lags, out);
}

__attribute__((target("avx2"))) void ratios256(const float* cross, float ex, const float* energy, int n, float* v,
                                                int* done) {
  const __m128 exv = _mm_set1_ps(ex);
  const __m128 noSign = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    const __m128 b = _mm_mul_ps(exv, _mm_loadu_ps(energy + j));
    const __m256d q = _mm256_div_pd(_mm256_cvtps_pd(_mm_loadu_ps(cross + j)), _mm256_sqrt_pd(_mm256_cvtps_pd(b)));
    _mm_storeu_ps(v + j, _mm_and_ps(_mm256_cvtpd_ps(q), noSign));
  }
  *done = j;
}

#endif  // VK_X86

template <bool Squared>
void sums(const float* x, const float* rev, int WinLen, int S, float* out) {
  const int lags = 2 * S;
  const float* base = rev + (WinLen - 1 - S);
  const int u = vk::unit();
  // A unit serves lag counts of at least one of its vectors, and gives way to a
  // narrower one that goes over the window fewer times.
#if VK_X86
  if (u >= vecunit::kAVX512 && lags >= 16 && widePasses(lags, 16) <= widePasses(lags, 8))
    return sums512<Squared>(x, base, S, WinLen - S, lags, out);
  if (u >= vecunit::kAVX2 && lags >= 8 && widePasses(lags, 8) <= widePasses(lags, 4))
    return sums256<Squared>(x, base, S, WinLen - S, lags, out);
#endif
  if (u >= vecunit::kFour && lags >= 4) return sums4<Squared>(x, base, S, WinLen - S, lags, out);
  sumsPlain<Squared>(x, base, S, WinLen - S, lags, out);
}

}  // namespace

void crossSums(const float* x, const float* rev, int WinLen, int S, float* out) {
  sums<false>(x, rev, WinLen, S, out);
}

void energySums(const float* rev, int WinLen, int S, float* out) {
  // Every square is formed once rather than once per lag: the same rounded
  // products, so the same sums.
  thread_local std::vector<float> squares;
  squares.resize(size_t(WinLen));
  for (int m = 0; m < WinLen; ++m) squares[size_t(m)] = rev[m] * rev[m];
  sums<true>(nullptr, squares.data(), WinLen, S, out);
}

void normRatios(const float* cross, float ex, const float* energy, int n, float* v) {
  int j = 0;
#if VK_X86
  if (vk::unit() >= vecunit::kAVX2) ratios256(cross, ex, energy, n, v, &j);
#endif
  for (; j < n; ++j) {
    const float b = ex * energy[j];
    v[j] = std::fabs(float(double(cross[j]) / std::sqrt(double(b))));
  }
}

}  // namespace lagsum
