// dump_stats.h: the statistics of framedump's first pass on plain values.
//
// Four energy windows at 20, 40, 60 and 80 percent of the frame count, each 5
// percent of it long; a signal's minimum energy is the largest of its window
// minima. Loudness maxima are plain maxima or a percentile from the top.
#ifndef DUMP_STATS_H
#define DUMP_STATS_H

#include <vector>

enum {
  kDumpNrWindows = 4,
  kStatMaxFrameIndex = 1080000  // statistics read at most frames 0 .. 1,080,000 of a channel
};

struct sMinMaxWindows {
  long RunStart[kDumpNrWindows];
  long RunEnd[kDumpNrWindows];
};

// RunStart[k] = (k + 1) * (n / 5), RunEnd[k] = RunStart[k] + n / 20 - 1, integer
// divisions; n is the frame count of channel 0.
sMinMaxWindows MakeMinMaxWindows(long n);

struct sDumpSignalStats {
  float energymin = -1e30f;     // stays -1e30 when the signal ends before RunEnd[0]
  float energymintmp = 1e30f;   // running minimum inside the current window
  float sumloudmax = -1e30f;
  float modloudmax = -1e30f;
};

// One frame f of a signal. Energy window test, k = 0 .. 3, the first case that
// holds ends it: f == RunStart[k] resets the running minimum; f == RunEnd[k]
// raises energymin to it; RunStart[k] < f < RunEnd[k] lowers it to energy (the
// two border frames take no part). Then the loudness maxima rise.
void AddDumpStatFrame(const sMinMaxWindows& w, long f, float energy, float sumLoud,
                      float modLoud, sDumpSignalStats& s);

// idx = (int)(usedFrames * perc / 100), computed in single precision and
// truncated; saturated to the int range (NaN gives 0).
int PercentileIndex(long usedFrames, float perc);

// Percentile from the top: idx = (int)(usedFrames * perc / 100) in single
// precision; the value idx steps below the largest of values (idx 0: the
// largest). The index is clamped to the list. values is reordered. Returns false
// (and leaves *out) when values is empty.
bool PercentileFromTop(std::vector<float>& values, long usedFrames, float perc, float* out);

// The k-th smallest of values (0-based, clamped to the list); values is
// reordered. NaN orders before every number. values must not be empty.
float NthSmallest(std::vector<float>& values, long k);

#endif  // DUMP_STATS_H
