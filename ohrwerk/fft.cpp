// fft.cpp: radix-2 FFT. Input in natural order, stages from half-size N/2 down
// to 1 with one twiddle per group (stored bit-reversed), then one reordering pass.
#include "fft.h"

#include <cmath>

#include "dbg_mess.h"

static const char* const kModule = "fft";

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
    : Order(0), Len(N), BfRePtr(nullptr), BfImPtr(nullptr), SpBitPtr(nullptr), SwapPtr(nullptr), SwapAnz(0) {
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
}

CFastFourier::~CFastFourier() {
  delete[] BfRePtr;
  delete[] BfImPtr;
  delete[] SpBitPtr;
  delete[] SwapPtr;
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

template <bool Conj>
static void runStages(float* re, float* im, unsigned len, const float* bfRe, const float* bfIm) {
  unsigned h = len / 2;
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
  if (h == 2) {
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

void CFastFourier::transform(float* re, float* im) const {
  runStages<false>(re, im, Len, BfRePtr, BfImPtr);
  reorder(re, im);
}

void CFastFourier::invers(float* re, float* im) const {
  runStages<true>(re, im, Len, BfRePtr, BfImPtr);
  reorder(re, im);
  for (unsigned i = 0; i < Len; i++) {
    re[i] /= float(Len);
    im[i] /= float(Len);
  }
}
