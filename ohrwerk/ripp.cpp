// ripp.cpp: double power spectrum of two real windows from one complex FFT.
#include "ripp.h"

#include "dbg_mess.h"
#include "vec_kernels.h"

static const char* const kModule = "ripp";

namespace ripp {

namespace {

using vk::v4sf;

// Bins k .. k+3 of both spectra (see unfoldPowerSpec): bins N-k-3 .. N-k are
// loaded as one vector and reversed.
[[gnu::always_inline]] inline void unfold4(const float* re, const float* im, unsigned N, unsigned k, v4sf& outRe,
                                           v4sf& outIm) {
  const v4sf a = vk::load4(re + k), c = vk::load4(im + k);
  const v4sf bUp = vk::load4(re + N - k - 3), dUp = vk::load4(im + N - k - 3);
  const v4sf b = __builtin_shufflevector(bUp, bUp, 3, 2, 1, 0), d = __builtin_shufflevector(dUp, dUp, 3, 2, 1, 0);
  outIm = (a - b) * (a - b) + (c + d) * (c + d);
  outRe = (a + b) * (a + b) + (c - d) * (c - d);
}

}  // namespace

void unfoldPowerSpec(float* re, float* im, unsigned N) {
  // Z = X1 + i X2 and X(N-k) = conj X(k) for real signals give
  // 2 X1[k] = Z[k] + conj Z[N-k] and 2i X2[k] = Z[k] - conj Z[N-k].
  // Only bins below N/2 are written and only bins above it read backwards, so
  // four bins at a time see the same values as one at a time.
  unsigned k = 1;
  if (vk::unit() >= vecunit::kFour && N / 2 >= 5) {
    // The last four bins, which the loop may reach into, are formed before it
    // writes any of them and stored after it: no bin is left to a scalar tail.
    const unsigned kLast = N / 2 - 4;
    v4sf lastRe, lastIm, r, i;
    unfold4(re, im, N, kLast, lastRe, lastIm);
    for (; k + 4 <= N / 2; k += 4) {
      unfold4(re, im, N, k, r, i);
      vk::store(im + k, i);
      vk::store(re + k, r);
    }
    vk::store(im + kLast, lastIm);
    vk::store(re + kLast, lastRe);
    k = N / 2;
  }
  for (; k < N / 2; k++) {
    float a = re[k], b = re[N - k], c = im[k], d = im[N - k];
    im[k] = (a - b) * (a - b) + (c + d) * (c + d);
    re[k] = (a + b) * (a + b) + (c - d) * (c - d);
  }
  re[0] = 0.0f;
  im[0] = 0.0f;
}

}  // namespace ripp

// The FFT length is checked before any member that depends on it is used; the
// members are built in declaration order, so the check sits in a helper.
static unsigned checkedFFTLen(unsigned winLen, unsigned fftLen) {
  if (fftLen < winLen) DbgFatal(kModule, 80, "'CRippleBuf' FFT-length < window-length");
  return fftLen;
}

CRippleBuf::CRippleBuf(unsigned winLen, unsigned fftLen)
    : WinLen(winLen),
      FFTLen(checkedFFTLen(winLen, fftLen)),
      DoubleBuf{nullptr, nullptr},
      ZCRateBuf{0.0f, 0.0f},
      HamWin(winLen, 0.5),
      FFT(fftLen) {
  DoubleBuf[0] = DbgNewArray<float>(FFTLen, kModule, 84, "'CRippleBuf' out of memory");
  DoubleBuf[1] = DbgNewArray<float>(FFTLen, kModule, 84, "'CRippleBuf' out of memory");
}

CRippleBuf::~CRippleBuf() {
  delete[] DoubleBuf[0];
  delete[] DoubleBuf[1];
}

void CRippleBuf::fillZero() {
  for (unsigned i = WinLen; i < FFTLen; i++) {
    DoubleBuf[0][i] = 0.0f;
    DoubleBuf[1][i] = 0.0f;
  }
}

void CRippleBuf::calcDC(float* dc0, float* dc1) const {
  for (unsigned i = 0; i < FFTLen; i++) {
    *dc0 += DoubleBuf[0][i];
    *dc1 += DoubleBuf[1][i];
  }
}

void CRippleBuf::calcDoubleSpec() {
  ZCRateBuf[0] = HamWin.countZC(DoubleBuf[0]);
  ZCRateBuf[1] = HamWin.countZC(DoubleBuf[1]);
  HamWin.mult(DoubleBuf[0]);
  HamWin.mult(DoubleBuf[1]);
  if (FFTLen > WinLen) fillZero();
  FFT.transform(DoubleBuf[0], DoubleBuf[1]);
  unfoldPowerSpec();
}
