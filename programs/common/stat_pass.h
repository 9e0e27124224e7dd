// stat_pass.h: the statistics pass and the frame normalisation that framedump
// and vadfit share; what differs between them comes in as a rule.
//
// Per-signal index: channel i at i, the mix at N, table microphone (PZM) p at
// N + 1 + p. Values 24 and 25 of a record are sPreFeature::Further[0] and [1].
#ifndef STAT_PASS_H
#define STAT_PASS_H

#include <functional>
#include <vector>

#include "dump_stats.h"
#include "feature.h"
#include "tool_keys.h"

// Delivers the next record of one signal, or null at its end. The record stays
// owned by the producer and may be changed in place until the next call.
using RecordSource = std::function<sPreFeature*()>;

// A loudness percentile: the value chosen from values (reordered) for
// usedFrames and perc; false (and *out left) when values is empty.
using PercentileRule = bool (*)(std::vector<float>& values, long usedFrames, float perc, float* out);

struct sStatPassRule {
  PercentileRule Percentile = nullptr;  // framedump counts from the top, vadfit from the bottom
  // true (framedump): the mix and then every PZM lower usedframes to the frames
  // they delivered, so each reads at most as far as the shortest signal before
  // it. false (vadfit): usedframes stays the channels'; the PZMs read at most as
  // far as the mix.
  bool EverySignalLowersUsedFrames = true;
};

// The statistics of every signal into stats (N + 1 + M entries of Stats, from
// their defaults). src holds the N + 1 + M sources in the per-signal order;
// perc is Tools.NormSpecialFeatChanPerc. Channels read until their end or frame
// 1,080,000 and lower usedframes to their length; with perc non-zero a
// channel's loudness maxima (sumloudmax, modloudmax) are then the rule's
// percentiles of its values. The mix reads while f < usedframes, the PZMs as
// the rule says. add(f, record, stats) takes one frame of a signal. Returns the
// frames read by the last signal read (the last PZM, or the mix).
template <class Stats, class AddFrame>
long RunStatisticsPass(const sStatPassRule& rule, float perc, int n, int m,
                       const std::vector<RecordSource>& src, std::vector<Stats>& stats, long& usedframes,
                       const AddFrame& add);

// The normalisation switches both programs take from their keys.
struct sNormSwitches {
  bool NormChan = true;       // channels lose their minimum energy, loudness divided
  bool NormMix = false;       // Tools.NormSpecialFeatMix: the mix likewise
  bool UsePZMEnergy = true;   // fill each channel's PZM value
  bool UseModLoudTimesZCRate = true;  // the PZM value goes into value 25; off: 24
};

// The switches as the keys set them (NormChan: sNormKeys::normChan).
void SetNormSwitches(const sNormKeys& k, sNormSwitches& s);

// The normalisation of one frame: the switches, and what the programs do with
// the table microphones.
struct sFrameNormRule : sNormSwitches {
  sFrameNormRule(const sNormSwitches& s, bool normPzm, bool pzmLosesChanMean)
      : sNormSwitches(s), NormPzm(normPzm), PzmLosesChanMean(pzmLosesChanMean) {}
  bool NormPzm;           // every PZM loses its minimum energy, loudness divided
  bool PzmLosesChanMean;  // the PZM energies lose the channel mean
};

// The signal's own normalisation: its minimum energy off TotalEnergy, its
// loudness values divided (idx in the per-signal order).
using SignalNorm = std::function<void(int idx, sPreFeature* rec)>;

// chan (N), mix, pzm (M), all non-null, normalised in place: the switched-on
// signals through norm, then the mean of the channel energies c = S / N
// (S summed after their own normalisation) off every normalised channel, off a
// normalised mix and, with PzmLosesChanMean, off every PZM. With UsePZMEnergy
// each channel's PZM value is its energy less the mean PZM energy, and 0 when
// there is no PZM. Value 24 is the caller's, set before (from the raw record).
void NormFrameRecords(const sFrameNormRule& rule, sPreFeature* const* chan, int n, sPreFeature* mix,
                      sPreFeature* const* pzm, int m, const SignalNorm& norm);

// ---- implementation ---------------------------------------------------------

namespace statpass_detail {

// Reads one non-channel signal while f < limit; returns the frames read.
template <class Stats, class AddFrame>
long ReadLimited(const RecordSource& src, long limit, Stats& st, const AddFrame& add) {
  long f = 0;
  for (; f < limit; f++) {
    sPreFeature* rec = src();
    if (!rec) break;
    add(f, *rec, st);
  }
  return f;
}

}  // namespace statpass_detail

template <class Stats, class AddFrame>
long RunStatisticsPass(const sStatPassRule& rule, float perc, int n, int m,
                       const std::vector<RecordSource>& src, std::vector<Stats>& stats, long& usedframes,
                       const AddFrame& add) {
  stats.assign(size_t(n + 1 + m), Stats());
  usedframes = kStatMaxFrameIndex;
  std::vector<float> modLoud, sumLoud;
  for (int i = 0; i < n; i++) {
    Stats& st = stats[size_t(i)];
    long f = 0;
    for (; f <= kStatMaxFrameIndex; f++) {
      sPreFeature* rec = src[size_t(i)]();
      if (!rec) break;
      if (perc != 0.0f) {
        modLoud.push_back(rec->ModLoud);
        sumLoud.push_back(rec->SumLoud);
      }
      add(f, *rec, st);
    }
    if (f < usedframes) usedframes = f;
    if (perc != 0.0f) {
      rule.Percentile(sumLoud, usedframes, perc, &st.sumloudmax);
      rule.Percentile(modLoud, usedframes, perc, &st.modloudmax);
      sumLoud.clear();
      modLoud.clear();
    }
  }
  long limit = usedframes;
  long last = statpass_detail::ReadLimited(src[size_t(n)], limit, stats[size_t(n)], add);
  if (last < limit) limit = last;
  if (rule.EverySignalLowersUsedFrames) usedframes = limit;
  for (int p = 0; p < m; p++) {
    last = statpass_detail::ReadLimited(src[size_t(n + 1 + p)], limit, stats[size_t(n + 1 + p)], add);
    if (rule.EverySignalLowersUsedFrames) {
      if (last < limit) limit = last;
      usedframes = limit;
    }
  }
  return last;
}

#endif  // STAT_PASS_H
