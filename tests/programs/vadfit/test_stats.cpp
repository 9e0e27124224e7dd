#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "../common/prog_fixture.h"
#include "dump_stats.h"
#include "fit_setup.h"
#include "fit_stats.h"

using progtest::FakeSignal;
using progtest::Rec;

namespace {

// Values high everywhere; lows planted where the minima window must or must
// not see them.
std::vector<sPreFeature> Signal(long n) {
  std::vector<sPreFeature> v;
  for (long f = 0; f < n; f++)
    v.push_back(Rec(60.0f + float(f % 3), 5.0f + float(f % 11), 3.0f + float(f % 13), 40.0f + float(f % 5)));
  return v;
}

}  // namespace

TEST(vadfit_Stats, MinimaComeOnlyFromFrames6001To35999) {
  std::vector<sPreFeature> v = Signal(40000);
  // just outside the window: ignored
  v[6000] = Rec(-9, -9, -9, -9);
  v[36000] = Rec(-9, -9, -9, -9);
  // inside, at both of its ends
  v[6001].TotalEnergy = 12.0f;
  v[35999].SumLoud = 0.25f;
  v[20000].ModLoud = 0.5f;
  v[6001].ZCRate = 3.0f;
  FakeSignal chan{v}, mix{Signal(40000)};
  std::vector<FitRecordSource> src{std::ref(chan), std::ref(mix)};
  std::vector<sFitSignalStats> st;
  long used = 0;
  long last = GetFitMinMax(0.0f, 1, 0, src, st, used);
  EXPECT_FLOAT_EQ(12.0f, st[0].energymin);
  EXPECT_FLOAT_EQ(0.25f, st[0].sumloudmin);
  EXPECT_FLOAT_EQ(0.5f, st[0].modloudmin);
  EXPECT_FLOAT_EQ(3.0f, st[0].zcratemin);
  EXPECT_FLOAT_EQ(15.0f, st[0].sumloudmax);  // maxima over every frame
  EXPECT_FLOAT_EQ(15.0f, st[0].modloudmax);
  EXPECT_FLOAT_EQ(60.0f, st[1].energymin);
  EXPECT_EQ(40000, used);
  EXPECT_EQ(40000, last);
}

TEST(vadfit_Stats, ShortSignalKeepsTheStartValues) {
  FakeSignal chan{Signal(6001)}, mix{Signal(6001)};
  std::vector<FitRecordSource> src{std::ref(chan), std::ref(mix)};
  std::vector<sFitSignalStats> st;
  long used = 0;
  GetFitMinMax(0.0f, 1, 0, src, st, used);
  EXPECT_FLOAT_EQ(1e30f, st[0].energymin);  // frames 0 .. 6000: none inside the window
  EXPECT_FLOAT_EQ(1e30f, st[0].zcratemin);
  FakeSignal chan2{Signal(6002)}, mix2{Signal(6002)};
  std::vector<FitRecordSource> src2{std::ref(chan2), std::ref(mix2)};
  GetFitMinMax(0.0f, 1, 0, src2, st, used);
  EXPECT_FLOAT_EQ(Signal(6002)[6001].TotalEnergy, st[0].energymin);
}

TEST(vadfit_Stats, ReadLimitsOfMixAndPzms) {
  // channels 300 and 500 frames: usedframes 300; mix of 200: m = 200; PZMs read
  // at most 200; the last PZM read (PZM 1) decides the returned count
  FakeSignal c0{Signal(500)}, c1{Signal(300)}, mix{Signal(200)}, p0{Signal(1000)}, p1{Signal(150)};
  std::vector<FitRecordSource> src{std::ref(c0), std::ref(c1), std::ref(mix), std::ref(p0), std::ref(p1)};
  std::vector<sFitSignalStats> st;
  long used = 0;
  long last = GetFitMinMax(0.0f, 2, 2, src, st, used);
  EXPECT_EQ(300, used);
  EXPECT_EQ(200, mix.delivered());
  EXPECT_EQ(200, p0.delivered());
  EXPECT_EQ(150, p1.delivered());
  EXPECT_EQ(150, last);
  ASSERT_EQ(5u, st.size());
}

TEST(vadfit_Stats, PercentileCountsFromTheBottom) {
  std::vector<float> v = progtest::ShuffledRange(10000);
  float out = 0;
  // perc 1.0, 10000 frames: idx 100, 9900 steps from the smallest: the 100th largest
  ASSERT_TRUE(PercentileFromBottom(v, 10000, 1.0f, &out));
  EXPECT_FLOAT_EQ(9900.0f, out);
  // idx 0 with a list exactly usedframes long: one past the end, clamped to the largest
  std::vector<float> w{4, 2, 9, 1};
  ASSERT_TRUE(PercentileFromBottom(w, 4, 1.0f, &out));
  EXPECT_FLOAT_EQ(9.0f, out);
  // a count that is not positive stays at the smallest
  ASSERT_TRUE(PercentileFromBottom(w, 4, 200.0f, &out));
  EXPECT_FLOAT_EQ(1.0f, out);
  std::vector<float> none;
  EXPECT_FALSE(PercentileFromBottom(none, 4, 1.0f, &out));
}

TEST(vadfit_Stats, PercentileInThePass) {
  std::vector<sPreFeature> a;
  for (int f = 0; f < 1000; f++) a.push_back(Rec(1, float(f), float(3 * f), 1));
  FakeSignal c0{a}, mix{a};
  std::vector<FitRecordSource> src{std::ref(c0), std::ref(mix)};
  std::vector<sFitSignalStats> st;
  long used = 0;
  GetFitMinMax(10.0f, 1, 0, src, st, used);
  // idx 100: 900 steps from the smallest
  EXPECT_FLOAT_EQ(900.0f, st[0].sumloudmax);
  EXPECT_FLOAT_EQ(2700.0f, st[0].modloudmax);
  EXPECT_FLOAT_EQ(999.0f, st[1].sumloudmax);  // the mix keeps its plain maximum
}

TEST(vadfit_Norm, FrameInvariants) {
  std::vector<sFitSignalStats> st(5);
  // two channels, the mix, two PZMs
  for (int k = 0; k < 5; k++) {
    st[size_t(k)].energymin = float(10 * k);
    st[size_t(k)].zcratemin = 2;
    st[size_t(k)].modloudmin = 1;
    st[size_t(k)].modloudmax = 5;
    st[size_t(k)].sumloudmin = 0.5f;
    st[size_t(k)].sumloudmax = 4;
  }
  sPreFeature c0 = Rec(50, 8, 3, 12), c1 = Rec(70, 2, 5, 7), mix = Rec(65, 4, 2, 1), p0 = Rec(44, 4, 4, 1),
              p1 = Rec(52, 4, 4, 1);
  sPreFeature raw0 = c0;
  sPreFeature* chans[2] = {&c0, &c1};
  sPreFeature* pzms[2] = {&p0, &p1};
  sFitNormSettings s;
  s.NormMix = true;
  FitNormFrame(s, chans, 2, &mix, pzms, 2, st);
  // value 24 from the raw record: (12 - 2) * (3 - 1) / (5 - 1)
  EXPECT_FLOAT_EQ(5.0f, c0.Further[0]);
  // energies lose their minima (50, 60) and the channel mean 55
  EXPECT_FLOAT_EQ(0.0f, c0.TotalEnergy + c1.TotalEnergy);
  EXPECT_FLOAT_EQ(-5.0f, c0.TotalEnergy);
  EXPECT_FLOAT_EQ(raw0.SumLoud / 4, c0.SumLoud);
  EXPECT_FLOAT_EQ(65 - 20 - 55, mix.TotalEnergy);
  // PZMs: 44 - 30 - 55 = -41 and 52 - 40 - 55 = -43, mean -42
  EXPECT_FLOAT_EQ(-41.0f, p0.TotalEnergy);
  EXPECT_FLOAT_EQ(-5.0f - -42.0f, c0.Further[1]);
  EXPECT_FLOAT_EQ(5.0f - -42.0f, c1.Further[1]);
}

TEST(vadfit_Norm, MinimaDivideAndSwitchesOff) {
  std::vector<sFitSignalStats> st(3);
  for (auto& x : st) {
    x.energymin = 10;
    x.zcratemin = 0;
    x.modloudmin = 2;
    x.modloudmax = 6;
    x.sumloudmin = 0.5f;
    x.sumloudmax = 4;
  }
  sPreFeature c0 = Rec(50, 8, 4, 10), mix = Rec(65, 4, 2, 1), p0 = Rec(44, 4, 4, 1);
  sPreFeature* chans[1] = {&c0};
  sPreFeature* pzms[1] = {&p0};
  sFitNormSettings s;
  s.UseMaxToNormLoud = false;
  s.UsePZMEnergy = false;
  FitNormFrame(s, chans, 1, &mix, pzms, 1, st);
  EXPECT_FLOAT_EQ(16.0f, c0.SumLoud);  // 8 / 0.5
  EXPECT_FLOAT_EQ(2.0f, c0.ModLoud);   // 4 / 2
  EXPECT_FLOAT_EQ(0.0f, c0.TotalEnergy);  // one channel: 40 - 40
  EXPECT_FLOAT_EQ(44.0f, p0.TotalEnergy);  // PZM untouched without UsePZMEnergy
  EXPECT_FLOAT_EQ(0.0f, c0.Further[1]);
  EXPECT_FLOAT_EQ(65.0f, mix.TotalEnergy);

  // no PZM with UsePZMEnergy: the value is 0, not 0/0
  s.UsePZMEnergy = true;
  sPreFeature c1 = Rec(50, 8, 4, 10);
  sPreFeature* one[1] = {&c1};
  FitNormFrame(s, one, 1, &mix, nullptr, 0, st);
  EXPECT_EQ(0.0f, c1.Further[1]);
}

TEST(vadfit_Settings, ChannelModelLength) {
  sVadFitSettings s;
  EXPECT_EQ(26u, ChannelModelLength(s));
  s.UsePZMEnergy = false;
  EXPECT_EQ(25u, ChannelModelLength(s));
  s.UseModLoudTimesZCRate = false;
  EXPECT_EQ(24u, ChannelModelLength(s));
  s.UsePZMEnergy = true;
  EXPECT_EQ(25u, ChannelModelLength(s));
}
