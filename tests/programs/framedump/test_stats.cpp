#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "../common/prog_fixture.h"
#include "dump_norm.h"
#include "dump_stats.h"
#include "testsupport.h"

using progtest::FakeSignal;
using progtest::Rec;

namespace {

// Energy 50 everywhere, with one dip per window placed where the answer is known.
std::vector<sPreFeature> Signal(long n, const std::vector<std::pair<long, float>>& dips) {
  std::vector<sPreFeature> v;
  for (long f = 0; f < n; f++) v.push_back(Rec(50.0f, 1.0f + float(f % 7), 0.5f + float(f % 5)));
  for (auto& d : dips) v[size_t(d.first)].TotalEnergy = d.second;
  return v;
}

}  // namespace

TEST(framedump_Stats, WindowsLieAtFifthsOfTheLength) {
  sMinMaxWindows w = MakeMinMaxWindows(1000);
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ((k + 1) * 200, w.RunStart[k]);
    EXPECT_EQ((k + 1) * 200 + 49, w.RunEnd[k]);
  }
}

TEST(framedump_Stats, MinEnergyIsTheLargestWindowMinimum) {
  // n = 1000: windows 200..249, 400..449, 600..649, 800..849; only the frames
  // strictly inside take part
  std::vector<std::pair<long, float>> dips = {
      {210, 5.0f}, {430, 7.0f}, {601, 3.0f}, {848, 6.0f},
      {200, -100.0f}, {249, -100.0f},  // border frames: ignored
      {100, -50.0f}, {900, -50.0f},    // outside every window: ignored
  };
  FakeSignal chan{Signal(1000, dips)}, mix{Signal(1000, {{420, 9.0f}})};
  std::vector<RecordSource> src{std::ref(chan), std::ref(mix)};
  std::vector<sDumpSignalStats> st;
  long used = 0;
  std::string err = vadtest::captureStderr([&] { GetMinMaxMult(1000, 0.0f, 1, 0, src, st, used); });
  ASSERT_EQ(2u, st.size());
  EXPECT_FLOAT_EQ(7.0f, st[0].energymin);   // max(5, 7, 3, 6)
  EXPECT_FLOAT_EQ(50.0f, st[1].energymin);  // three windows without a dip
  EXPECT_FLOAT_EQ(7.0f, st[0].sumloudmax);
  EXPECT_FLOAT_EQ(4.5f, st[0].modloudmax);
  EXPECT_EQ(1000, used);
  EXPECT_NE(std::string::npos, err.find("MinMax: RunStart[0]: 200, RunEnd[0]: 249\n"));
  EXPECT_NE(std::string::npos, err.find("MinMax: RunStart[3]: 800, RunEnd[3]: 849\n"));
  EXPECT_NE(std::string::npos, err.find("channel 0: Min energy: 7.000000\nchannel 0: Max sumloud: 7.000000\n"
                                        "channel 0: Max modloud: 4.500000\n"));
  EXPECT_NE(std::string::npos, err.find("mixfile: Min energy: 50.000000\n"));
}

TEST(framedump_Stats, ShortSignalsAndUsedFrames) {
  // a channel of 240 frames ends inside window 0 of a 1000-frame recording:
  // energymin stays -1e30; the mix and PZM then read only 240 frames
  FakeSignal c0{Signal(1000, {})}, c1{Signal(240, {})}, mix{Signal(1000, {})}, pzm{Signal(1000, {})};
  std::vector<RecordSource> src{std::ref(c0), std::ref(c1), std::ref(mix), std::ref(pzm)};
  std::vector<sDumpSignalStats> st;
  long used = 0;
  vadtest::captureStderr([&] { GetMinMaxMult(1000, 0.0f, 2, 1, src, st, used); });
  EXPECT_EQ(240, used);
  EXPECT_FLOAT_EQ(-1e30f, st[1].energymin);
  EXPECT_EQ(240, mix.Delivered);
  EXPECT_EQ(240, pzm.Delivered);
  EXPECT_FLOAT_EQ(50.0f, st[0].energymin);
}

TEST(framedump_Stats, PercentileCountsFromTheTop) {
  // 10000 distinct values 0..9999 shuffled: perc 1.0 gives idx 100, the 101st largest
  std::vector<float> v = progtest::ShuffledRange(10000);
  float out = 0;
  ASSERT_TRUE(PercentileFromTop(v, 10000, 1.0f, &out));
  EXPECT_FLOAT_EQ(9899.0f, out);
  // an index past the list is clamped to its smallest element
  std::vector<float> small{3, 1, 2};
  ASSERT_TRUE(PercentileFromTop(small, 10000, 50.0f, &out));
  EXPECT_FLOAT_EQ(1.0f, out);
  std::vector<float> none;
  out = -7;
  EXPECT_FALSE(PercentileFromTop(none, 10, 1.0f, &out));
  EXPECT_FLOAT_EQ(-7.0f, out);
  EXPECT_EQ(0, PercentileIndex(10, std::nanf("")));
  EXPECT_EQ(2147483647, PercentileIndex(1000000, 1e30f));
}

TEST(framedump_Stats, PercentileInThePassUsesUsedFrames) {
  // channel 0 has 100 frames, channel 1 has 200: channel 1's index comes from
  // usedframes = 100, so perc 10 lies 10 below its largest
  std::vector<sPreFeature> a, b;
  for (int f = 0; f < 100; f++) a.push_back(Rec(1, float(f), float(2 * f)));
  for (int f = 0; f < 200; f++) b.push_back(Rec(1, float(f), float(2 * f)));
  FakeSignal c0{a}, c1{b}, mix{a};
  std::vector<RecordSource> src{std::ref(c0), std::ref(c1), std::ref(mix)};
  std::vector<sDumpSignalStats> st;
  long used = 0;
  vadtest::captureStderr([&] { GetMinMaxMult(100, 10.0f, 2, 0, src, st, used); });
  EXPECT_FLOAT_EQ(89.0f, st[0].sumloudmax);
  EXPECT_FLOAT_EQ(178.0f, st[0].modloudmax);
  EXPECT_FLOAT_EQ(189.0f, st[1].sumloudmax);
  EXPECT_FLOAT_EQ(99.0f, st[2].sumloudmax);  // the mix keeps its plain maximum
}

TEST(framedump_Norm, ChannelEnergiesSumToZeroAndPzmValue) {
  std::vector<sDumpSignalStats> st(5);
  // two channels, the mix, two PZMs
  float emin[5] = {10, 20, 5, 1, 3}, sl[5] = {2, 4, 8, 16, 32}, ml[5] = {4, 2, 1, 8, 16};
  for (int k = 0; k < 5; k++) {
    st[size_t(k)].energymin = emin[k];
    st[size_t(k)].sumloudmax = sl[k];
    st[size_t(k)].modloudmax = ml[k];
  }
  sPreFeature c0 = Rec(40, 6, 8, 12), c1 = Rec(70, 8, 1, 30), mix = Rec(60, 16, 3), p0 = Rec(31, 32, 8),
              p1 = Rec(33, 64, 4);
  sPreFeature raw0 = c0, raw1 = c1;
  sPreFeature* chans[2] = {&c0, &c1};
  sPreFeature* pzms[2] = {&p0, &p1};
  sDumpNormSettings s;
  s.NormMix = true;
  NormSpecialFeatures(s, chans, 2, &mix, pzms, 2, st);

  // channel energies lose their minima (30, 50), then their mean (40)
  EXPECT_FLOAT_EQ(-10.0f, c0.TotalEnergy);
  EXPECT_FLOAT_EQ(10.0f, c1.TotalEnergy);
  EXPECT_FLOAT_EQ(0.0f, c0.TotalEnergy + c1.TotalEnergy);
  EXPECT_FLOAT_EQ(raw0.SumLoud / 2, c0.SumLoud);
  EXPECT_FLOAT_EQ(raw1.ModLoud / 2, c1.ModLoud);
  // value 24: zero crossings times the raw modulation loudness over its maximum
  EXPECT_FLOAT_EQ(raw0.ZCRate * raw0.ModLoud / 4, c0.Further[0]);
  EXPECT_FLOAT_EQ(raw1.ZCRate * raw1.ModLoud / 2, c1.Further[0]);
  // the mix: its minimum, then the channel mean
  EXPECT_FLOAT_EQ(60 - 5 - 40, mix.TotalEnergy);
  EXPECT_FLOAT_EQ(2.0f, mix.SumLoud);
  // PZMs: minimum only (no NormSpecialFeatPzm); mean (30 + 30) / 2 = 30
  EXPECT_FLOAT_EQ(30.0f, p0.TotalEnergy);
  EXPECT_FLOAT_EQ(2.0f, p1.SumLoud);
  EXPECT_FLOAT_EQ(-10.0f - 30.0f, c0.Further[1]);
  EXPECT_FLOAT_EQ(10.0f - 30.0f, c1.Further[1]);
}

TEST(framedump_Norm, SwitchesMoveThePzmValueAndKeepRawValues) {
  std::vector<sDumpSignalStats> st(3);
  for (auto& x : st) {
    x.energymin = 5;
    x.sumloudmax = 2;
    x.modloudmax = 2;
  }
  sPreFeature c0 = Rec(40, 6, 8, 12), mix = Rec(60, 16, 3), p0 = Rec(31, 32, 8);
  sPreFeature* chans[1] = {&c0};
  sPreFeature* pzms[1] = {&p0};
  sDumpNormSettings s;
  s.NormChan = false;
  s.NormPzm = true;
  s.UseModLoudTimesZCRate = false;
  NormSpecialFeatures(s, chans, 1, &mix, pzms, 1, st);
  EXPECT_FLOAT_EQ(40.0f, c0.TotalEnergy);  // raw
  EXPECT_FLOAT_EQ(6.0f, c0.SumLoud);
  EXPECT_FLOAT_EQ(60.0f, mix.TotalEnergy); // mix normalisation off
  EXPECT_FLOAT_EQ(31 - 5 - 40, p0.TotalEnergy);  // PZM loses the raw channel mean
  EXPECT_FLOAT_EQ(40.0f - (31 - 5 - 40), c0.Further[0]);  // the PZM value replaces value 24
  EXPECT_FLOAT_EQ(0.0f, c0.Further[1]);
}

TEST(framedump_Norm, NoPzmGivesZeroNotNaN) {
  std::vector<sDumpSignalStats> st(2);
  for (auto& x : st) {
    x.energymin = 0;
    x.sumloudmax = 1;
    x.modloudmax = 1;
  }
  sPreFeature c0 = Rec(40, 6, 8, 12), mix = Rec(60, 16, 3);
  sPreFeature* chans[1] = {&c0};
  NormSpecialFeatures(sDumpNormSettings(), chans, 1, &mix, nullptr, 0, st);
  EXPECT_EQ(0.0f, c0.Further[1]);
  EXPECT_FALSE(std::isnan(c0.Further[1]));
}
