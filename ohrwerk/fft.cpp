// fft.cpp: radix-2 FFT. Input in natural order, stages from half-size N/2 down
// to 1 with one twiddle per group (stored bit-reversed), then one reordering pass.
#include "fft.h"

#include <cmath>

#include "dbg_mess.h"
#include "vec_kernels.h"

static const char* const kModule = "fft";

// From N = 16 on the last two stages and the reordering run as one pass.
static const unsigned kFusedMinOrder = 4;

namespace fft {

unsigned bitReverse(unsigned i, unsigned order) {
  unsigned r = 0;
  for (unsigned b = 0; b < order; b++) {
    r = (r << 1) | (i & 1u);
    i >>= 1;
  }
  return r;
}

}  // namespace fft

CFastFourier::CFastFourier(unsigned N)
    : Order(0),
      Len(N),
      BfRePtr(nullptr),
      BfImPtr(nullptr),
      SpBitPtr(nullptr),
      SwapPtr(nullptr),
      SwapAnz(0),
      LanePtr(nullptr) {
  while (Order < 31 && (1u << (Order + 1)) <= N) Order++;
  if (N == 0 || (1u << Order) != N) DbgFatal(kModule, 54, "'CFastFourier' N is not power of 2");
  if (Order < 2 || Order > 16) DbgFatal(kModule, 55, "'CFastFourier'  N < 4 or N > 2^16");

  BfRePtr = DbgNewArray<float>(N / 2, kModule, 61, "'CFastFourier' out of memory");
  BfImPtr = DbgNewArray<float>(N / 2, kModule, 61, "'CFastFourier' out of memory");
  SpBitPtr = DbgNewArray<uint16_t>(N, kModule, 61, "'CFastFourier' out of memory");
  for (unsigned i = 0; i < N; i++) SpBitPtr[i] = uint16_t(fft::bitReverse(i, Order));
  // The swaps of the reordering, listed once: no branch per element at run time.
  SwapPtr = DbgNewArray<uint32_t>(N / 2, kModule, 61, "'CFastFourier' out of memory");
  for (unsigned i = 0; i < N; i++)
    if (i < SpBitPtr[i]) SwapPtr[SwapAnz++] = (uint32_t(i) << 16) | SpBitPtr[i];
  const double twoPi = 2.0 * 3.14159265358979323846;
  for (unsigned i = 0; i < N / 2; i++) {
    double angle = -twoPi * double(SpBitPtr[2 * i]) / double(N);
    BfRePtr[i] = float(std::cos(angle));
    BfImPtr[i] = float(std::sin(angle));
  }
  if (Order >= kFusedMinOrder) {
    // Block G of the fused pass holds four groups of four elements, group
    // G + q * N/16 in lane rev2(q) (see lastStages); per lane the twiddle of the
    // half-size-2 stage, then those of its two half-size-1 groups.
    const unsigned blocks = N / 16;
    LanePtr = DbgNewArray<float>(24 * blocks, kModule, 61, "'CFastFourier' out of memory");
    for (unsigned G = 0; G < blocks; G++)
      for (unsigned l = 0; l < 4; l++) {
        const unsigned g = G + blocks * fft::bitReverse(l, 2);
        float* t = LanePtr + 24 * G + l;
        t[0] = BfRePtr[g];
        t[4] = BfImPtr[g];
        t[8] = BfRePtr[2 * g];
        t[12] = BfImPtr[2 * g];
        t[16] = BfRePtr[2 * g + 1];
        t[20] = BfImPtr[2 * g + 1];
      }
  }
}

CFastFourier::~CFastFourier() {
  delete[] BfRePtr;
  delete[] BfImPtr;
  delete[] SpBitPtr;
  delete[] SwapPtr;
  delete[] LanePtr;
}

void CFastFourier::reorder(float* re, float* im) const {
  for (unsigned n = 0; n < SwapAnz; n++) {
    const unsigned i = SwapPtr[n] >> 16, k = SwapPtr[n] & 0xffffu;
    float t = re[i];
    re[i] = re[k];
    re[k] = t;
    t = im[i];
    im[i] = im[k];
    im[k] = t;
  }
}

using vk::v4sf;

// One butterfly: t = w * b (conj: conj(w) * b); b = a - t; a = a + t.
template <bool Conj>
[[gnu::always_inline]] static inline void butterfly(float c, float s, float& ar, float& ai, float& br, float& bi) {
  float tr = Conj ? c * br + s * bi : c * br - s * bi;
  float ti = Conj ? c * bi - s * br : c * bi + s * br;
  br = ar - tr;
  bi = ai - ti;
  ar = ar + tr;
  ai = ai + ti;
}

// The butterfly on four lanes, each lane with its own twiddle.
template <bool Conj>
[[gnu::always_inline]] static inline void butterfly4(v4sf c, v4sf s, v4sf& ar, v4sf& ai, v4sf& br, v4sf& bi) {
  const v4sf tr = Conj ? c * br + s * bi : c * br - s * bi;
  const v4sf ti = Conj ? c * bi - s * br : c * bi + s * br;
  br = ar - tr;
  bi = ai - ti;
  ar = ar + tr;
  ai = ai + ti;
}

// Block G of the fused pass: the groups G + q * N/16 (q = 0..3, elements 4g ..
// 4g+3 each) through the stages of half-size 2 and 1. Lane l carries group
// G + rev2(l) * N/16; on return outRe[b], outIm[b] hold element b of the four
// groups, which the reordering places at rev2(b) * N/4 + 4 * rev(G) + l.
template <bool Conj>
[[gnu::always_inline]] static inline void lastStagesBlock(const float* re, const float* im, unsigned G, size_t quarter,
                                                          const float* lanes, v4sf* outRe, v4sf* outIm) {
  static const unsigned kRev2[4] = {0, 2, 1, 3};
  v4sf r[4], i[4];
  for (unsigned l = 0; l < 4; l++) {
    r[l] = vk::load4(re + kRev2[l] * quarter + 4 * G);
    i[l] = vk::load4(im + kRev2[l] * quarter + 4 * G);
  }
  // Transpose: vector b then holds element b of every lane's group.
  v4sf x[4], y[4];
  vk::transpose4(r, x);
  vk::transpose4(i, y);
  const v4sf c2 = vk::load4(lanes), s2 = vk::load4(lanes + 4);
  butterfly4<Conj>(c2, s2, x[0], y[0], x[2], y[2]);
  butterfly4<Conj>(c2, s2, x[1], y[1], x[3], y[3]);
  butterfly4<Conj>(vk::load4(lanes + 8), vk::load4(lanes + 12), x[0], y[0], x[1], y[1]);
  butterfly4<Conj>(vk::load4(lanes + 16), vk::load4(lanes + 20), x[2], y[2], x[3], y[3]);
  for (unsigned b = 0; b < 4; b++) {
    outRe[b] = x[b];
    outIm[b] = y[b];
  }
}

// The stages of half-size 2 and 1 and the bit-reversal reordering in one pass
// (order >= 4). Block G reads the elements that block rev(G) writes, so the two
// are done together and the pass stays in place.
// bitRev: the order-bit reversal table; rev(G) of order-4 bits is bitRev[4 G] / 4.
template <bool Conj>
static void lastStages(float* re, float* im, unsigned order, const float* lanes, const uint16_t* bitRev) {
  static const unsigned kRev2[4] = {0, 2, 1, 3};
  const unsigned blocks = 1u << (order - 4);
  const size_t quarter = size_t(1) << (order - 2);
  for (unsigned G = 0; G < blocks; G++) {
    const unsigned H = unsigned(bitRev[4 * G]) >> 2;
    if (H < G) continue;
    v4sf gRe[4], gIm[4];
    lastStagesBlock<Conj>(re, im, G, quarter, lanes + 24 * G, gRe, gIm);
    if (H != G) {
      v4sf hRe[4], hIm[4];
      lastStagesBlock<Conj>(re, im, H, quarter, lanes + 24 * H, hRe, hIm);
      for (unsigned b = 0; b < 4; b++) {
        vk::store(re + kRev2[b] * quarter + 4 * G, hRe[b]);
        vk::store(im + kRev2[b] * quarter + 4 * G, hIm[b]);
      }
    }
    for (unsigned b = 0; b < 4; b++) {
      vk::store(re + kRev2[b] * quarter + 4 * H, gRe[b]);
      vk::store(im + kRev2[b] * quarter + 4 * H, gIm[b]);
    }
  }
}

#if VK_X86
// The stages of half-size 8 and more on eight lanes, the same operations per
// element as the four-lane loop (the unit has no fused multiply-add). Returns
// the half-size the next stage has.
template <bool Conj>
__attribute__((target("avx2"))) static unsigned wideStages(float* re, float* im, unsigned len, const float* bfRe,
                                                            const float* bfIm) {
  using vk::v8sf;
  unsigned h = len / 2;
  for (; h >= 8; h /= 2) {
    const unsigned groups = len / (2 * h);
    for (unsigned g = 0; g < groups; g++) {
      v8sf c, s;
      vk::splat(c, bfRe[g]);
      vk::splat(s, bfIm[g]);
      float* r0 = re + g * 2 * h;
      float* i0 = im + g * 2 * h;
      for (unsigned j = 0; j < h; j += 8) {
        v8sf ar, ai, br, bi;
        vk::load(ar, r0 + j);
        vk::load(ai, i0 + j);
        vk::load(br, r0 + h + j);
        vk::load(bi, i0 + h + j);
        const v8sf tr = Conj ? c * br + s * bi : c * br - s * bi;
        const v8sf ti = Conj ? c * bi - s * br : c * bi + s * br;
        const v8sf nbr = ar - tr, nbi = ai - ti, nar = ar + tr, nai = ai + ti;
        vk::store(r0 + h + j, nbr);
        vk::store(i0 + h + j, nbi);
        vk::store(r0 + j, nar);
        vk::store(i0 + j, nai);
      }
    }
  }
  return h;
}
#endif

// From half-size h on: stages of half-size 4 and more on four lanes, then,
// when lastTwo, those of half-size 2 and 1.
template <bool Conj>
static void fourLaneStages(float* re, float* im, unsigned len, const float* bfRe, const float* bfIm, unsigned h,
                           bool lastTwo) {
  // Half-sizes of 4 and more: four butterflies of one group side by side.
  for (; h >= 4; h /= 2) {
    const unsigned groups = len / (2 * h);
    for (unsigned g = 0; g < groups; g++) {
      v4sf c, s;
      vk::splat(c, bfRe[g]);
      vk::splat(s, bfIm[g]);
      float* r0 = re + g * 2 * h;
      float* i0 = im + g * 2 * h;
      for (unsigned j = 0; j < h; j += 4) {
        v4sf ar = vk::load4(r0 + j), ai = vk::load4(i0 + j), br = vk::load4(r0 + h + j), bi = vk::load4(i0 + h + j);
        butterfly4<Conj>(c, s, ar, ai, br, bi);
        vk::store(r0 + h + j, br);
        vk::store(i0 + h + j, bi);
        vk::store(r0 + j, ar);
        vk::store(i0 + j, ai);
      }
    }
  }
  // The stages of half-size 2 and 1 on each group of four elements, in registers.
  if (h == 2 && lastTwo) {
    for (unsigned g = 0; g < len / 4; g++) {
      float* r = re + 4 * g;
      float* i = im + 4 * g;
      float r0 = r[0], r1 = r[1], r2 = r[2], r3 = r[3];
      float i0 = i[0], i1 = i[1], i2 = i[2], i3 = i[3];
      butterfly<Conj>(bfRe[g], bfIm[g], r0, i0, r2, i2);
      butterfly<Conj>(bfRe[g], bfIm[g], r1, i1, r3, i3);
      butterfly<Conj>(bfRe[2 * g], bfIm[2 * g], r0, i0, r1, i1);
      butterfly<Conj>(bfRe[2 * g + 1], bfIm[2 * g + 1], r2, i2, r3, i3);
      r[0] = r0, r[1] = r1, r[2] = r2, r[3] = r3;
      i[0] = i0, i[1] = i1, i[2] = i2, i[3] = i3;
    }
  }
}

// Every stage, one butterfly at a time: the plain loop.
template <bool Conj>
static void plainStages(float* re, float* im, unsigned len, const float* bfRe, const float* bfIm) {
  for (unsigned h = len / 2; h >= 1; h /= 2) {
    const unsigned groups = len / (2 * h);
    for (unsigned g = 0; g < groups; g++) {
      float* r0 = re + g * 2 * h;
      float* i0 = im + g * 2 * h;
      for (unsigned j = 0; j < h; j++) butterfly<Conj>(bfRe[g], bfIm[g], r0[j], i0[j], r0[h + j], i0[h + j]);
    }
  }
}

// Every stage of a transform on the unit in use; true when the bit-reversal
// reordering is still to be done (lanes: the fused pass's twiddles, or null).
template <bool Conj>
static bool allStages(float* re, float* im, unsigned len, unsigned order, const float* bfRe, const float* bfIm,
                      const float* lanes, const uint16_t* bitRev) {
  const int u = vk::unit();
  if (u < vecunit::kFour) {
    plainStages<Conj>(re, im, len, bfRe, bfIm);
    return true;
  }
  unsigned h = len / 2;
#if VK_X86
  if (u >= vecunit::kAVX2) h = wideStages<Conj>(re, im, len, bfRe, bfIm);
#endif
  fourLaneStages<Conj>(re, im, len, bfRe, bfIm, h, !lanes);
  if (!lanes) return true;
  lastStages<Conj>(re, im, order, lanes, bitRev);
  return false;
}

void CFastFourier::transform(float* re, float* im) const {
  if (allStages<false>(re, im, Len, Order, BfRePtr, BfImPtr, LanePtr, SpBitPtr)) reorder(re, im);
}

void CFastFourier::invers(float* re, float* im) const {
  if (allStages<true>(re, im, Len, Order, BfRePtr, BfImPtr, LanePtr, SpBitPtr)) reorder(re, im);
  for (unsigned i = 0; i < Len; i++) {
    re[i] /= float(Len);
    im[i] /= float(Len);
  }
}
