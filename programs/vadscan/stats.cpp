// stats: statistics pass, min/max report and frame count of vadscan.
#include "stats.h"

#include <algorithm>
#include <cmath>

#include "dump_stats.h"
#include "feature.h"
#include "result_guard.h"
#include "leanfront.h"
#include "round_reader.h"
#include "thread_pool.h"

// Frame period of the loudness envelope, seconds.
static const double kEnvFramePeriod = 0.01;

sLoudEnvelope MakeLoudEnvelope(float tauRise, float tauFall) {
  sLoudEnvelope e;
  e.On = tauRise != 0.0f && tauFall != 0.0f;
  if (!e.On) return e;
  e.A = float(std::exp(-kEnvFramePeriod / double(tauRise)));
  e.B = float(std::exp(-kEnvFramePeriod / double(tauFall)));
  e.OneMinusA = 1.0f - e.A;
  e.OneMinusB = 1.0f - e.B;
  return e;
}

static inline void follow(float x, float& env, float& max, const sLoudEnvelope& e) {
  if (x >= env)
    env = e.A * env + e.OneMinusA * x;
  else
    env = e.B * env + e.OneMinusB * x;
  if (env > max) max = env;
}

int MinMaxOfSignal(const std::function<sPreFeature*()>& next, bool isChannel, int limit, const sLoudEnvelope& env,
                   std::vector<float>* sumList, std::vector<float>* modList, sSignalMinMax& out) {
  // Window minima, taken-over minima, envelopes and their maxima of this signal.
  float winE = kMinStart, winZ = kMinStart, winS = kMinStart, winM = kMinStart;
  float takE = kNoMinimum, takZ = kNoMinimum, takS = kNoMinimum, takM = kNoMinimum;
  float envS = 0.0f, envM = 0.0f, maxS = 0.0f, maxM = 0.0f;
  // Results of a block hand-over; a channel stopped by the limit keeps them.
  float blockS = kMinStart, blockM = kMinStart;
  bool limited = false;
  int f = 0;
  for (;;) {
    if (isChannel ? f > kStatMaxFrameIndex : f >= limit) {
      limited = isChannel;
      break;
    }
    sPreFeature* rec = next();
    if (!rec) break;
    if (sumList) sumList->push_back(rec->SumLoud);
    if (modList) modList->push_back(rec->ModLoud);

    if (f > kMinWinLow && f < kMinWinHigh) {
      if (f == kMinTakeOver) {
        takE = std::max(takE, winE), winE = kMinStart;
        takZ = std::max(takZ, winZ), winZ = kMinStart;
        takS = std::max(takS, winS), winS = kMinStart;
        takM = std::max(takM, winM), winM = kMinStart;
      }
      if (rec->TotalEnergy < winE && double(rec->TotalEnergy) >= kEnergyFloor) winE = rec->TotalEnergy;
      if (rec->ZCRate < winZ) winZ = rec->ZCRate;
      if (rec->ModLoud < winM) winM = rec->ModLoud;
      if (rec->SumLoud < winS) winS = rec->SumLoud;
    }

    const bool handOver = f > 0 && f % kStatMaxFrameIndex == 0;
    if (env.On) {
      if (f == 0) {
        envS = rec->SumLoud;
        envM = rec->ModLoud;
      } else {
        follow(rec->SumLoud, envS, maxS, env);
        follow(rec->ModLoud, envM, maxM, env);
      }
    } else if (f > 0 && !handOver) {
      // Frame 0 never takes part.
      if (rec->SumLoud > maxS) maxS = rec->SumLoud;
      if (rec->ModLoud > maxM) maxM = rec->ModLoud;
    }
    if (handOver) {
      blockS = std::min(blockS, maxS);
      blockM = std::min(blockM, maxM);
      maxS = maxM = 0.0f;
    }
    ++f;
  }
  out.sumloudmax = limited ? blockS : maxS;
  out.modloudmax = limited ? blockM : maxM;
  out.energymin = takE;
  out.zcratemin = takZ;
  out.sumloudmin = takS;
  out.modloudmin = takM;
  return f;
}

int PercFrameOf(int n, float p) { return PercentileIndex(long(n), p); }

float ValueBelowLargest(std::vector<float>& values, int percFrame, float fallback) {
  if (values.empty()) return fallback;
  // NaN sorts first so the order stays strict; loudness values are never NaN.
  std::sort(values.begin(), values.end(), [](float a, float b) {
    return std::isnan(a) ? !std::isnan(b) : (!std::isnan(b) && a < b);
  });
  const size_t last = values.size() - 1;
  if (percFrame <= 0) return values[last];
  if (size_t(percFrame) >= last) return values[0];
  return values[last - size_t(percFrame)];
}

static void store(sVadScanRun& run, int s, const sSignalMinMax& st) {
  run.energymin[size_t(s)] = st.energymin;
  run.zcratemin[size_t(s)] = st.zcratemin;
  run.sumloudmin[size_t(s)] = st.sumloudmin;
  run.modloudmin[size_t(s)] = st.modloudmin;
  run.sumloudmax[size_t(s)] = st.sumloudmax;
  run.modloudmax[size_t(s)] = st.modloudmax;
}

namespace {

// What one signal of the pass found; printed and stored in signal order later.
struct sSignalPass {
  sSignalMinMax St;
  int Frames = 0;
  std::vector<float> Sum, Mod;  // channel loudness values for the percentiles
};

// The most values a signal keeps: a channel reads one frame past the limit.
constexpr size_t kKeptMost = size_t(kStatMaxFrameIndex) + 1;

void readSignal(CFrameValueSource& src, bool isChannel, int limit, const sLoudEnvelope& env, bool lists,
                sSignalPass& out) {
  if (lists) {
    out.Sum.reserve(kKeptMost);
    out.Mod.reserve(kKeptMost);
  }
  out.Frames = MinMaxOfSignal([&src] { return src.next(); }, isChannel, limit, env, lists ? &out.Sum : nullptr,
                              lists ? &out.Mod : nullptr, out.St);
}

// Every frame of a signal other than a channel, up to one past the most the
// pass may use, read before the channels' frames tell how many it uses.
void readAhead(CFrameValueSource& src) {
  for (size_t f = 0; f < kKeptMost && src.next(); ++f) {
  }
}

}  // namespace

void GetMinAndMax(sVadScanRun& run, float Perc, float TauRise, float TauFall, const std::vector<float>& PercIndiv) {
  const int n = run.nrchanwav;
  const int m = run.nrpzm;
  for (int c = 0; c < n; ++c) {
    float p = size_t(c) < PercIndiv.size() ? PercIndiv[size_t(c)] : 0.0f;
    std::fprintf(stderr, "NormPerc of Chan %d: %f\n", c, double(p));
  }
  const size_t total = size_t(n + 1 + m);
  for (std::vector<float>* v : {&run.energymin, &run.zcratemin, &run.sumloudmin, &run.modloudmin})
    v->assign(total, kMinStart);
  run.sumloudmax.assign(total, kMinStart);
  run.modloudmax.assign(total, kMinStart);
  const sLoudEnvelope env = MakeLoudEnvelope(TauRise, TauFall);
  std::fputs("Determine minima and maxima of special features ...\n", stderr);

  // Every signal reads independently of the others (the pass reads only the
  // four frame values of each record, not its bands) and keeps its values; U
  // and the percentiles follow in channel order, then the statistics of the mix
  // and the table microphones over their first U frames. With the shared
  // pre-emphasis memory the reads keep the single-threaded order instead:
  // the channels, then the mix and the table microphones as far as U.
  const bool inOrder = ReadsInOrder(run.Ohrwerk);
  const bool perc = Perc != 0.0f;
  std::vector<sSignalPass> sig(total);
  MakeSignalValues(run);
  auto values = [&run](int s) -> CFrameValueSource& { return *run.Values[size_t(s)]; };
  RunJobs(inOrder ? n : int(total), inOrder, [&](int s) {
    if (s >= n)
      readAhead(values(s));
    else
      readSignal(values(s), true, 0, env, perc, sig[size_t(s)]);
  });
  int used = kStatMaxFrameIndex;  // U
  std::vector<int> percFrame(size_t(n), 0);
  for (int c = 0; c < n; ++c) {
    used = std::min(used, sig[size_t(c)].Frames);
    if (perc) {
      float p = size_t(c) < PercIndiv.size() ? PercIndiv[size_t(c)] : 0.0f;
      percFrame[size_t(c)] = PercFrameOf(used, p);
    }
  }
  if (perc)
    RunJobs(n, false, [&](int c) {
      sSignalPass& s = sig[size_t(c)];
      s.St.sumloudmax = ValueBelowLargest(s.Sum, percFrame[size_t(c)], s.St.sumloudmax);
      s.St.modloudmax = ValueBelowLargest(s.Mod, percFrame[size_t(c)], s.St.modloudmax);
      std::vector<float>().swap(s.Sum);
      std::vector<float>().swap(s.Mod);
    });
  RunJobs(1 + m, inOrder, [&](int k) {
    CFrameValueSource& src = values(n + k);
    // Read ahead on the pool: from the first frame again (the kept values).
    if (!inOrder) (void)src.restart();
    readSignal(src, false, used, env, false, sig[size_t(n + k)]);
  });
  for (int c = 0; c < n; ++c)
    if (perc) std::fprintf(stderr, "PercFrame: %d\n", percFrame[size_t(c)]);
  for (size_t s = 0; s < total; ++s) store(run, int(s), sig[s].St);
  std::fprintf(stderr, "%d frames used for finding min/max\n", used);
  std::fputs("... DONE\n\n", stderr);
  if (run.logfp) {
    WriteMinMaxReport(run, run.logfp);
    FlushResult(run.logfp);
  }
}

static void reportSignal(FILE* fp, const char* who, const sVadScanRun& run, int s) {
  const size_t k = size_t(s);
  std::fprintf(fp, "%s: Min energy: %f\n", who, double(run.energymin[k]));
  std::fprintf(fp, "%s: Max sumloud: %f\n", who, double(run.sumloudmax[k]));
  std::fprintf(fp, "%s: Min sumloud: %f\n", who, double(run.sumloudmin[k]));
  std::fprintf(fp, "%s: Max modloud: %f\n", who, double(run.modloudmax[k]));
  std::fprintf(fp, "%s: Min modloud: %f\n", who, double(run.modloudmin[k]));
  std::fprintf(fp, "%s: Min zcrate: %f\n", who, double(run.zcratemin[k]));
}

void WriteMinMaxReport(const sVadScanRun& run, FILE* fp) {
  const int n = run.nrchanwav;
  for (int c = 0; c < n; ++c) reportSignal(fp, ("channel " + std::to_string(c)).c_str(), run, c);
  reportSignal(fp, "mixfile", run, n);
  for (int p = 0; p < run.nrpzm; ++p) reportSignal(fp, ("pzmfile " + std::to_string(p)).c_str(), run, n + 1 + p);
}

void MakeSignalValues(sVadScanRun& run) {
  const int n = run.nrchanwav;
  const int m = run.nrpzm;
  if (run.Values.size() == size_t(n + 1 + m)) return;
  // In the single-threaded order every pass reads its frames afresh.
  const size_t most = ReadsInOrder(run.Ohrwerk) ? 0 : kKeptMost;
  run.Values.clear();
  auto add = [&run, most](CLeanFront* fe, const std::string& name, int skew) {
    run.Values.push_back(std::make_unique<CKeptFrameValues>(std::make_unique<CFrontEndValues>(fe, name, skew), most));
  };
  for (int c = 0; c < n; ++c) add(run.Ohrwerk[size_t(c)], run.ChanFile[size_t(c)], run.ByteSkip[size_t(c)]);
  add(run.OhrwerkMixFile, run.MixFile, 0);
  for (int p = 0; p < m; ++p) add(run.OhrwerkPZMFile[size_t(p)], run.PZMFile[size_t(p)], run.ByteSkipPZM[size_t(p)]);
}

int CountFrames(sVadScanRun& run) {
  std::fputs("Determine length of signal-files ...\n", stderr);
  MakeSignalValues(run);
  CFrameValueSource& mix = *run.Values[size_t(run.nrchanwav)];
  // Only the number of frames counts: they are passed, not computed.
  (void)mix.restart();
  int count = 0;
  while (mix.skip()) ++count;
  (void)mix.restart();
  std::fputs("... DONE\n\n", stderr);
  return count;
}
