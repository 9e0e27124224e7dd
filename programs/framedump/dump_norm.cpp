/*
 * Gathers per-signal statistics in one pass over all sources, then normalises each frame's records
 * with them. GetMinMaxMult places the statistics windows from channel 0's frame count. It runs
 * RunStatisticsPass with a top-percentile rule, lets every signal lower usedframes, and reports
 * each signal's minimum energy and loudness maxima. NormSpecialFeatures divides and shifts by
 * those entries, so GetMinMaxMult must have filled stats first.
 */
#include "dump_norm.h"

#include <cstdio>
#include <string>

namespace {

void ReportStats(const char* who, const sDumpSignalStats& st) {
  std::fprintf(stderr, "%s: Min energy: %f\n", who, st.energymin);
  std::fprintf(stderr, "%s: Max sumloud: %f\n", who, st.sumloudmax);
  std::fprintf(stderr, "%s: Max modloud: %f\n", who, st.modloudmax);
}

}  // namespace

void GetMinMaxMult(long nrframe, float perc, int n, int m, const std::vector<RecordSource>& src,
                   std::vector<sDumpSignalStats>& stats, long& usedframes) {
  sMinMaxWindows w = MakeMinMaxWindows(nrframe);
  for (int k = 0; k < kDumpNrWindows; k++)
    std::fprintf(stderr, "MinMax: RunStart[%d]: %d, RunEnd[%d]: %d\n", k, int(w.RunStart[k]), k,
                 int(w.RunEnd[k]));

  sStatPassRule rule;
  rule.Percentile = PercentileFromTop;
  // Each signal, not only channel 0, can shrink usedframes to the number of frames it delivered.
  rule.EverySignalLowersUsedFrames = true;
  RunStatisticsPass(rule, perc, n, m, src, stats, usedframes,
                    [&w](long f, const sPreFeature& r, sDumpSignalStats& st) {
                      AddDumpStatFrame(w, f, r.TotalEnergy, r.SumLoud, r.ModLoud, st);
                    });

  // Reports follow the per-signal order: the channels, then the mix at index n, then PZM p at n +
  // 1 + p.
  for (int i = 0; i < n; i++) ReportStats(("channel " + std::to_string(i)).c_str(), stats[size_t(i)]);
  ReportStats("mixfile", stats[size_t(n)]);
  for (int p = 0; p < m; p++) ReportStats("pzm-file", stats[size_t(n + 1 + p)]);
}

void NormSpecialFeatures(const sDumpNormSettings& s, sPreFeature* const* chan, int n,
                         sPreFeature* mix, sPreFeature* const* pzm, int m,
                         const std::vector<sDumpSignalStats>& stats) {
  // Further[0] uses the raw ModLoud. It has to come before NormFrameRecords, which divides ModLoud
  // by modloudmax a second time.
  for (int i = 0; i < n; i++)
    chan[i]->Further[0] = chan[i]->ZCRate * (chan[i]->ModLoud / stats[size_t(i)].modloudmax);
  // the PZMs are normalised for either key, but lose the channel mean only
  // with their own
  sFrameNormRule rule(s, s.NormPzm || s.UsePZMEnergy, s.NormPzm);
  NormFrameRecords(rule, chan, n, mix, pzm, m, [&stats](int idx, sPreFeature* r) {
    // idx is the per-signal index, so each record is normalised with its own signal's statistics.
    const sDumpSignalStats& st = stats[size_t(idx)];
    r->TotalEnergy -= st.energymin;
    r->SumLoud /= st.sumloudmax;
    r->ModLoud /= st.modloudmax;
  });
}
