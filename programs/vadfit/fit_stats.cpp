/*
 * Gathers each signal's minima and maxima in one statistics pass, then uses them to normalise each
 * training frame in place. GetFitMinMax hands AddFitStatFrame and PercentileFromBottom to the
 * shared pass as its per-frame and percentile steps. FitNormFrame reads the per-signal stats that
 * this pass produced, so it must run after it.
 */
#include "fit_stats.h"

#include "dump_stats.h"

void AddFitStatFrame(long f, const sPreFeature& r, sFitSignalStats& s) {
  if (kFitMinAfterFrame < f && f < kFitMinBeforeFrame) {
    if (r.TotalEnergy < s.energymin) s.energymin = r.TotalEnergy;
    if (r.ModLoud < s.modloudmin) s.modloudmin = r.ModLoud;
    if (r.SumLoud < s.sumloudmin) s.sumloudmin = r.SumLoud;
    if (r.ZCRate < s.zcratemin) s.zcratemin = r.ZCRate;
  }
  // The maxima see every frame handed in, including frames outside the minima window.
  if (r.SumLoud > s.sumloudmax) s.sumloudmax = r.SumLoud;
  if (r.ModLoud > s.modloudmax) s.modloudmax = r.ModLoud;
}

bool PercentileFromBottom(std::vector<float>& values, long usedFrames, float perc, float* out) {
  if (values.empty()) return false;
  // With 1000 used frames and perc 90, idx is 900, so the result lies 100 steps above the smallest
  // value.
  long steps = usedFrames - long(PercentileIndex(usedFrames, perc));
  if (steps < 0) steps = 0;
  *out = NthSmallest(values, steps);  // clamps to the largest
  return true;
}

long GetFitMinMax(float perc, int n, int m, const std::vector<FitRecordSource>& src,
                  std::vector<sFitSignalStats>& stats, long& usedframes) {
  sStatPassRule rule;
  rule.Percentile = PercentileFromBottom;
  // Only channels shorten usedframes; the mix and the PZMs read within it.
  rule.EverySignalLowersUsedFrames = false;
  return RunStatisticsPass(rule, perc, n, m, src, stats, usedframes, AddFitStatFrame);
}

void FitNormFrame(const sFitNormSettings& s, sPreFeature* const* chan, int n, sPreFeature* mix,
                  sPreFeature* const* pzm, int m, const std::vector<sFitSignalStats>& stats) {
  for (int i = 0; i < n; i++) {
    sPreFeature* r = chan[i];
    const sFitSignalStats& st = stats[size_t(i)];
    // Computed from the raw values before the callback below divides ModLoud in place.
    r->Further[0] = (r->ZCRate - st.zcratemin) *
                    ((r->ModLoud - st.modloudmin) / (st.modloudmax - st.modloudmin));
  }
  // Tools.UsePZMEnergy alone normalises the PZMs and takes the channel mean off
  sFrameNormRule rule(s, s.UsePZMEnergy, s.UsePZMEnergy);
  NormFrameRecords(rule, chan, n, mix, pzm, m, [&](int idx, sPreFeature* r) {
    const sFitSignalStats& st = stats[size_t(idx)];
    r->TotalEnergy -= st.energymin;
    // Per-signal scaling: for example, a SumLoud of 2 with a maximum of 8 becomes 0.25.
    if (s.UseMaxToNormLoud) {
      r->ModLoud /= st.modloudmax;
      r->SumLoud /= st.sumloudmax;
    } else {
      r->SumLoud /= st.sumloudmin;
      r->ModLoud /= st.modloudmin;
    }
  });
}
