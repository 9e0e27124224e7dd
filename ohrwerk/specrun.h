// specrun.h: CSigAnalyse, the power spectra of consecutive windows of one file.
// Windows are taken in pairs: one complex FFT serves two frames.
#ifndef SPECRUN_H
#define SPECRUN_H

#include "framer.h"
#include "ripp.h"

class CSigAnalyse {
 public:
  // Window buffer of blocks of BufLen samples and windows of WinLen samples on
  // the reader named by device (FATAL when unknown), spectra of FFTLen points
  // (FATAL when FFTLen < WinLen or no power of two from 4 to 65536). Not started.
  CSigAnalyse(unsigned BufLen, unsigned WinLen, unsigned FFTLen, const char* device, int SampleShift,
              float Preemphase, const SFramerGeneration& gen = kFramerCurrent);
  CSigAnalyse(const CSigAnalyse&) = delete;
  CSigAnalyse& operator=(const CSigAnalyse&) = delete;

  // Starts the window buffer on file name, skipping offset bytes after the
  // header. 0 (the next spectrum is the first window's), or -1 (reported below).
  int startAnl(const char* name, int offset = 0);
  // Stop (warns when already closed) or clear (silent, resets the window buffer).
  void stopAnl() { Sig.stopBuf(); }
  void clearAnl() { Sig.clearBuf(); }

  // The power spectrum of the next window: FFTLen floats of which entries
  // 0 .. FFTLen/2-1 are the spectrum (entry 0 is 0, entry k is 4|X[k]|^2 of the
  // weighted window). Owned by the analysis, valid until the call that computes
  // the next pair. NULL at the end of the data (a last window without a partner
  // is lost) and, with ERROR 88/113, before any start. The second form also
  // stores the window's zero-crossing count in *zc.
  float* getNextSpec();
  float* getNextSpec(float* zc);
  // Moves past the next window as getNextSpec would, reading the same samples,
  // without computing its spectrum (nor that of its partner, unless the next
  // call asks for it). 0, or -1 where getNextSpec gives NULL (ERROR 113 before
  // any start).
  int skipSpec();

  // Scales the analysis window by f.
  void normWindow(double f) { Spec.setNorm(f); }
  unsigned getFrqSamp() const { return Sig.getFrqSamp(); }
  unsigned long getSampleAnz() const { return Sig.getSampleAnz(); }
  unsigned getWindowAnz() const { return Sig.getWindowAnz(); }

 private:
  // Next spectrum and the index of its buffer, or NULL at the end.
  float* nextSpec(unsigned* which);

  CFramerBuffer Sig;
  CRippleBuf Spec;
  // -1 not started; 0 the next call computes a pair; 1 the second is pending;
  // 2 the pair's windows are read but not transformed (the first was skipped).
  int NextIndex;
};

#endif  // SPECRUN_H
