// lagestim.h: the lag between two recordings of one scene, as a histogram of the
// best lag of every window pair. Windows, shifts and lags are in samples.
#ifndef LAGESTIM_H
#define LAGESTIM_H

#include <cstdio>
#include <string>
#include <vector>

#include "count_arg.h"
#include "xcorrel.h"

// Printed on standard error with the program name when the command line does not fit.
extern const char* const kLagEstimUsage;

struct sLagEstimArgs {
  std::string ChanFile1, ChanFile2;  // arguments 1 and 2
  int CrossCorrelWinLen = 0;         // 3: window length W
  int WindowShift = 0;               // 4: distance of successive windows
  int MaxShift = 0;                  // 5: largest lag M examined
  float CrossCorrelMin = 0.0f;       // 6, only when exactly six are given
  sShortSignal Short;                // a signal too short for W or the shift (-3)
};

// Fills args from argv (integers: leading decimal digits of their arguments).
// 0; -1 with fewer than five arguments (the caller prints the usage line); -2 when
// W or the shift is below 1, M below 0 or W <= 2M (no sample to sum; the caller
// reports the values); -3 when W or the shift exceeds the samples a signal file
// can hold (args.Short names it, FindShortSignal).
int ParseLagEstimArgs(int argc, const char* const* argv, sLagEstimArgs& args);

// Best |normalised cross-correlation| of two windows of W samples over the lags
// -M .. M-1 (the shared kernel of xcorrel.h) and its lag; -1.0 and lag M when no
// lag gives a value (silent window, M = 0, W <= 2M).
float LagEstimation(const float* x, const float* y, int W, int M, int& lag);

// Per-window results and the histogram (index lag + M, 2M + 1 counters).
struct sLagEstimRun {
  int WinLen, MaxShift;
  float CrossCorrelMin;
  std::vector<float> Correl;    // best magnitude per window pair (grows, no capacity limit)
  std::vector<int> CorrelShift;  // its lag
  std::vector<long> Hist;
  sPreparedWin Px, Py;  // scratch kept across windows, so nothing is allocated per pair
  std::vector<float> Cross;

  sLagEstimRun(int W, int M, float min);
  // Measures one window pair; counts its lag when the best magnitude exceeds the
  // minimum. A pair that no lag improves (best -1.0: silent windows, M = 0) is
  // recorded at lag 0 and so counted there when the minimum is below -1.
  void addWindowPair(const float* x, const float* y);
  // "%d\t%d\n" for the lags -M .. M.
  void printHistogram(FILE* out) const;
};

// The program. 1 after the histogram; -1 after the usage line, bad window
// settings, or a signal file that cannot be started (no histogram then; a file
// that cannot be opened or whose header is refused gets "ERROR lagestim      63,
// can't open signal file: <name>" below the reader's report).
int LagEstimMain(int argc, char** argv);

#endif  // LAGESTIM_H
