// ripp.cpp: double power spectrum of two real windows from one complex FFT.
#include "ripp.h"

#include "dbg_mess.h"
#include "vec_kernels.h"

static const char* const kModule = "ripp";

namespace ripp {

void unfoldPowerSpec(float* re, float* im, unsigned N) {
  // Z = X1 + i X2 and X(N-k) = conj X(k) for real signals give
  // 2 X1[k] = Z[k] + conj Z[N-k] and 2i X2[k] = Z[k] - conj Z[N-k].
  // Only bins below N/2 are written and only bins above it read backwards, so
  // four bins at a time see the same values as one at a time.
  using vk::v4sf;
  unsigned k = 1;
  if (vk::unit() >= vecunit::kFour)
    for (; k + 4 <= N / 2; k += 4) {
      const v4sf a = vk::load4(re + k), c = vk::load4(im + k);
      const v4sf b = {re[N - k], re[N - k - 1], re[N - k - 2], re[N - k - 3]};
      const v4sf d = {im[N - k], im[N - k - 1], im[N - k - 2], im[N - k - 3]};
      vk::store(im + k, (a - b) * (a - b) + (c + d) * (c + d));
      vk::store(re + k, (a + b) * (a + b) + (c - d) * (c - d));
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
