// fit_stats.h: vadfit's statistics pass and the normalisation of one frame, on
// records handed in by the caller.
//
// Per-signal index: channel i at i, the mix at N, table microphone (PZM) p at
// N + 1 + p. Values 24 and 25 of a record are sPreFeature::Further[0] and [1].
#ifndef FIT_STATS_H
#define FIT_STATS_H

#include <vector>

#include "feature.h"
#include "stat_pass.h"

// Minima come only from the frames strictly between these two (6001 .. 35999):
// a signal shorter than 6002 frames keeps 1e30.
enum { kFitMinAfterFrame = 6000, kFitMinBeforeFrame = 36000 };

struct sFitSignalStats {
  float energymin = 1e30f;
  float sumloudmin = 1e30f;
  float modloudmin = 1e30f;
  float zcratemin = 1e30f;
  float sumloudmax = -1e30f;
  float modloudmax = -1e30f;
};

// One frame f of a signal: the minima window, then the loudness maxima.
void AddFitStatFrame(long f, const sPreFeature& r, sFitSignalStats& s);

// Percentile from the bottom: idx = (int)(usedFrames * perc / 100) in single
// precision; the value (usedFrames - idx) steps above the smallest of values,
// the smallest itself when that count is not positive, clamped to the list
// (so idx 0 on a list of usedFrames values gives the largest). values is
// reordered. false (and *out left) when values is empty.
bool PercentileFromBottom(std::vector<float>& values, long usedFrames, float perc, float* out);

// Delivers the next record of one signal, or null at its end (owned by the producer).
using FitRecordSource = RecordSource;

// The statistics of every signal. src holds N + 1 + M sources in the per-signal
// order; perc is Tools.NormSpecialFeatChanPerc (0: plain loudness maxima;
// otherwise the percentile from the bottom). Channels read until their end or
// frame 1,080,000 and lower usedframes to their length; the mix reads while
// f < usedframes and m = min(its frames, usedframes); every PZM reads while
// f < m. Returns the frames read by the last signal read (the last PZM, or the
// mix without PZMs). stats gets N + 1 + M entries.
long GetFitMinMax(float perc, int n, int m, const std::vector<FitRecordSource>& src,
                  std::vector<sFitSignalStats>& stats, long& usedframes);

struct sFitNormSettings : sNormSwitches {
  bool UseMaxToNormLoud = true;  // divide loudness by the maxima; off: by the minima
};

// The normalisation of one training frame, in place. Value 24 of a channel is
// (ZCRate - its minimum) * (ModLoud - its minimum) / (its maximum - minimum) of
// the raw record; the channel energies lose their minimum and then the mean
// channel energy; with UsePZMEnergy every PZM loses its minimum and the channel
// mean, and each channel's PZM value (value 25, or 24 with
// UseModLoudTimesZCRate off) is its energy less the mean PZM energy (0 without
// PZMs).
void FitNormFrame(const sFitNormSettings& s, sPreFeature* const* chan, int n, sPreFeature* mix,
                  sPreFeature* const* pzm, int m, const std::vector<sFitSignalStats>& stats);

#endif  // FIT_STATS_H
