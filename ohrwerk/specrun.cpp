// specrun.cpp: spectra of consecutive windows, two per transform.
#include "specrun.h"

#include "dbg_mess.h"

// Produces the power spectra of consecutive windows, two per transform. nextSpec reads two windows
// from Sig into Spec's two buffers, runs one calcDoubleSpec and hands out buffer 0; the next call
// hands out buffer 1 without reading. NextIndex holds that state, so startAnl must come before
// getNextSpec or skipSpec, which otherwise report and fail.
static const char* const kModule = "specrun";

CSigAnalyse::CSigAnalyse(unsigned BufLen, unsigned WinLen, unsigned FFTLen, const char* device,
                         int SampleShift, float Preemphase, const SFramerGeneration& gen)
    : Sig(BufLen, WinLen, device, SampleShift, Preemphase, gen), Spec(WinLen, FFTLen), NextIndex(-1) {}

int CSigAnalyse::startAnl(const char* name, int offset) {
  if (Sig.startBuf(name, offset) != 0) return -1;
  // Resetting to 0 drops any pair still pending from an earlier file.
  NextIndex = 0;
  return 0;
}

float* CSigAnalyse::nextSpec(unsigned* which) {
  if (NextIndex == 2) {
    // Buffer 0 still holds the skipped window: the pair transform is the one
    // that would have run.
    Spec.calcDoubleSpec();
    NextIndex = 0;
    *which = 1;
    return Spec.getBuffer(1);
  }
  // The partner's spectrum is already computed, so no samples are read.
  if (NextIndex == 1) {
    NextIndex = 0;
    *which = 1;
    return Spec.getBuffer(1);
  }
  // Both windows are read before the transform; if only the second read fails, the first window is
  // lost.
  if (Sig.getWin(Spec.getBuffer(0)) != 0) return nullptr;
  if (Sig.getWin(Spec.getBuffer(1)) != 0) return nullptr;
  Spec.calcDoubleSpec();
  NextIndex = 1;
  *which = 0;
  return Spec.getBuffer(0);
}

float* CSigAnalyse::getNextSpec() {
  if (NextIndex < 0) {
    DbgError(kModule, 88, "'CSigAnalyse' getNextSpec: analyse not started");
    return nullptr;
  }
  unsigned which = 0;
  return nextSpec(&which);
}

float* CSigAnalyse::getNextSpec(float* zc) {
  if (NextIndex < 0) {
    DbgError(kModule, 113, "'CSigAnalyse' getNextSpec: analyse not started");
    return nullptr;
  }
  unsigned which = 0;
  float* spec = nextSpec(&which);
  // *zc is written only when a spectrum exists.
  if (spec) *zc = Spec.getZCRate(which);
  return spec;
}

int CSigAnalyse::skipSpec() {
  if (NextIndex < 0) {
    DbgError(kModule, 113, "'CSigAnalyse' getNextSpec: analyse not started");
    return -1;
  }
  // Skipping a pending second spectrum costs nothing. After two skips in a row (state 2, then 0),
  // the pair was read but never transformed.
  if (NextIndex != 0) {
    NextIndex = 0;
    return 0;
  }
  if (Sig.getWin(Spec.getBuffer(0)) != 0) return -1;
  if (Sig.getWin(Spec.getBuffer(1)) != 0) return -1;
  NextIndex = 2;
  return 0;
}
