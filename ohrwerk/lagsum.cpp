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

// The same for the NB vectors of type V from lag j0 on, one lane per lag: vector
// b < NB-1 at lag j0 + b * lanes, the last at j0 + lastOff (it may overlap the
// one before, or a vector of an earlier block: the lanes they share get the same
// sums twice). Always inlined, so that it runs on the unit of its caller's target.
// Each product stays a rounded float of its own: a contracting compiler would
// otherwise fuse multiply and add into one rounding. Clang is told so by its
// pragma; for GCC, which checks asm operands only once inlined, an empty asm
// ties the product to a register.
template <class V, int NB, bool Squared>
[[gnu::always_inline]] inline void blockSums(const float* x, const float* base, int kBeg, int kEnd, int j0, int lastOff,
                                             float* out) {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
  constexpr int kLanes = int(sizeof(V) / sizeof(float));
  V acc[NB];
#pragma GCC unroll 16
  for (int b = 0; b < NB; ++b) acc[b] = V{};
  // Two samples a round: a pass of few vectors is otherwise held up by the loop's own
  // instructions.
#pragma GCC unroll 2
  for (int k = kBeg; k < kEnd; ++k) {
    const float* yp = base + j0 - k;
    if constexpr (Squared) {
#pragma GCC unroll 16
      for (int b = 0; b < NB; ++b) {
        V y;
        vk::load(y, yp + (b + 1 < NB ? kLanes * b : lastOff));
        acc[b] += y;
      }
    } else {
      V xv;
      vk::splat(xv, x[k]);
#pragma GCC unroll 16
      for (int b = 0; b < NB; ++b) {
        V y;
        vk::load(y, yp + (b + 1 < NB ? kLanes * b : lastOff));
        V p = xv * y;
#if !defined(__clang__)
        __asm__("" : "+v"(p));
#endif
        acc[b] += p;
      }
    }
  }
#pragma GCC unroll 16
  for (int b = 0; b < NB; ++b) vk::store(out + j0 + (b + 1 < NB ? kLanes * b : lastOff), acc[b]);
}

// blockSums of nb vectors, 1 <= nb <= NB.
template <class V, int NB, bool Squared>
[[gnu::always_inline]] inline void blockOf(int nb, const float* x, const float* base, int kBeg, int kEnd, int j0,
                                           int lastOff, float* out) {
  if constexpr (NB > 1)
    if (nb < NB) return blockOf<V, NB - 1, Squared>(nb, x, base, kBeg, kEnd, j0, lastOff, out);
  blockSums<V, NB, Squared>(x, base, kBeg, kEnd, j0, lastOff, out);
}

// The passes over the window that sumsWide makes for lags lags, with vectors of
// lanes lanes and at most maxNB of them per pass (as many as the unit's
// registers hold beside the broadcast and a product).
constexpr int widePasses(int lags, int lanes, int maxNB) { return ((lags + lanes - 1) / lanes + maxNB - 1) / maxNB; }

// Every lag 0 .. lags-1 (at least one vector of them) in the fewest passes of at
// most MaxNB vectors, as even as possible; the last vector ends on the last lag.
// Each pass waits on the adds of its vectors, a few vectors all the longer, so
// one pass of many beats two of fewer.
template <class V, int MaxNB, bool Squared>
[[gnu::always_inline]] inline void sumsWide(const float* x, const float* base, int kBeg, int kEnd, int lags,
                                            float* out) {
  constexpr int kLanes = int(sizeof(V) / sizeof(float));
  const int vecs = (lags + kLanes - 1) / kLanes;
  int j0 = 0;
  for (int pass = widePasses(lags, kLanes, MaxNB); pass > 0; --pass) {
    const int nb = (vecs - j0 / kLanes + pass - 1) / pass;
    const int lastOff = pass == 1 ? lags - kLanes - j0 : kLanes * (nb - 1);
    blockOf<V, MaxNB, Squared>(nb, x, base, kBeg, kEnd, j0, lastOff, out);
    j0 += kLanes * nb;
  }
}

// out[m] = rev[m] * rev[m] for m < n (n >= the lanes of V), the last vector
// ending on the last value.
template <class V>
[[gnu::always_inline]] inline void squaresWide(const float* rev, int n, float* out) {
  constexpr int kLanes = int(sizeof(V) / sizeof(float));
  V y;
  for (int m = 0; m + kLanes <= n; m += kLanes) {
    vk::load(y, rev + m);
    vk::store(out + m, V(y * y));
  }
  vk::load(y, rev + n - kLanes);
  vk::store(out + n - kLanes, V(y * y));
}

// Vectors per pass: 32 registers of 16 lanes hold 16 accumulators with room to
// spare; 16 registers of 8 or 4 lanes hold 13 beside the broadcast and a product.
constexpr int kMaxNB512 = 16, kMaxNB256 = 13, kMaxNB4 = 13;

template <bool Squared>
void sums4(const float* x, const float* base, int kBeg, int kEnd, int lags, float* out) {
  sumsWide<vk::v4sf, kMaxNB4, Squared>(x, base, kBeg, kEnd, lags, out);
}

#if VK_X86

__attribute__((target("avx512f"))) void squares512(const float* rev, int n, float* out) {
  squaresWide<vk::v16sf>(rev, n, out);
}
__attribute__((target("avx2"))) void squares256(const float* rev, int n, float* out) {
  squaresWide<vk::v8sf>(rev, n, out);
}

template <bool Squared>
__attribute__((target("avx512f"))) void sums512(const float* x, const float* base, int kBeg, int kEnd, int lags,
                                                float* out) {
  sumsWide<vk::v16sf, kMaxNB512, Squared>(x, base, kBeg, kEnd, lags, out);
}

template <bool Squared>
__attribute__((target("avx2"))) void sums256(const float* x, const float* base, int kBeg, int kEnd, int lags,
                                              float* out) {
  sumsWide<vk::v8sf, kMaxNB256, Squared>(x, base, kBeg, kEnd, lags, out);
}

#endif  // VK_X86

// v[j] for j < n (n >= the lanes of V), the lanes of a vector at a time, each
// vector of ratios from Ratios::of. The last vector is formed before the loop
// writes over any sum it reads (v may be cross) and stored after it, so no lag
// is left to a scalar tail. Always inlined into a function of the unit's target
// (flatten), which then takes in Ratios::of too.
template <class V, class Ratios>
[[gnu::always_inline]] inline void ratiosWide(const float* cross, float ex, const float* energy, int n, float* v) {
  constexpr int kLanes = int(sizeof(V) / sizeof(float));
  V exv, tail, r;
  vk::splat(exv, ex);
  const int last = n - kLanes;
  Ratios::of(tail, cross + last, exv, energy + last);
  for (int j = 0; j < last; j += kLanes) {
    Ratios::of(r, cross + j, exv, energy + j);
    vk::store(v + j, r);
  }
  vk::store(v + last, tail);
}

#if VK_X86

// The ratios of cross[0 .. 7], in doubles of one 512-bit vector.
// GCC 12 reports the undefined lanes of its unmasked AVX-512 square root and
// conversions as uninitialised: they are called with an all-lanes mask.
struct SRatios512 {
  __attribute__((target("avx512f"))) static inline void of(vk::v8sf& out, const float* cross, const vk::v8sf& exv,
                                                            const float* energy) {
    const __mmask8 all = 0xFF;
    const __m256 b = _mm256_mul_ps(exv, _mm256_loadu_ps(energy));
    const __m512d q = _mm512_div_pd(_mm512_maskz_cvtps_pd(all, _mm256_loadu_ps(cross)),
                                    _mm512_maskz_sqrt_pd(all, _mm512_maskz_cvtps_pd(all, b)));
    vk::v8sf sign;
    vk::splat(sign, -0.0f);
    out = _mm256_andnot_ps(sign, _mm512_maskz_cvtpd_ps(all, q));
  }
};

// The same four at a time, in doubles of one 256-bit vector.
struct SRatios256 {
  __attribute__((target("avx2"))) static inline void of(vk::v4sf& out, const float* cross, const vk::v4sf& exv,
                                                         const float* energy) {
    const __m128 b = _mm_mul_ps(exv, _mm_loadu_ps(energy));
    const __m256d q = _mm256_div_pd(_mm256_cvtps_pd(_mm_loadu_ps(cross)), _mm256_sqrt_pd(_mm256_cvtps_pd(b)));
    out = _mm_andnot_ps(vk::splat4(-0.0f), _mm256_cvtpd_ps(q));
  }
};

__attribute__((target("avx512f"), flatten)) void ratios512(const float* cross, float ex, const float* energy, int n,
                                                           float* v) {
  ratiosWide<vk::v8sf, SRatios512>(cross, ex, energy, n, v);
}

__attribute__((target("avx2"), flatten)) void ratios256(const float* cross, float ex, const float* energy, int n,
                                                        float* v) {
  ratiosWide<vk::v4sf, SRatios256>(cross, ex, energy, n, v);
}

#endif  // VK_X86

#if VK_SSE2
// The same four at a time in two vectors of two doubles.
struct SRatiosSSE2 {
  static inline void of(vk::v4sf& out, const float* cross, const vk::v4sf& exv, const float* energy) {
    const __m128 b = _mm_mul_ps(exv, _mm_loadu_ps(energy));
    const __m128 a = _mm_loadu_ps(cross);
    const __m128d lo = _mm_div_pd(_mm_cvtps_pd(a), _mm_sqrt_pd(_mm_cvtps_pd(b)));
    const __m128d hi = _mm_div_pd(_mm_cvtps_pd(_mm_movehl_ps(a, a)), _mm_sqrt_pd(_mm_cvtps_pd(_mm_movehl_ps(b, b))));
    out = _mm_andnot_ps(vk::splat4(-0.0f), _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
  }
};

__attribute__((flatten)) void ratios128(const float* cross, float ex, const float* energy, int n, float* v) {
  ratiosWide<vk::v4sf, SRatiosSSE2>(cross, ex, energy, n, v);
}
#endif  // VK_SSE2

// out[m] = rev[m] * rev[m] for m < n on the unit in use.
void squaresOnUnit(const float* rev, int n, float* out) {
  const int u = vk::unit();
#if VK_X86
  if (u >= vecunit::kAVX512 && n >= 16) return squares512(rev, n, out);
  if (u >= vecunit::kAVX2 && n >= 8) return squares256(rev, n, out);
#endif
  if (u >= vecunit::kFour && n >= 4) return squaresWide<vk::v4sf>(rev, n, out);
  for (int m = 0; m < n; ++m) out[m] = rev[m] * rev[m];
}

// The units the lag kernels run fastest on, by the processor's kind of AVX-512
// (vecunit::fullRate512), from bench_lagsum on Zen 5 and Sapphire Rapids. Below
// AVX2 the widest unit is the fastest: as few passes or fewer (16 x 16 lanes a
// pass against 13 x 8 and 13 x 4) and adds that take no longer.
struct SWideRule {
  int SumsLags512;  // the sums run on AVX-512 from this many lags, on AVX2 below
  bool Ratios512;   // the ratios run on AVX-512, else on AVX2
};
// Where a 512-bit add takes no longer than a 256-bit one, AVX-512 wherever a lag
// count fills one of its vectors. Elsewhere a pass of one to three 16-lane
// vectors waits on their 4-cycle adds, while a pass of up to five AVX2 vectors
// (40 lags) of 2-cycle adds takes less time, and six (41 to 48 lags) more; and a
// 512-bit divide takes twice as long as a 256-bit one, so the AVX-512 ratios
// gain nothing and convert more.
constexpr SWideRule kFullRate512 = {16, true}, kHalfRate512 = {41, false};
static_assert(16 * kMaxNB512 >= 8 * kMaxNB256 && 8 * kMaxNB256 >= 4 * kMaxNB4);

const SWideRule& wideRule() { return vecunit::fullRate512() ? kFullRate512 : kHalfRate512; }

template <bool Squared>
void sums(const float* x, const float* rev, int WinLen, int S, float* out) {
  const int lags = 2 * S;
  const float* base = rev + (WinLen - 1 - S);
  // A unit serves lag counts of at least one of its vectors.
  const int u = vk::unit(lags >= wideRule().SumsLags512 ? vecunit::kAVX512 : vecunit::kAVX2);
#if VK_X86
  if (u >= vecunit::kAVX512 && lags >= 16) return sums512<Squared>(x, base, S, WinLen - S, lags, out);
  if (u >= vecunit::kAVX2 && lags >= 8) return sums256<Squared>(x, base, S, WinLen - S, lags, out);
#endif
  if (u >= vecunit::kFour && lags >= 4) return sums4<Squared>(x, base, S, WinLen - S, lags, out);
  sumsPlain<Squared>(x, base, S, WinLen - S, lags, out);
}

}  // namespace

void reversed(const float* y, int WinLen, float* rev) {
  int m = 0;
  if (vk::unit() >= vecunit::kFour && WinLen >= 4) {
    // Four at a time, the last four ending on the last value.
    for (; m + 4 <= WinLen; m += 4) {
      const vk::v4sf v = vk::load4(y + WinLen - 4 - m);
      vk::store(rev + m, vk::v4sf(__builtin_shufflevector(v, v, 3, 2, 1, 0)));
    }
    const vk::v4sf v = vk::load4(y);
    vk::store(rev + WinLen - 4, vk::v4sf(__builtin_shufflevector(v, v, 3, 2, 1, 0)));
    return;
  }
  for (; m < WinLen; ++m) rev[m] = y[WinLen - 1 - m];
}

void crossSums(const float* x, const float* rev, int WinLen, int S, float* out) {
  sums<false>(x, rev, WinLen, S, out);
}

void energySums(const float* rev, int WinLen, int S, float* out) {
  // Every square is formed once rather than once per lag: the same rounded
  // products, so the same sums.
  thread_local std::vector<float> squares;
  squares.resize(size_t(WinLen));
  float* sq = squares.data();
  squaresOnUnit(rev, WinLen, sq);
  sums<true>(nullptr, sq, WinLen, S, out);
}

void normRatios(const float* cross, float ex, const float* energy, int n, float* v) {
#if VK_X86
  const int u = vk::unit(wideRule().Ratios512 ? vecunit::kAVX512 : vecunit::kAVX2);
  if (u >= vecunit::kAVX512 && n >= 8) return ratios512(cross, ex, energy, n, v);
  if (u >= vecunit::kAVX2 && n >= 4) return ratios256(cross, ex, energy, n, v);
#if VK_SSE2
  if (u >= vecunit::kFour && n >= 4) return ratios128(cross, ex, energy, n, v);
#endif
#endif
  for (int j = 0; j < n; ++j) {
    const float b = ex * energy[j];
    v[j] = std::fabs(float(double(cross[j]) / std::sqrt(double(b))));
  }
}

}  // namespace lagsum
