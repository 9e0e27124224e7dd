#include "fit_stats.h"

#include "dump_stats.h"

void AddFitStatFrame(long f, const sPreFeature& r, sFitSignalStats& s) {
  if (kFitMinAfterFrame < f && f < kFitMinBeforeFrame) {
    if (r.TotalEnergy < s.energymin) s.energymin = r.TotalEnergy;
    if (r.ModLoud < s.modloudmin) s.modloudmin = r.ModLoud;
    if (r.SumLoud < s.sumloudmin) s.sumloudmin = r.SumLoud;
    if (r.ZCRate < s.zcratemin) s.zcratemin = r.ZCRate;
  }
  if (r.SumLoud > s.sumloudmax) s.sumloudmax = r.SumLoud;
  if (r.ModLoud > s.modloudmax) s.modloudmax = r.ModLoud;
}

bool PercentileFromBottom(std::vector<float>& values, long usedFrames, float perc, float* out) {
  if (values.empty()) return false;
  long steps = usedFrames - long(PercentileIndex(usedFrames, perc));
  if (steps < 0) steps = 0;
  *out = NthSmallest(values, steps);  // clamps to the largest
  return true;
}

namespace {

long ReadLimited(const FitRecordSource& src, long limit, sFitSignalStats& st) {
  long f = 0;
  for (; f < limit; f++) {
    sPreFeature* rec = src();
    if (!rec) break;
    AddFitStatFrame(f, *rec, st);
  }
  return f;
}

}  // namespace

long GetFitMinMax(float perc, int n, int m, const std::vector<FitRecordSource>& src,
                  std::vector<sFitSignalStats>& stats, long& usedframes) {
  stats.assign(size_t(n + 1 + m), sFitSignalStats());
  usedframes = kStatMaxFrameIndex;
  std::vector<float> modLoud, sumLoud;
  for (int i = 0; i < n; i++) {
    sFitSignalStats& st = stats[size_t(i)];
    long f = 0;
    for (; f <= kStatMaxFrameIndex; f++) {
      sPreFeature* rec = src[size_t(i)]();
      if (!rec) break;
      if (perc != 0.0f) {
        modLoud.push_back(rec->ModLoud);
        sumLoud.push_back(rec->SumLoud);
      }
      AddFitStatFrame(f, *rec, st);
    }
    if (f < usedframes) usedframes = f;
    if (perc != 0.0f) {
      PercentileFromBottom(sumLoud, usedframes, perc, &st.sumloudmax);
      PercentileFromBottom(modLoud, usedframes, perc, &st.modloudmax);
      sumLoud.clear();
      modLoud.clear();
    }
  }
  long last = ReadLimited(src[size_t(n)], usedframes, stats[size_t(n)]);
  long mlimit = last < usedframes ? last : usedframes;
  for (int p = 0; p < m; p++) last = ReadLimited(src[size_t(n + 1 + p)], mlimit, stats[size_t(n + 1 + p)]);
  return last;
}

namespace {

void DivideLoudness(const sFitNormSettings& s, const sFitSignalStats& st, sPreFeature* r) {
  if (s.UseMaxToNormLoud) {
    r->ModLoud /= st.modloudmax;
    r->SumLoud /= st.sumloudmax;
  } else {
    r->SumLoud /= st.sumloudmin;
    r->ModLoud /= st.modloudmin;
  }
}

}  // namespace

void FitNormFrame(const sFitNormSettings& s, sPreFeature* const* chan, int n, sPreFeature* mix,
                  sPreFeature* const* pzm, int m, const std::vector<sFitSignalStats>& stats) {
  float sum = 0.0f;
  for (int i = 0; i < n; i++) {
    sPreFeature* r = chan[i];
    const sFitSignalStats& st = stats[size_t(i)];
    r->Further[0] = (r->ZCRate - st.zcratemin) *
                    ((r->ModLoud - st.modloudmin) / (st.modloudmax - st.modloudmin));
    if (s.NormChan) {
      r->TotalEnergy -= st.energymin;
      DivideLoudness(s, st, r);
    }
    sum += r->TotalEnergy;
  }
  if (s.NormMix) {
    mix->TotalEnergy -= stats[size_t(n)].energymin;
    DivideLoudness(s, stats[size_t(n)], mix);
  }
  if (s.UsePZMEnergy)
    for (int p = 0; p < m; p++) {
      pzm[p]->TotalEnergy -= stats[size_t(n + 1 + p)].energymin;
      DivideLoudness(s, stats[size_t(n + 1 + p)], pzm[p]);
    }
  float c = n > 0 ? sum / float(n) : 0.0f;
  if (s.NormChan)
    for (int i = 0; i < n; i++) chan[i]->TotalEnergy -= c;
  if (s.NormMix) mix->TotalEnergy -= c;
  if (s.UsePZMEnergy) {
    float pmean = 0.0f;
    for (int p = 0; p < m; p++) {
      pzm[p]->TotalEnergy -= c;
      pmean += pzm[p]->TotalEnergy;
    }
    int slot = s.UseModLoudTimesZCRate ? 1 : 0;
    for (int i = 0; i < n; i++)
      // no table microphone: no reference energy, the value is 0 (set-up warns)
      chan[i]->Further[slot] = m > 0 ? chan[i]->TotalEnergy - pmean / float(m) : 0.0f;
  }
}
