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

using vk::load4;
using vk::v4sf;

// The plain loop: lag j (j0 .. lags-1) adds, for k = kBeg .. kEnd-1, base[j - k]
// (y[k - s]) times x[k], or base[j - k] alone when Squared (base then holds the
// squares, each the rounded product the sum would have formed).
template <bool Squared>
void sumsPlain(const float* x, const float* base, int kBeg, int kEnd, int j0, int lags, float* out) {
  for (; j0 < lags; ++j0) {
    float a = 0.0f;
    for (int k = kBeg; k < kEnd; ++k) a += Squared ? base[j0 - k] : x[k] * base[j0 - k];
    out[j0] = a;
  }
}

// The same, one lane per lag.
template <bool Squared>
void sums4(const float* x, const float* base, int kBeg, int kEnd, int j0, int lags, float* out) {
  for (; j0 + 16 <= lags; j0 += 16) {
    v4sf a0 = {}, a1 = {}, a2 = {}, a3 = {};
    for (int k = kBeg; k < kEnd; ++k) {
      const float* yp = base + j0 - k;
      const v4sf y0 = load4(yp), y1 = load4(yp + 4), y2 = load4(yp + 8), y3 = load4(yp + 12);
      if (Squared) {
        a0 += y0;
        a1 += y1;
        a2 += y2;
        a3 += y3;
      } else {
        const float xk = x[k];
        const v4sf xv = vk::splat4(xk);
        a0 += xv * y0;
        a1 += xv * y1;
        a2 += xv * y2;
        a3 += xv * y3;
      }
    }
    vk::store(out + j0, a0);
    vk::store(out + j0 + 4, a1);
    vk::store(out + j0 + 8, a2);
    vk::store(out + j0 + 12, a3);
  }
  for (; j0 + 4 <= lags; j0 += 4) {
    v4sf a = {};
    for (int k = kBeg; k < kEnd; ++k) {
      const v4sf y = load4(base + j0 - k);
      if (Squared) {
        a += y;
      } else {
        const float xk = x[k];
        const v4sf xv = vk::splat4(xk);
        a += xv * y;
      }
    }
    vk::store(out + j0, a);
  }
  sumsPlain<Squared>(x, base, kBeg, kEnd, j0, lags, out);
}

#if VK_X86

// NB vectors of 16 lanes from lag j0 on, the last with only `last` lanes in use.
// The empty asm keeps each product a rounded float of its own: a contracting
// compiler would otherwise fuse multiply and add into one rounding.
template <int NB, bool Squared>
__attribute__((target("avx512f"))) void block512(const float* x, const float* base, int kBeg, int kEnd, int j0,
                                                  unsigned last, float* out) {
  const __mmask16 m = __mmask16(last >= 16 ? 0xFFFFu : (1u << last) - 1u);
  __m512 acc[NB];
#pragma GCC unroll 16
  for (int b = 0; b < NB; ++b) acc[b] = _mm512_setzero_ps();
  for (int k = kBeg; k < kEnd; ++k) {
    const float* yp = base + j0 - k;
    const __m512 xv = _mm512_set1_ps(Squared ? 0.0f : x[k]);
#pragma GCC unroll 16
    for (int b = 0; b < NB; ++b) {
      // Masked lanes are neither read nor faulted on.
      const __m512 y = b + 1 < NB ? _mm512_loadu_ps(yp + 16 * b) : _mm512_maskz_loadu_ps(m, yp + 16 * b);
      if (Squared) {
        acc[b] = _mm512_add_ps(acc[b], y);
        continue;
      }
      __m512 p = _mm512_mul_ps(xv, y);
      __asm__("" : "+v"(p));
      acc[b] = _mm512_add_ps(acc[b], p);
    }
  }
#pragma GCC unroll 16
  for (int b = 0; b + 1 < NB; ++b) _mm512_storeu_ps(out + j0 + 16 * b, acc[b]);
  _mm512_mask_storeu_ps(out + j0 + 16 * (NB - 1), m, acc[NB - 1]);
}

template <bool Squared>
__attribute__((target("avx512f"))) void sums512(const float* x, const float* base, int kBeg, int kEnd, int lags,
                                                 float* out) {
  int j0 = 0;
  while (j0 < lags) {
    const int rem = lags - j0;
    int nb = (rem + 15) / 16;
    if (nb > 8) nb = 8;
    const int lastLanes = rem - 16 * (nb - 1) < 16 ? rem - 16 * (nb - 1) : 16;
    const unsigned last = unsigned(lastLanes);
    switch (nb) {
      case 1: block512<1, Squared>(x, base, kBeg, kEnd, j0, last, out); break;
      case 2: block512<2, Squared>(x, base, kBeg, kEnd, j0, last, out); break;
      case 3: block512<3, Squared>(x, base, kBeg, kEnd, j0, last, out); break;
      case 4: block512<4, Squared>(x, base, kBeg, kEnd, j0, last, out); break;
      case 5: block512<5, Squared>(x, base, kBeg, kEnd, j0, last, out); break;
      case 6: block512<6, Squared>(x, base, kBeg, kEnd, j0, last, out); break;
      case 7: block512<7, Squared>(x, base, kBeg, kEnd, j0, last, out); break;
      default: block512<8, Squared>(x, base, kBeg, kEnd, j0, last, out); break;
    }
    j0 += 16 * (nb - 1) + lastLanes;
  }
}

// The same with vectors of 8 lanes.
template <int NB, bool Squared>
__attribute__((target("avx2"))) void block256(const float* x, const float* base, int kBeg, int kEnd, int j0,
                                               unsigned last, float* out) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i m = _mm256_cmpgt_epi32(_mm256_set1_epi32(int(last)), lane);
  __m256 acc[NB];
#pragma GCC unroll 16
  for (int b = 0; b < NB; ++b) acc[b] = _mm256_setzero_ps();
  for (int k = kBeg; k < kEnd; ++k) {
    const float* yp = base + j0 - k;
    const __m256 xv = _mm256_set1_ps(Squared ? 0.0f : x[k]);
#pragma GCC unroll 16
    for (int b = 0; b < NB; ++b) {
      const __m256 y = b + 1 < NB ? _mm256_loadu_ps(yp + 8 * b) : _mm256_maskload_ps(yp + 8 * b, m);
      if (Squared) {
        acc[b] = _mm256_add_ps(acc[b], y);
        continue;
      }
      __m256 p = _mm256_mul_ps(xv, y);
      __asm__("" : "+x"(p));
      acc[b] = _mm256_add_ps(acc[b], p);
    }
  }
#pragma GCC unroll 16
  for (int b = 0; b + 1 < NB; ++b) _mm256_storeu_ps(out + j0 + 8 * b, acc[b]);
  _mm256_maskstore_ps(out + j0 + 8 * (NB - 1), m, acc[NB - 1]);
}

template <bool Squared>
__attribute__((target("avx2"))) void sums256(const float* x, const float* base, int kBeg, int kEnd, int lags,
                                              float* out) {
  int j0 = 0;
  while (j0 < lags) {
    const int rem = lags - j0;
    int nb = (rem + 7) / 8;
    if (nb > 8) nb = 8;
    const int lastLanes = rem - 8 * (nb - 1) < 8 ? rem - 8 * (nb - 1) : 8;
    const unsigned last = unsigned(lastLanes);
    switch (nb) {
      case 1: block256<1, Squared>(x, base, kBeg, kEnd, j0, last, out); break;
      case 2: block256<2, Squared>(x, base, kBeg, kEnd, j0, last, out); break;
      case 3: block256<3, Squared>(x, base, kBeg, kEnd, j0, last, out); break;
      case 4: block256<4, Squared>(x, base, kBeg, kEnd, j0, last, out); break;
      case 5: block256<5, Squared>(x, base, kBeg, kEnd, j0, last, out); break;
      case 6: block256<6, Squared>(x, base, kBeg, kEnd, j0, last, out); break;
      case 7: block256<7, Squared>(x, base, kBeg, kEnd, j0, last, out); break;
      default: block256<8, Squared>(x, base, kBeg, kEnd, j0, last, out); break;
    }
    j0 += 8 * (nb - 1) + lastLanes;
  }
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
#if VK_X86
  if (u >= vecunit::kAVX512) return sums512<Squared>(x, base, S, WinLen - S, lags, out);
  if (u >= vecunit::kAVX2) return sums256<Squared>(x, base, S, WinLen - S, lags, out);
#endif
  if (u >= vecunit::kFour) return sums4<Squared>(x, base, S, WinLen - S, 0, lags, out);
  sumsPlain<Squared>(x, base, S, WinLen - S, 0, lags, out);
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
