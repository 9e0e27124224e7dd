#include "dump_norm.h"

#include <cstdio>
#include <string>

namespace {

// Reads one non-channel signal while f < limit; returns the frames read.
long ReadLimited(const RecordSource& src, long limit, const sMinMaxWindows& w,
                 sDumpSignalStats& st) {
  long f = 0;
  for (; f < limit; f++) {
    sPreFeature* rec = src();
    if (!rec) break;
    AddDumpStatFrame(w, f, rec->TotalEnergy, rec->SumLoud, rec->ModLoud, st);
  }
  return f;
}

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

  stats.assign(size_t(n + 1 + m), sDumpSignalStats());
  usedframes = kStatMaxFrameIndex;

  std::vector<float> modLoud, sumLoud;
  for (int i = 0; i < n; i++) {
    sDumpSignalStats& st = stats[size_t(i)];
    long f = 0;
    for (; f <= kStatMaxFrameIndex; f++) {
      sPreFeature* rec = src[size_t(i)]();
      if (!rec) break;
      if (perc != 0.0f) {
        modLoud.push_back(rec->ModLoud);
        sumLoud.push_back(rec->SumLoud);
      }
      AddDumpStatFrame(w, f, rec->TotalEnergy, rec->SumLoud, rec->ModLoud, st);
    }
    if (f < usedframes) usedframes = f;
    if (perc != 0.0f) {
      PercentileFromTop(sumLoud, usedframes, perc, &st.sumloudmax);
      PercentileFromTop(modLoud, usedframes, perc, &st.modloudmax);
      sumLoud.clear();
      modLoud.clear();
    }
  }
  long got = ReadLimited(src[size_t(n)], usedframes, w, stats[size_t(n)]);
  if (got < usedframes) usedframes = got;
  for (int p = 0; p < m; p++) {
    got = ReadLimited(src[size_t(n + 1 + p)], usedframes, w, stats[size_t(n + 1 + p)]);
    if (got < usedframes) usedframes = got;
  }

  for (int i = 0; i < n; i++) ReportStats(("channel " + std::to_string(i)).c_str(), stats[size_t(i)]);
  ReportStats("mixfile", stats[size_t(n)]);
  for (int p = 0; p < m; p++) ReportStats("pzm-file", stats[size_t(n + 1 + p)]);
}

void NormSpecialFeatures(const sDumpNormSettings& s, sPreFeature* const* chan, int n,
                         sPreFeature* mix, sPreFeature* const* pzm, int m,
                         const std::vector<sDumpSignalStats>& stats) {
  float sum = 0.0f;
  for (int i = 0; i < n; i++) {
    sPreFeature* r = chan[i];
    const sDumpSignalStats& st = stats[size_t(i)];
    r->Further[0] = r->ZCRate * (r->ModLoud / st.modloudmax);
    if (s.NormChan) {
      r->TotalEnergy -= st.energymin;
      r->ModLoud /= st.modloudmax;
      r->SumLoud /= st.sumloudmax;
    }
    sum += r->TotalEnergy;
  }
  if (s.NormMix) {
    const sDumpSignalStats& st = stats[size_t(n)];
    mix->TotalEnergy -= st.energymin;
    mix->SumLoud /= st.sumloudmax;
    mix->ModLoud /= st.modloudmax;
  }
  if (s.NormPzm || s.UsePZMEnergy) {
    for (int p = 0; p < m; p++) {
      const sDumpSignalStats& st = stats[size_t(n + 1 + p)];
      pzm[p]->TotalEnergy -= st.energymin;
      pzm[p]->SumLoud /= st.sumloudmax;
      pzm[p]->ModLoud /= st.modloudmax;
    }
  }
  float c = n > 0 ? sum / float(n) : 0.0f;
  if (s.NormChan)
    for (int i = 0; i < n; i++) chan[i]->TotalEnergy -= c;
  if (s.NormMix) mix->TotalEnergy -= c;
  if (s.NormPzm)
    for (int p = 0; p < m; p++) pzm[p]->TotalEnergy -= c;
  if (s.UsePZMEnergy) {
    float pmean = 0.0f;
    for (int p = 0; p < m; p++) pmean += pzm[p]->TotalEnergy;
    int slot = s.UseModLoudTimesZCRate ? 1 : 0;
    for (int i = 0; i < n; i++)
      // no table microphone: no reference energy, the value is 0 (set-up warns)
      chan[i]->Further[slot] = m > 0 ? chan[i]->TotalEnergy - pmean / float(m) : 0.0f;
  }
}
