// fft.cpp: radix-2 FFT. Input in natural order, stages from half-size N/2 down
// to 1 with one twiddle per group (stored bit-reversed), then one reordering pass.
#include "fft.h"

#include <cmath>

#include "dbg_mess.h"
#include "vecunit.h"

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

// Lane-wise IEEE float arithmetic: the vector stages compute exactly what the
// scalar butterfly computes for each element.
typedef float v4sf __attribute__((vector_size(16)));

static inline v4sf load4(const float* p) {
  v4sf v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
static inline void store4(float* p, v4sf v) { __builtin_memcpy(p, &v, sizeof v); }

// One butterfly: t = w * b (conj: conj(w) * b); b = a - t; a = a + t.
template <bool Conj>
static inline void butterfly(float c, float s, float& ar, float& ai, float& br, float& bi) {
  float tr = Conj ? c * br + s * bi : c * br - s * bi;
  float ti = Conj ? c * bi - s * br : c * bi + s * br;
  br = ar - tr;
  bi = ai - ti;
  ar = ar + tr;
  ai = ai + ti;
}

// The butterfly on four lanes, each lane with its own twiddle.
template <bool Conj>
static inline void butterfly4(v4sf c, v4sf s, v4sf& ar, v4sf& ai, v4sf& br, v4sf& bi) {
  const v4sf tr = Conj ? c * br + s * bi : c * br - s * bi;
  const v4sf ti = Conj ? c * bi - s * br : c * bi + s * br;
  br = ar - tr;
  bi = ai - ti;
  ar = ar + tr;
  ai = ai + ti;
}

// out[b] = element b of in[0..3] (a 4 x 4 transpose). __builtin_shufflevector is
// the lane shuffle that both g++ and clang++ know.
static inline void transpose4(const v4sf* in, v4sf* out) {
  const v4sf t0 = __builtin_shufflevector(in[0], in[1], 0, 4, 1, 5);
  const v4sf t1 = __builtin_shufflevector(in[2], in[3], 0, 4, 1, 5);
  const v4sf t2 = __builtin_shufflevector(in[0], in[1], 2, 6, 3, 7);
  const v4sf t3 = __builtin_shufflevector(in[2], in[3], 2, 6, 3, 7);
  out[0] = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
  out[1] = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
  out[2] = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
  out[3] = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
}

// Block G of the fused pass: the groups G + q * N/16 (q = 0..3, elements 4g ..
// 4g+3 each) through the stages of half-size 2 and 1. Lane l carries group
// G + rev2(l) * N/16; on return outRe[b], outIm[b] hold element b of the four
// groups, which the reordering places at rev2(b) * N/4 + 4 * rev(G) + l.
template <bool Conj>
static inline void lastStagesBlock(const float* re, const float* im, unsigned G, size_t quarter,
                                   const float* lanes, v4sf* outRe, v4sf* outIm) {
  static const unsigned kRev2[4] = {0, 2, 1, 3};
  v4sf r[4], i[4];
  for (unsigned l = 0; l < 4; l++) {
    r[l] = load4(re + kRev2[l] * quarter + 4 * G);
    i[l] = load4(im + kRev2[l] * quarter + 4 * G);
  }
  // Transpose: vector b then holds element b of every lane's group.
  v4sf x[4], y[4];
  transpose4(r, x);
  transpose4(i, y);
  const v4sf c2 = load4(lanes), s2 = load4(lanes + 4);
  butterfly4<Conj>(c2, s2, x[0], y[0], x[2], y[2]);
  butterfly4<Conj>(c2, s2, x[1], y[1], x[3], y[3]);
  butterfly4<Conj>(load4(lanes + 8), load4(lanes + 12), x[0], y[0], x[1], y[1]);
  butterfly4<Conj>(load4(lanes + 16), load4(lanes + 20), x[2], y[2], x[3], y[3]);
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
        store4(re + kRev2[b] * quarter + 4 * G, hRe[b]);
        store4(im + kRev2[b] * quarter + 4 * G, hIm[b]);
      }
    }
    for (unsigned b = 0; b < 4; b++) {
      store4(re + kRev2[b] * quarter + 4 * H, gRe[b]);
      store4(im + kRev2[b] * quarter + 4 * H, gIm[b]);
    }
  }
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define FFT_WIDE 1
typedef float v8sf __attribute__((vector_size(32)));

// The stages of half-size 8 and more on eight lanes, the same operations per
// element as the four-lane loop (the unit has no fused multiply-add). Returns
// the half-size the next stage has.
template <bool Conj>
__attribute__((target("avx2"))) static unsigned wideStages(float* re, float* im, unsigned len, const float* bfRe,
                                                            const float* bfIm) {
  unsigned h = len / 2;
  for (; h >= 8; h /= 2) {
    const unsigned groups = len / (2 * h);
    for (unsigned g = 0; g < groups; g++) {
      const float cs = bfRe[g], ss = bfIm[g];
      const v8sf c = {cs, cs, cs, cs, cs, cs, cs, cs}, s = {ss, ss, ss, ss, ss, ss, ss, ss};
      float* r0 = re + g * 2 * h;
      float* i0 = im + g * 2 * h;
      for (unsigned j = 0; j < h; j += 8) {
        v8sf ar, ai, br, bi;
        __builtin_memcpy(&ar, r0 + j, sizeof ar);
        __builtin_memcpy(&ai, i0 + j, sizeof ai);
        __builtin_memcpy(&br, r0 + h + j, sizeof br);
        __builtin_memcpy(&bi, i0 + h + j, sizeof bi);
        const v8sf tr = Conj ? c * br + s * bi : c * br - s * bi;
        const v8sf ti = Conj ? c * bi - s * br : c * bi + s * br;
        const v8sf nbr = ar - tr, nbi = ai - ti, nar = ar + tr, nai = ai + ti;
        __builtin_memcpy(r0 + h + j, &nbr, sizeof nbr);
        __builtin_memcpy(i0 + h + j, &nbi, sizeof nbi);
        __builtin_memcpy(r0 + j, &nar, sizeof nar);
        __builtin_memcpy(i0 + j, &nai, sizeof nai);
      }
    }
  }
  return h;
}
#else
#define FFT_WIDE 0
#endif

// From half-size h on: stages of half-size 4 and more on four lanes, then,
// when lastTwo, those of half-size 2 and 1.
template <bool Conj>
static void runStages(float* re, float* im, unsigned len, const float* bfRe, const float* bfIm, unsigned h,
                      bool lastTwo) {
  // Half-sizes of 4 and more: four butterflies of one group side by side.
  for (; h >= 4; h /= 2) {
    const unsigned groups = len / (2 * h);
    for (unsigned g = 0; g < groups; g++) {
      const float cs = bfRe[g], ss = bfIm[g];
      const v4sf c = {cs, cs, cs, cs}, s = {ss, ss, ss, ss};
      float* r0 = re + g * 2 * h;
      float* i0 = im + g * 2 * h;
      for (unsigned j = 0; j < h; j += 4) {
        v4sf ar = load4(r0 + j), ai = load4(i0 + j), br = load4(r0 + h + j), bi = load4(i0 + h + j);
        v4sf tr = Conj ? c * br + s * bi : c * br - s * bi;
        v4sf ti = Conj ? c * bi - s * br : c * bi + s * br;
        store4(r0 + h + j, ar - tr);
        store4(i0 + h + j, ai - ti);
        store4(r0 + j, ar + tr);
        store4(i0 + j, ai + ti);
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

template <bool Conj>
static unsigned firstStages(float* re, float* im, unsigned len, const float* bfRe, const float* bfIm) {
#if FFT_WIDE
  if (vecunit::level() >= vecunit::kAVX2) return wideStages<Conj>(re, im, len, bfRe, bfIm);
#else
  (void)re, (void)im, (void)bfRe, (void)bfIm;
#endif
  return len / 2;
}

void CFastFourier::transform(float* re, float* im) const {
  const unsigned h = firstStages<false>(re, im, Len, BfRePtr, BfImPtr);
  runStages<false>(re, im, Len, BfRePtr, BfImPtr, h, !LanePtr);
  if (LanePtr)
    lastStages<false>(re, im, Order, LanePtr, SpBitPtr);
  else
    reorder(re, im);
}

void CFastFourier::invers(float* re, float* im) const {
  const unsigned h = firstStages<true>(re, im, Len, BfRePtr, BfImPtr);
  runStages<true>(re, im, Len, BfRePtr, BfImPtr, h, !LanePtr);
  if (LanePtr)
    lastStages<true>(re, im, Order, LanePtr, SpBitPtr);
  else
    reorder(re, im);
  for (unsigned i = 0; i < Len; i++) {
    re[i] /= float(Len);
    im[i] /= float(Len);
  }
}
