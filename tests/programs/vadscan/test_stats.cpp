// Statistics pass: the per-signal kernel on hand-made records against naive
// computations, percentiles, the report text, and the pass and the frame count
// on a small recording read through the front-ends.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "feature.h"
#include "leanfront.h"
#include "setup.h"
#include "stats.h"
#include "testsupport.h"
#include "vadscan_fixture.h"
#include "vadscan_started.h"

namespace {

sPreFeature rec(float e, float z, float s, float m) {
  sPreFeature r{};
  r.TotalEnergy = e;
  r.ZCRate = z;
  r.SumLoud = s;
  r.ModLoud = m;
  return r;
}

// A source over a table of records that counts how many were taken.
struct Source {
  explicit Source(std::vector<sPreFeature> r) : Recs(std::move(r)) {}
  std::function<sPreFeature*()> fn() {
    return [this]() -> sPreFeature* { return Next < Recs.size() ? &Recs[Next++] : nullptr; };
  }
  std::vector<sPreFeature> Recs;
  size_t Next = 0;
};

// A long source computed frame by frame: frames records, record f = make(f).
struct Generated {
  Generated(size_t frames, std::function<sPreFeature(size_t)> make) : Frames(frames), Make(std::move(make)) {}
  std::function<sPreFeature*()> fn() {
    return [this]() -> sPreFeature* {
      if (Next >= Frames) return nullptr;
      Cur = Make(Next++);
      return &Cur;
    };
  }
  size_t Frames;
  std::function<sPreFeature(size_t)> Make;
  sPreFeature Cur{};
  size_t Next = 0;
};

// Deterministic values that wander over a range, with energies partly below 1.0.
std::vector<sPreFeature> wander(int frames) {
  std::vector<sPreFeature> r(static_cast<size_t>(frames));
  for (int f = 0; f < frames; ++f) {
    int h = (f * 7919 + 13) % 1000;
    r[size_t(f)] = rec(float(h) / 20.0f, 1.0f + float((f * 31) % 200), 3.0f + float((h * 17) % 500) / 10.0f,
                       float((h * 29) % 300) / 7.0f);
  }
  return r;
}

// Naive statistics of the raw mode: minima over frames 50,001..55,998, maxima
// over frames 1 .. last (0 when nothing exceeds 0).
sSignalMinMax naive(const std::vector<sPreFeature>& r, int last) {
  sSignalMinMax s;
  if (int(r.size()) > kMinTakeOver) {
    s.energymin = s.zcratemin = s.sumloudmin = s.modloudmin = 1e30f;
    for (int f = 50001; f <= 55998; ++f) {
      const sPreFeature& x = r[size_t(f)];
      if (x.TotalEnergy >= 1.0f) s.energymin = std::min(s.energymin, x.TotalEnergy);
      s.zcratemin = std::min(s.zcratemin, x.ZCRate);
      s.sumloudmin = std::min(s.sumloudmin, x.SumLoud);
      s.modloudmin = std::min(s.modloudmin, x.ModLoud);
    }
  }
  for (int f = 1; f <= last && f < int(r.size()); ++f) {
    s.sumloudmax = std::max(s.sumloudmax, r[size_t(f)].SumLoud);
    s.modloudmax = std::max(s.modloudmax, r[size_t(f)].ModLoud);
  }
  return s;
}

void expectStats(const sSignalMinMax& a, const sSignalMinMax& b) {
  EXPECT_EQ(a.energymin, b.energymin);
  EXPECT_EQ(a.zcratemin, b.zcratemin);
  EXPECT_EQ(a.sumloudmin, b.sumloudmin);
  EXPECT_EQ(a.modloudmin, b.modloudmin);
  EXPECT_EQ(a.sumloudmax, b.sumloudmax);
  EXPECT_EQ(a.modloudmax, b.modloudmax);
}

TEST(VadScanStats, WindowMinimaAndRawMaxima) {
  std::vector<sPreFeature> r = wander(60000);
  // Extremes just outside the window and at frame 0 must not count; the window
  // edges 50,001 and 55,998 must.
  r[0] = rec(2.0f, 0.5f, 1e6f, 1e6f);
  r[50000] = rec(1.5f, 0.25f, 0.125f, 0.0625f);
  r[55999] = rec(1.25f, 0.125f, 0.0625f, 0.03125f);
  r[50001].ZCRate = 0.75f;
  r[55998].SumLoud = 0.5f;
  r[55998].TotalEnergy = 1.0f;  // the floor itself is allowed
  Source src(r);
  sSignalMinMax st;
  int f = MinMaxOfSignal(src.fn(), true, 0, sLoudEnvelope(), nullptr, nullptr, st);
  EXPECT_EQ(f, 60000);
  expectStats(st, naive(r, 59999));
  EXPECT_EQ(st.zcratemin, 0.75f);
  EXPECT_EQ(st.sumloudmin, 0.5f);
  EXPECT_EQ(st.energymin, 1.0f);
}

TEST(VadScanStats, ShortAndQuietSignals) {
  {
    // Ends before frame 55,999: the minima never get taken over.
    Source src(wander(55000));
    sSignalMinMax st;
    EXPECT_EQ(MinMaxOfSignal(src.fn(), true, 0, sLoudEnvelope(), nullptr, nullptr, st), 55000);
    EXPECT_EQ(st.energymin, -1e30f);
    EXPECT_EQ(st.zcratemin, -1e30f);
    EXPECT_EQ(st.sumloudmin, -1e30f);
    EXPECT_EQ(st.modloudmin, -1e30f);
    expectStats(st, naive(src.Recs, 54999));
  }
  {
    // No energy of at least 1.0 in the window: energy minimum 1e30, the others normal.
    std::vector<sPreFeature> r = wander(56000);
    for (int f = 50001; f <= 55998; ++f) r[size_t(f)].TotalEnergy = 0.5f;
    Source src(r);
    sSignalMinMax st;
    MinMaxOfSignal(src.fn(), true, 0, sLoudEnvelope(), nullptr, nullptr, st);
    EXPECT_EQ(st.energymin, 1e30f);
    sSignalMinMax want = naive(r, 55999);
    EXPECT_EQ(st.zcratemin, want.zcratemin);
    EXPECT_EQ(st.sumloudmin, want.sumloudmin);
  }
  {
    // Nothing above 0, and no frames at all.
    Source neg(std::vector<sPreFeature>(100, rec(5, 5, -1, -2)));
    sSignalMinMax st;
    MinMaxOfSignal(neg.fn(), true, 0, sLoudEnvelope(), nullptr, nullptr, st);
    EXPECT_EQ(st.sumloudmax, 0.0f);
    EXPECT_EQ(st.modloudmax, 0.0f);
    Source none({});
    EXPECT_EQ(MinMaxOfSignal(none.fn(), true, 0, sLoudEnvelope(), nullptr, nullptr, st), 0);
    EXPECT_EQ(st.sumloudmax, 0.0f);
    EXPECT_EQ(st.energymin, -1e30f);
  }
}

TEST(VadScanStats, LimitsOfChannelsAndOtherSignals) {
  {
    // A channel reads frames 0 .. 1,080,000; the hand-over at 1,080,000 keeps the
    // maxima of frames 1 .. 1,079,999, so the peak at 1,080,000 is lost.
    Generated src(1080005, [](size_t f) {
      return f == 500 ? rec(3, 3, 7, 8) : f == 1080000 ? rec(3, 3, 100, 100) : rec(3, 3, 1, 1);
    });
    sSignalMinMax st;
    EXPECT_EQ(MinMaxOfSignal(src.fn(), true, 0, sLoudEnvelope(), nullptr, nullptr, st), 1080001);
    EXPECT_EQ(src.Next, 1080001u);
    EXPECT_EQ(st.sumloudmax, 7.0f);
    EXPECT_EQ(st.modloudmax, 8.0f);
  }
  {
    // Exactly 1,080,000 frames end by their data: plain maxima.
    Generated src(1080000, [](size_t f) { return f == 1079999 ? rec(3, 3, 9, 9) : rec(3, 3, 1, 1); });
    sSignalMinMax st;
    EXPECT_EQ(MinMaxOfSignal(src.fn(), true, 0, sLoudEnvelope(), nullptr, nullptr, st), 1080000);
    EXPECT_EQ(st.sumloudmax, 9.0f);
  }
  {
    // Mix and table microphones stop at the limit; with limit 0 they read nothing.
    Source src(wander(500));
    sSignalMinMax st;
    EXPECT_EQ(MinMaxOfSignal(src.fn(), false, 300, sLoudEnvelope(), nullptr, nullptr, st), 300);
    EXPECT_EQ(src.Next, 300u);
    expectStats(st, naive(src.Recs, 299));
    Source none(wander(10));
    EXPECT_EQ(MinMaxOfSignal(none.fn(), false, 0, sLoudEnvelope(), nullptr, nullptr, st), 0);
    EXPECT_EQ(none.Next, 0u);
    EXPECT_EQ(st.energymin, -1e30f);
    EXPECT_EQ(st.sumloudmax, 0.0f);
  }
}

TEST(VadScanStats, LoudnessEnvelopeFollowsAStep) {
  sLoudEnvelope off = MakeLoudEnvelope(0.5f, 0.0f);
  EXPECT_FALSE(off.On);
  sLoudEnvelope env = MakeLoudEnvelope(0.5f, 0.5f);
  ASSERT_TRUE(env.On);
  EXPECT_FLOAT_EQ(env.A, float(std::exp(-0.02)));
  EXPECT_FLOAT_EQ(env.B, float(std::exp(-0.02)));
  // A step from 0 to 1 at frame 1: after k frames of 1 the envelope is 1 - A^k.
  for (int k : {1, 10, 200}) {
    std::vector<sPreFeature> r(size_t(k + 1), rec(3, 3, 1, 1));
    r[0] = rec(3, 3, 0, 0);
    Source src(r);
    sSignalMinMax st;
    MinMaxOfSignal(src.fn(), true, 0, env, nullptr, nullptr, st);
    EXPECT_NEAR(st.sumloudmax, 1.0 - std::pow(std::exp(-0.02), k), 1e-5) << k;
    EXPECT_NEAR(st.modloudmax, 1.0 - std::pow(std::exp(-0.02), k), 1e-5) << k;
  }
  // Falling: the maximum stays where the envelope peaked.
  std::vector<sPreFeature> r(30, rec(3, 3, 0, 0));
  r[0] = rec(3, 3, 2, 2);
  Source src(r);
  sSignalMinMax st;
  MinMaxOfSignal(src.fn(), true, 0, env, nullptr, nullptr, st);
  EXPECT_NEAR(st.sumloudmax, 2.0 * std::exp(-0.02), 1e-5);
}

TEST(VadScanStats, Percentiles) {
  EXPECT_EQ(PercFrameOf(100000, 0.1f), 100);
  EXPECT_EQ(PercFrameOf(40000, 0.1f), 40);
  EXPECT_EQ(PercFrameOf(0, 0.1f), 0);
  EXPECT_EQ(PercFrameOf(999, 0.1f), 0);  // 0.999 truncated
  // Percentiles no setting can hold stay inside the int range instead of
  // reaching an undefined conversion.
  EXPECT_EQ(PercFrameOf(1000, std::nanf("")), 0);
  EXPECT_EQ(PercFrameOf(1000, INFINITY), INT_MAX);
  EXPECT_EQ(PercFrameOf(1000, -INFINITY), INT_MIN);
  EXPECT_EQ(PercFrameOf(1000, 1e30f), INT_MAX);

  std::vector<float> v;
  for (int k = 0; k < 1000; ++k) v.push_back(float((k * 373) % 1000));  // 0..999 shuffled
  std::vector<float> w = v;
  EXPECT_EQ(ValueBelowLargest(w, 100, -1), 899.0f);  // the 101st largest
  w = v;
  EXPECT_EQ(ValueBelowLargest(w, 0, -1), 999.0f);
  w = v;
  EXPECT_EQ(ValueBelowLargest(w, -5, -1), 999.0f);
  // *BAD* a percentile of 100 or more walks no further than the smallest value
  w = v;
  EXPECT_EQ(ValueBelowLargest(w, 999, -1), 0.0f);
  w = v;
  EXPECT_EQ(ValueBelowLargest(w, 5000, -1), 0.0f);
  std::vector<float> empty;
  EXPECT_EQ(ValueBelowLargest(empty, 3, 42.0f), 42.0f);
  // The lists take every record read, frame 0 included.
  Source src(wander(50));
  std::vector<float> sum, mod;
  sSignalMinMax st;
  MinMaxOfSignal(src.fn(), true, 0, sLoudEnvelope(), &sum, &mod, st);
  ASSERT_EQ(sum.size(), 50u);
  EXPECT_EQ(sum[0], src.Recs[0].SumLoud);
  EXPECT_EQ(mod[49], src.Recs[49].ModLoud);
}

TEST(VadScanStats, ReportText) {
  sVadScanRun run;
  run.nrchanwav = 2;
  run.nrpzm = 1;
  run.energymin = {-1e30f, 1e30f, 0.5f, 2.25f};
  run.sumloudmax = {1, 2, 3, 4};
  run.sumloudmin = {5, 6, 7, 8};
  run.modloudmax = {9, 10, 11, 12};
  run.modloudmin = {13, 14, 15, 16};
  run.zcratemin = {17, 18, 19, 20};
  vadtest::TempDir dir;
  std::string path = dir.file("r.log");
  FILE* fp = std::fopen(path.c_str(), "w");
  WriteMinMaxReport(run, fp);
  std::fclose(fp);
  // -1e30 and 1e30 as floats are +-1000000015047466219876688855040.
  EXPECT_EQ(vadtest::readFile(path),
            "channel 0: Min energy: -1000000015047466219876688855040.000000\n"
            "channel 0: Max sumloud: 1.000000\n"
            "channel 0: Min sumloud: 5.000000\n"
            "channel 0: Max modloud: 9.000000\n"
            "channel 0: Min modloud: 13.000000\n"
            "channel 0: Min zcrate: 17.000000\n"
            "channel 1: Min energy: 1000000015047466219876688855040.000000\n"
            "channel 1: Max sumloud: 2.000000\n"
            "channel 1: Min sumloud: 6.000000\n"
            "channel 1: Max modloud: 10.000000\n"
            "channel 1: Min modloud: 14.000000\n"
            "channel 1: Min zcrate: 18.000000\n"
            "mixfile: Min energy: 0.500000\n"
            "mixfile: Max sumloud: 3.000000\n"
            "mixfile: Min sumloud: 7.000000\n"
            "mixfile: Max modloud: 11.000000\n"
            "mixfile: Min modloud: 15.000000\n"
            "mixfile: Min zcrate: 19.000000\n"
            "pzmfile 0: Min energy: 2.250000\n"
            "pzmfile 0: Max sumloud: 4.000000\n"
            "pzmfile 0: Min sumloud: 8.000000\n"
            "pzmfile 0: Max modloud: 12.000000\n"
            "pzmfile 0: Min modloud: 16.000000\n"
            "pzmfile 0: Min zcrate: 20.000000\n");
}

// ---- The pass over a recording, through the front-ends ----

TEST(VadScanStatsPass, ShortRecordingAgainstItsRecords) {
  vadfix::MeetingPlan plan;
  plan.ChanFrames = {{1, 300}};
  plan.MixFrames = 420;
  vadfix::StartedRun s(plan);
  ASSERT_TRUE(s.Ok) << s.Err;
  const int n = 2;
  std::string err = vadtest::captureStderr([&] {
    GetMinAndMax(s.Run, 0.0f, 0.0f, 0.0f, s.Run.Set.NormSpecialFeatChanPercIndiv);
  });
  EXPECT_EQ(err,
            "NormPerc of Chan 0: 0.100000\n"
            "NormPerc of Chan 1: 0.100000\n"
            "Determine minima and maxima of special features ...\n"
            "300 frames used for finding min/max\n"
            "... DONE\n\n");
  // The mix and the table microphone are read for the 300 frames of the shortest channel.
  struct Sig {
    std::string name;
    int skew, index, last;
  } sigs[] = {{s.M.Chans[0], 1792, 0, 399}, {s.M.Chans[1], 1664, 1, 299}, {s.M.Mix, 0, n, 299},
              {s.M.PZMs[0], 128, n + 1, 299}};
  for (const Sig& g : sigs) {
    SCOPED_TRACE(g.name);
    sSignalMinMax want = naive(vadfix::readAll(s.M.Cfg, g.name, g.skew), g.last);
    const size_t k = size_t(g.index);
    EXPECT_EQ(s.Run.energymin[k], -1e30f);  // far shorter than 55,999 frames
    EXPECT_EQ(s.Run.zcratemin[k], -1e30f);
    EXPECT_EQ(s.Run.sumloudmax[k], want.sumloudmax);
    EXPECT_EQ(s.Run.modloudmax[k], want.modloudmax);
    EXPECT_GT(want.sumloudmax, 0.0f);
  }
}

TEST(VadScanStatsPass, ChannelPercentilesAndReport) {
  vadfix::MeetingPlan plan;
  vadfix::StartedRun s(plan);
  ASSERT_TRUE(s.Ok) << s.Err;
  s.Run.logfp = std::fopen(s.Dir.file("out.log").c_str(), "w");
  std::vector<float> perc = {10.0f, 2.5f};  // of 400 frames: 40 and 10 places below the largest
  std::string err = vadtest::captureStderr([&] { GetMinAndMax(s.Run, 1.0f, 0.0f, 0.0f, perc); });
  EXPECT_NE(err.find("NormPerc of Chan 1: 2.500000\nDetermine minima"), std::string::npos) << err;
  EXPECT_NE(err.find("PercFrame: 40\nPercFrame: 10\n"), std::string::npos) << err;
  const int below[2] = {40, 10};
  for (int c = 0; c < 2; ++c) {
    std::vector<sPreFeature> r = vadfix::readAll(s.M.Cfg, s.M.Chans[size_t(c)], c == 0 ? 1792 : 1664);
    ASSERT_EQ(r.size(), 400u);
    std::vector<float> sum, mod;
    for (const sPreFeature& x : r) sum.push_back(x.SumLoud), mod.push_back(x.ModLoud);
    std::sort(sum.begin(), sum.end());
    std::sort(mod.begin(), mod.end());
    EXPECT_EQ(s.Run.sumloudmax[size_t(c)], sum[size_t(399 - below[c])]);
    EXPECT_EQ(s.Run.modloudmax[size_t(c)], mod[size_t(399 - below[c])]);
  }
  // The mix keeps its plain maximum.
  EXPECT_EQ(s.Run.sumloudmax[2], naive(vadfix::readAll(s.M.Cfg, s.M.Mix, 0), 399).sumloudmax);
  // The report is flushed by the pass: readable while the stream is still open.
  std::string report = vadtest::readFile(s.Dir.file("out.log"));
  char line[128];
  std::snprintf(line, sizeof line, "channel 1: Max sumloud: %f\n", double(s.Run.sumloudmax[1]));
  EXPECT_NE(report.find(line), std::string::npos) << report;
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 24);
  std::fclose(s.Run.logfp);
  s.Run.logfp = nullptr;
}

TEST(VadScanStatsPass, CountFramesLeavesTheMixAtItsStart) {
  vadfix::MeetingPlan plan;
  plan.MixFrames = 398;
  vadfix::StartedRun s(plan);
  ASSERT_TRUE(s.Ok) << s.Err;
  for (int k = 0; k < 17; ++k) s.Run.OhrwerkMixFile->getNextPre();  // stand somewhere inside
  int count = 0;
  std::string err = vadtest::captureStderr([&] { count = CountFrames(s.Run); });
  EXPECT_EQ(count, 398);
  EXPECT_EQ(err, "Determine length of signal-files ...\n... DONE\n\n");
  std::vector<sPreFeature> r = vadfix::readAll(s.M.Cfg, s.M.Mix, 0);
  sPreFeature* first = s.Run.OhrwerkMixFile->getNextPre();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->TotalEnergy, r[0].TotalEnergy);
  EXPECT_EQ(first->SumLoud, r[0].SumLoud);
}

TEST(VadScanStatsPass, CountFramesAfterThePassGivesTheFramesOfTheMix) {
  // The pass keeps the mix's values; the count must still be the mix's own
  // frames, also when the mix is longer or shorter than the channels.
  for (int frames : {398, 401, 403}) {
    SCOPED_TRACE(frames);
    vadfix::MeetingPlan plan;
    plan.MixFrames = frames;
    vadfix::StartedRun s(plan);
    ASSERT_TRUE(s.Ok) << s.Err;
    vadtest::captureStderr([&] { GetMinAndMax(s.Run, 0.0f, 0.0f, 0.0f, s.Run.Set.NormSpecialFeatChanPercIndiv); });
    int count = 0;
    std::string err = vadtest::captureStderr([&] { count = CountFrames(s.Run); });
    EXPECT_EQ(count, frames / 2 * 2);  // the spectra come in pairs of windows
    EXPECT_EQ(size_t(count), vadfix::readAll(s.M.Cfg, s.M.Mix, 0).size());
    EXPECT_EQ(err, "Determine length of signal-files ...\n... DONE\n\n");
  }
}

}  // namespace
