// ripp.h: two real windows, one complex FFT, two power spectra.
#ifndef RIPP_H
#define RIPP_H

#include "fft.h"
#include "hamming.h"

namespace ripp {

// Separates the transform Z of (re = x1, im = x2) into the power spectra of the
// two real windows: for k = 1 .. N/2-1, re[k] = 4|X1[k]|^2 and im[k] = 4|X2[k]|^2
// (float arithmetic); re[0] = im[0] = 0. Entries from N/2 on are left as they are.
void unfoldPowerSpec(float* re, float* im, unsigned N);

}  // namespace ripp

class CRippleBuf {
 public:
  // winLen <= fftLen, else FATAL 80; FATAL 84 when out of memory. The Hamming
  // window starts with the scale 0.5.
  CRippleBuf(unsigned winLen, unsigned fftLen);
  ~CRippleBuf();
  CRippleBuf(const CRippleBuf&) = delete;
  CRippleBuf& operator=(const CRippleBuf&) = delete;

  // Buffer i (0 or 1) of FFTLen floats: the caller writes window i there; after
  // calcDoubleSpec it holds that window's power spectrum in entries 0 .. FFTLen/2-1.
  float* getBuffer(unsigned i) { return DoubleBuf[i]; }
  // Zero crossings of window i as counted by the last calcDoubleSpec.
  float getZCRate(unsigned i) const { return ZCRateBuf[i]; }
  void setNorm(double f) { HamWin.setNorm(f); }

  // Counts the zero crossings, weights both windows, zero-fills them to FFTLen,
  // transforms them as one complex signal and leaves the two power spectra
  // (entry 0 is 0, entry k is 4|X[k]|^2) in the buffers.
  void calcDoubleSpec();

  unsigned getWinLen() const { return WinLen; }
  unsigned getFFTLen() const { return FFTLen; }

 private:
  void fillZero();
  void unfoldPowerSpec() { ripp::unfoldPowerSpec(DoubleBuf[0], DoubleBuf[1], FFTLen); }
  // Adds the sums of the two buffers over FFTLen entries to dc0 and dc1.
  void calcDC(float* dc0, float* dc1) const;

  unsigned WinLen;
  unsigned FFTLen;
  float* DoubleBuf[2];
  float ZCRateBuf[2];
  CHammingWindow HamWin;
  CFastFourier FFT;
};

#endif  // RIPP_H
