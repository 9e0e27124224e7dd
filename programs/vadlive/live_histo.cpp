/*
 * Turns the start and stop difference histograms into moments and prints them. HistoMean and
 * HistoSpread weight each clipped difference by its count and divide by the number of signals.
 * PrintLiveReport prints the per-difference percentages and then both moments.
 */
#include "live_histo.h"

#include <cmath>

long ClipDelta(long d) {
  if (d < -kDeltaMax) return -kDeltaMax;
  if (d > kDeltaMax) return kDeltaMax;
  return d;
}

double HistoMean(const sDeltaHisto& h, long n) {
  if (n <= 0) return 0.0;
  double sum = 0.0;
  // Counts of 2 at -1 and 1 at 3 over n=3 give (-2+3)/3 ≈ 0.333.
  for (long d = -kDeltaMax; d <= kDeltaMax; d++) sum += double(d) * double(h.count(d));
  return sum / double(n);
}

double HistoSpread(const sDeltaHisto& h, long n) {
  if (n <= 0) return 0.0;
  double e = HistoMean(h, n);
  double sum = 0.0;
  // For the same counts: (2·1.778 + 7.111)/3 ≈ 3.556, whose root is ≈ 1.886.
  for (long d = -kDeltaMax; d <= kDeltaMax; d++) sum += (double(d) - e) * (double(d) - e) * double(h.count(d));
  return std::sqrt(sum / double(n));
}

void PrintSignalLine(FILE* out, const char* signal, long labStart, long labStop, long vadStart, long vadStop) {
  std::fprintf(out, "vadscan > signal: %s, start=%3ld, stop=%3ld; VadDet: start=%3ld, stop=%3ld\n", signal,
               labStart, labStop, vadStart, vadStop);
}

static double Percent(long count, long n) { return n > 0 ? 100.0 * double(count) / double(n) : 0.0; }

void PrintLiveReport(FILE* out, const char* catalog, const sLiveStats& s) {
  std::fprintf(out, "\nvadscan > delta start / stop histogram, catalog-file: %s\n\n", catalog);
  // Each of the 101 differences gets a line, even those with a count of 0.
  for (long d = -kDeltaMax; d <= kDeltaMax; d++)
    std::fprintf(out, " %3ld DeltaFrames,  start: %5.2f,  stop: %5.2f\n", d, Percent(s.HistoDstart.count(d), s.N),
                 Percent(s.HistoDstop.count(d), s.N));
  std::fprintf(out, "\n Delta-Start: E=%1.3f, Var=%1.3f\n", HistoMean(s.HistoDstart, s.N),
               HistoSpread(s.HistoDstart, s.N));
  std::fprintf(out, "\n Delta-Stop:  E=%1.3f, Var=%1.3f\n", HistoMean(s.HistoDstop, s.N),
               HistoSpread(s.HistoDstop, s.N));
}
