// dump_norm.h: framedump's statistics pass and the normalisation of one frame,
// on records handed in by the caller (tests feed made-up records).
//
// Per-signal index: channel i at i, the mix at N, table microphone (PZM) p at
// N + 1 + p. Values 24 and 25 of a record are sPreFeature::Further[0] and [1].
#ifndef DUMP_NORM_H
#define DUMP_NORM_H

#include <vector>

#include "dump_stats.h"
#include "feature.h"
#include "stat_pass.h"

// GetMinMaxMult: the statistics of every signal. src holds N + 1 + M sources in
// the per-signal order; nrframe is the frame count of channel 0 (it places the
// windows); perc is Tools.NormSpecialFeatChanPerc (0: plain loudness maxima;
// otherwise the percentile from the top). Channels read until their end or
// frame 1,080,000; the mix and the PZMs read while f < usedframes, which each
// signal lowers to the frames it delivered. Prints the four windows and the
// values on standard error. stats gets N + 1 + M entries.
void GetMinMaxMult(long nrframe, float perc, int n, int m, const std::vector<RecordSource>& src,
                   std::vector<sDumpSignalStats>& stats, long& usedframes);

struct sDumpNormSettings : sNormSwitches {
  bool NormPzm = false;  // Tools.NormSpecialFeatPzm
};

// NormSpecialFeatures on one frame's records: chan (N), mix, pzm (M), all non-null,
// normalised in place with stats (per-signal order). Value 24 of a channel is
// ZCRate * ModLoud / modloudmax of the raw record; loudness is divided by the
// maxima; the PZMs are normalised with NormPzm or UsePZMEnergy and lose the
// channel mean with NormPzm only; the channel energies lose their minimum and
// then the mean channel energy; with UsePZMEnergy the channel's PZM value
// (value 25, or 24 with UseModLoudTimesZCRate off) is its energy less the mean
// PZM energy, and 0 when there is no PZM.
void NormSpecialFeatures(const sDumpNormSettings& s, sPreFeature* const* chan, int n,
                         sPreFeature* mix, sPreFeature* const* pzm, int m,
                         const std::vector<sDumpSignalStats>& stats);

#endif  // DUMP_NORM_H
