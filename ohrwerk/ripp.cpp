// ripp.cpp: double power spectrum of two real windows from one complex FFT.
#include "ripp.h"

#include <cstring>

#include "dbg_mess.h"

static const char* const kModule = "ripp";

namespace ripp {

// Four lanes of the GCC/Clang vector extension; each lane is the scalar IEEE
// arithmetic of the loop below, so the spectra keep their bits.
typedef float v4sf __attribute__((vector_size(16)));

void unfoldPowerSpec(float* re, float* im, unsigned N) {
  // Z = X1 + i X2 and X(N-k) = conj X(k) for real signals give
  // 2 X1[k] = Z[k] + conj Z[N-k] and 2i X2[k] = Z[k] - conj Z[N-k].
  // Only bins below N/2 are written and only bins above it read backwards, so
  // four bins at a time see the same values as one at a time.
  unsigned k = 1;
  for (; k + 4 <= N / 2; k += 4) {
    v4sf a, c;
    std::memcpy(&a, re + k, sizeof a);
    std::memcpy(&c, im + k, sizeof c);
    const v4sf b = {re[N - k], re[N - k - 1], re[N - k - 2], re[N - k - 3]};
    const v4sf d = {im[N - k], im[N - k - 1], im[N - k - 2], im[N - k - 3]};
    const v4sf i2 = (a - b) * (a - b) + (c + d) * (c + d);
    const v4sf r1 = (a + b) * (a + b) + (c - d) * (c - d);
    std::memcpy(im + k, &i2, sizeof i2);
    std::memcpy(re + k, &r1, sizeof r1);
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
