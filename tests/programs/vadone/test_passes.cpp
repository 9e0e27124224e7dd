// vadone's detection-pass helpers: decisions with back-fill, the end fill, the
// relative energies and the record normalisation.
#include "one_passes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gen2001.h"
#include "one_fixture.h"
#include "vocsel.h"

namespace {

using onetest::flagColumn;
using onetest::makeRun;

// Feeds the decisions of one column frame by frame, then the end fill.
std::vector<ESpeechFlag> decideColumn(const std::vector<ESpeechFlag>& d) {
  const int F = int(d.size());
  sVadOneRun run = makeRun(1, F);
  ESpeechFlag last = P;
  for (int f = 0; f < F; ++f) SetDecision(run.SpeechFlag, 0, f, d[size_t(f)], last);
  EndFill(run.SpeechFlag, 0, F);
  return flagColumn(run, 0);
}

TEST(VadOneDecisions, UndecidedRunsTakeTheNextDecisionAndTrailingOnesPause) {
  struct Case {
    std::vector<ESpeechFlag> in, out;
  } cases[] = {
      {{U, U, U, S}, {S, S, S, S}},
      {{P, U, U}, {P, P, P}},
      {{S, U, U}, {S, P, P}},  // the end fill pauses whatever came before
      {{S, U, P, U, S}, {S, P, P, S, S}},
      {{U, U}, {P, P}},
      {{S, S, U, U, S, P}, {S, S, S, S, S, P}},
  };
  for (const Case& c : cases) EXPECT_EQ(decideColumn(c.in), c.out);
}

TEST(VadOneDecisions, BackFillStaysInItsColumnAndRemembersTheLastDecision) {
  sVadOneRun run = makeRun(2, 3);
  ESpeechFlag last0 = P, last1 = P;
  SetDecision(run.SpeechFlag, 0, 0, U, last0);
  SetDecision(run.SpeechFlag, 1, 0, U, last1);
  SetDecision(run.SpeechFlag, 0, 1, S, last0);
  EXPECT_EQ(run.SpeechFlag(0, 0), S);
  EXPECT_EQ(run.SpeechFlag(0, 1), U);
  EXPECT_EQ(run.SpeechFlag(0, 2), P);  // the mix column is untouched
  EXPECT_EQ(last0, S);
  EXPECT_EQ(last1, P);
  EndFill(run.SpeechFlag, 0, 0);  // no frames: nothing happens
  EXPECT_EQ(run.SpeechFlag(0, 1), U);
}

TEST(VadOneEnergies, ChannelsLoseTheirMeanAndTheMixTheMeanOfAll) {
  // Two channels of equal energy E and a mix M: channels 0, mix M - (2E + M)/3.
  const float E = 12.0f, M = 30.0f;
  float chan[2] = {E, E};
  float mix = M, meanAll = 0.0f, meanChan = 0.0f;
  MakeEnergiesRelative(chan, 2, mix, meanAll, meanChan);
  EXPECT_FLOAT_EQ(chan[0], 0.0f);
  EXPECT_FLOAT_EQ(chan[1], 0.0f);
  EXPECT_FLOAT_EQ(meanChan, E);
  EXPECT_FLOAT_EQ(meanAll, (2 * E + M) / 3);
  EXPECT_FLOAT_EQ(mix, M - (2 * E + M) / 3);

  float three[3] = {1.0f, 2.0f, 6.0f};
  float mix3 = 11.0f;
  MakeEnergiesRelative(three, 3, mix3, meanAll, meanChan);
  EXPECT_FLOAT_EQ(meanChan, 3.0f);
  EXPECT_FLOAT_EQ(meanAll, 5.0f);
  EXPECT_FLOAT_EQ(three[0], -2.0f);
  EXPECT_FLOAT_EQ(three[2], 3.0f);
  EXPECT_FLOAT_EQ(mix3, 6.0f);
}

TEST(VadOneEnergies, RecordsAreNormalisedWithTheirOwnSignalsStatistics) {
  sVadOneRun run = makeRun(1, 0);
  run.energymin = {10.0f, 20.0f};
  run.sumloudmax = {2.0f, 4.0f};
  run.modloudmax = {-0.5f, 8.0f};  // ModLoud is not floored: its maximum may be negative
  run.zcratemax = {100.0f, 50.0f};
  gen2001::sPreFeature rec{};
  rec.TotalEnergy = 35.0f;
  rec.SumLoud = 3.0f;
  rec.ModLoud = -1.0f;
  rec.ZCRate = 25.0f;
  rec.Spec[0] = 0.25f;
  gen2001::sPreFeature mix = rec;
  NormaliseRecord(rec, run, 0);
  EXPECT_FLOAT_EQ(rec.TotalEnergy, 25.0f);
  EXPECT_FLOAT_EQ(rec.SumLoud, 1.5f);
  EXPECT_FLOAT_EQ(rec.ModLoud, 2.0f);
  EXPECT_FLOAT_EQ(rec.ZCRate, 0.25f);
  EXPECT_FLOAT_EQ(rec.Spec[0], 0.25f);
  NormaliseRecord(mix, run, 1);
  EXPECT_FLOAT_EQ(mix.TotalEnergy, 15.0f);
  EXPECT_FLOAT_EQ(mix.SumLoud, 0.75f);
  EXPECT_FLOAT_EQ(mix.ModLoud, -0.125f);
  EXPECT_FLOAT_EQ(mix.ZCRate, 0.5f);
}

// Digital silence: no zero crossings and, with it, maxima of 0. The values stay
// finite instead of turning into 0/0.
TEST(VadOneEnergies, AMaximumOfZeroLeavesItsValue) {
  sVadOneRun run = makeRun(1, 0);
  run.energymin = {0.0f, 0.0f};
  run.sumloudmax = {0.0f, 2.0f};
  run.modloudmax = {0.0f, 0.0f};
  run.zcratemax = {0.0f, 10.0f};
  gen2001::sPreFeature rec{};
  rec.ModLoud = -0.5f;
  gen2001::sPreFeature mix = rec;
  mix.ZCRate = 5.0f;
  mix.SumLoud = 1.0f;
  NormaliseRecord(rec, run, 0);
  NormaliseRecord(mix, run, 1);
  const float* v = reinterpret_cast<const float*>(&rec);
  for (unsigned i = 0; i < gen2001::kVadDetFeatureLen; ++i) EXPECT_TRUE(std::isfinite(v[i])) << i;
  EXPECT_EQ(rec.ZCRate, 0.0f);
  EXPECT_EQ(rec.SumLoud, 0.0f);
  EXPECT_EQ(rec.ModLoud, -0.5f);
  EXPECT_EQ(mix.ModLoud, -0.5f);
  EXPECT_FLOAT_EQ(mix.ZCRate, 0.5f);  // maxima that are not 0 divide as before
  EXPECT_FLOAT_EQ(mix.SumLoud, 0.5f);
}

TEST(VadOneStatistics, MinimumAndMaximaUseStrictComparisons) {
  sSignalStats st;
  gen2001::sPreFeature a{}, b{};
  a.TotalEnergy = 5.0f;
  a.SumLoud = 1.0f;
  a.ModLoud = -2.0f;
  a.ZCRate = 7.0f;
  b.TotalEnergy = 9.0f;
  b.SumLoud = 3.0f;
  b.ModLoud = -3.0f;
  b.ZCRate = 7.0f;
  st.add(a);
  st.add(b);
  EXPECT_EQ(st.energymin, 5.0f);
  EXPECT_EQ(st.sumloudmax, 3.0f);
  EXPECT_EQ(st.modloudmax, -2.0f);
  EXPECT_EQ(st.zcratemax, 7.0f);
  sSignalStats none;
  EXPECT_EQ(none.energymin, 1e30f);
  EXPECT_EQ(none.modloudmax, -1e30f);
}

}  // namespace
