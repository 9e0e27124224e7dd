// live_histo.h: what vadlive measures over a catalogue: per signal the
// differences between the detected and the labelled speech span, counted in
// two histograms of -50 to 50 frames, and the report printed at the end.
#ifndef LIVE_HISTO_H
#define LIVE_HISTO_H

#include <cstdio>

enum { kDeltaMax = 50, kHistoLen = 2 * kDeltaMax + 1 };  // frames

// d clipped to -kDeltaMax .. kDeltaMax.
long ClipDelta(long d);

// Counts of the clipped differences; entry 0 is -kDeltaMax.
struct sDeltaHisto {
  long Count[kHistoLen] = {};
  void add(long d) { Count[ClipDelta(d) + kDeltaMax]++; }
  long count(long d) const { return Count[d + kDeltaMax]; }
};

// Mean of the counted differences over n signals, and their spread (the
// square root of the summed squared distances from the mean over n). Both 0
// when n is 0.
double HistoMean(const sDeltaHisto& h, long n);
double HistoSpread(const sDeltaHisto& h, long n);

// The start and the stop histogram and the number of signals in them.
struct sLiveStats {
  sDeltaHisto HistoDstart;  // detected minus labelled start
  sDeltaHisto HistoDstop;   // detected minus labelled stop
  long N = 0;
  // Counts one signal: spans as first and last frame (-1 when none).
  void addSignal(long labStart, long labStop, long vadStart, long vadStop) {
    HistoDstart.add(vadStart - labStart);
    HistoDstop.add(vadStop - labStop);
    N++;
  }
};

// "vadscan > signal: %s, start=%3d, stop=%3d; VadDet: start=%3d, stop=%3d\n".
void PrintSignalLine(FILE* out, const char* signal, long labStart, long labStop, long vadStart, long vadStop);

// The histogram lines of every difference as percentages of N, then the mean
// and the spread of both differences. With no signal counted every percentage
// and moment is printed as 0 (rather than not-a-number).
void PrintLiveReport(FILE* out, const char* catalog, const sLiveStats& s);

#endif  // LIVE_HISTO_H
