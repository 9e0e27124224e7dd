// Gain control: normalisation closed forms, the adaptation gate and rule, the
// parameter file (append, read back, in-place rewrite, write-back on destruction).
#include "gainctrl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "paramfile.h"
#include "testsupport.h"

namespace {

// Index k of each pattern string in AdaptationGateByFlag refers to entry k here, so this order and
// the count of 14 must match those strings and the loop bound of 14.
const ESpeechFlag kAllFlags[] = {INVALID, U, P, PUP, OUP, SUP, PUO, OUO, SUO, O, PUS, OUS, SUS, S};

std::string maxEntry(const std::vector<float>& v) { return vadtest::vecEntry("GainCtrl.ShortTimeMax", v); }

// Every key present; settings given first win the lookup.
std::string config(const std::string& settings, const std::vector<float>& max = {80, 100, 20, 5}) {
  // The write-back test compares the whole file text with config("", learned), so the order of
  // these lines is also the expected layout of a rewritten file.
  return settings +
         "GainCtrl.TauRise = 0.05\n"
         "GainCtrl.TauFall = 2.0\n"
         "GainCtrl.UpdateUse = S\n"
         "GainCtrl.UpdateMax = Yes\n"
         "GainCtrl.UpdateWrite = No\n"
         "GainCtrl.EnergyDelta = 40\n" +
         maxEntry(max);
}

// Starts from a value-initialised record, so every field other than the four that gain control
// normalises is zero.
sPreFeature frame(float e, float zc, float sl, float ml) {
  sPreFeature p = sPreFeature();
  p.TotalEnergy = e;
  p.ZCRate = zc;
  p.SumLoud = sl;
  p.ModLoud = ml;
  return p;
}

class GainCtrlTest : public vadtest::ParamFileTest {};

TEST_F(GainCtrlTest, SettingsAndSmoothingFactors) {
  FILE* f = open(config(""));
  std::string err;
  err = vadtest::captureStderr([&] {
    CGainControl g(f, 0.01);
    // Each factor is B = exp(-dt / tau) and A = 1 - B: with dt 0.01, TauRise 0.05 gives exp(-0.2)
    // and TauFall 2.0 gives exp(-0.005).
    EXPECT_EQ(g.getBRise(), float(std::exp(-0.2)));  // e^(-0.01 / 0.05) = 0.8187...
    EXPECT_EQ(g.getBFall(), float(std::exp(-0.005)));
    EXPECT_EQ(g.getARise(), 1.0f - g.getBRise());
    EXPECT_EQ(g.getAFall(), 1.0f - g.getBFall());
    EXPECT_EQ(g.getUpdateUse(), S);
    // UpdateMax = Yes is read as flag 1.
    EXPECT_EQ(g.getUpdateFlag(), 1);
    EXPECT_EQ(g.getEnergyDelta(), 40.0f);
    EXPECT_EQ(std::vector<float>(g.getMax(), g.getMax() + 4), (std::vector<float>{80, 100, 20, 5}));
  });
  EXPECT_EQ(err, "");

  // An empty file: every default (each missing key reported).
  FILE* e = open("");
  err = vadtest::captureStderr([&] {
    CGainControl g(e, 0.01);
    // With no keys the rise factor is exp(-0.01), so the default rise time constant equals 1 at dt
    // 0.01; the update flag is 0 and all four maxima are 0.
    EXPECT_EQ(g.getBRise(), float(std::exp(-0.01)));
    EXPECT_EQ(g.getUpdateUse(), S);
    EXPECT_EQ(g.getUpdateFlag(), 0);
    EXPECT_EQ(g.getUpdateWrite(), 0);
    EXPECT_EQ(g.getEnergyDelta(), 40.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.getMax()[i], 0.0f);
  });
  // Only the report for the maxima key is checked; the other missing keys may report as well.
  EXPECT_NE(err.find("GainCtrl.ShortTimeMax"), std::string::npos);

  // The flag lists of the generations: the default is S in each, read by name.
  const struct {
    const SFlagList* gen;
    const char* settings;
    ESpeechFlag want;
  } gens[] = {{&kFlags2001, "", S},           {&kFlags1996, "", S},
              {&kFlags1996, "GainCtrl.UpdateUse = PUS\n", PUS},
              {&kFlags2001, "GainCtrl.UpdateUse = O\n", O},
              {&kFlagsCurrent, "GainCtrl.UpdateUse = INVALID\n", INVALID}};
  for (const auto& c : gens) {
    FILE* g = open(config(c.settings));
    CGainControl gc(g, 0.01, *c.gen);
    EXPECT_EQ(gc.getUpdateUse(), c.want) << c.settings;
  }
}

TEST_F(GainCtrlTest, NormalisationClosedForms) {
  FILE* f = open(config("GainCtrl.UpdateMax = No\n"));
  CGainControl g(f, 0.01);
  sNormFeature out;
  sPreFeature p = frame(60, 50, 10, 1);
  g.norm(&p, &out, S);
  // Energy is (e - max) / EnergyDelta + 1 = (60 - 80) / 40 + 1 = 0.5; each other feature is its
  // value over its maximum: 50/100, 10/20, 1/5. UpdateMax = No keeps the maxima fixed for the
  // later frames.
  EXPECT_EQ(out.TotalEnergy, 0.5f);
  EXPECT_EQ(out.ZCRate, 0.5f);
  EXPECT_EQ(out.SumLoud, 0.5f);
  EXPECT_EQ(out.ModLoud, 0.2f);
  // 50 dB below the maximum is below the 40 dB range: 0, not -0.25.
  p = frame(30, 0, 0, 0);
  g.norm(&p, &out, S);
  // (30 - 80) / 40 + 1 = -0.25 is floored to 0.
  EXPECT_EQ(out.TotalEnergy, 0.0f);
  // Above the maximum the value exceeds 1.
  p = frame(100, 200, 40, 10);
  g.norm(&p, &out, S);
  // (100 - 80) / 40 + 1 = 1.5 and 200 / 100 = 2: there is no upper clamp.
  EXPECT_EQ(out.TotalEnergy, 1.5f);
  EXPECT_EQ(out.ZCRate, 2.0f);
}

TEST_F(GainCtrlTest, ZeroMaximaAndZeroRangeGiveNoInfinities) {
  FILE* f = open(config("GainCtrl.UpdateMax = No\nGainCtrl.EnergyDelta = 0\n", {70, 0, 0, 0}));
  CGainControl g(f, 0.01);
  sNormFeature out;
  const struct {
    float e, want;
  } cases[] = {{70, 1}, {90, 1}, {69.5f, 0}};
  for (const auto& c : cases) {
    sPreFeature p = frame(c.e, 30, 2, 1);
    g.norm(&p, &out, S);
    EXPECT_EQ(out.TotalEnergy, c.want) << c.e;
    EXPECT_EQ(out.ZCRate, 0.0f);
    EXPECT_EQ(out.SumLoud, 0.0f);
    EXPECT_EQ(out.ModLoud, 0.0f);
  }
}

TEST_F(GainCtrlTest, AdaptationGateByFlag) {
  // Flags in list order: INVALID U P PUP OUP SUP PUO OUO SUO O PUS OUS SUS S.
  const struct {
    const char* settings;
    const char* want;  // 'x' the maxima move
  } cases[] = {
      {"", "-------------x"},
      {"GainCtrl.UpdateUse = PUS\n", "----------xxxx"},
      {"GainCtrl.UpdateUse = O\n", "---------xxxxx"},
      {"GainCtrl.UpdateUse = INVALID\n", "xxxxxxxxxxxxxx"},
      {"GainCtrl.UpdateMax = No\nGainCtrl.UpdateUse = INVALID\n", "--------------"},
  };
  // The patterns match a gate that opens for each flag at or after UpdateUse in list order.
  // INVALID, the first flag, opens it for all 14 flags. UpdateMax = No keeps it shut whatever
  // UpdateUse says.
  for (const auto& c : cases) {
    FILE* f = open(config(c.settings));
    for (size_t k = 0; k < 14; ++k) {
      // Each flag gets a new gain control built from the same stream, so each one starts from the
      // file's maximum of 80. Energy 90 is above 80, so when the gate is open the rise rule moves
      // the maximum.
      CGainControl g(f, 0.01);
      sNormFeature out;
      sPreFeature p = frame(90, 120, 30, 8);
      g.norm(&p, &out, kAllFlags[k]);
      const bool moved = g.getMax()[0] != 80.0f;
      EXPECT_EQ(moved, c.want[k] == 'x') << c.settings << speechFlagName(kAllFlags[k]);
    }
  }
}

TEST_F(GainCtrlTest, AdaptationRuleAndOrder) {
  FILE* f = open(config(""));
  CGainControl g(f, 0.01);
  // An oracle in the test: maxima in float, the values from the maxima before
  // each frame's own step.
  float m[4] = {80, 100, 20, 5};
  const float br = float(std::exp(-0.2)), bf = float(std::exp(-0.005));
  const float ar = 1.0f - br, af = 1.0f - bf;
  const sPreFeature frames[] = {frame(90, 50, 30, 1), frame(85, 150, 10, 9), frame(20, 0, 0, 0),
                                frame(95, 101, 20, 5)};
  // First frame, traced: energy gives (90 - 80) / 40 + 1 = 1.25, computed from the old maximum.
  // Only then does m0 rise to br*80 + ar*90. The third frame's energy of 20 lies far below m0, so
  // its value floors at 0 and every maximum takes the fall rule.
  for (const sPreFeature& p : frames) {
    sNormFeature out;
    const float want0 = std::fmax((p.TotalEnergy - m[0]) / 40.0f + 1.0f, 0.0f);
    const float want1 = p.ZCRate / m[1];
    g.norm(&p, &out, S);
    EXPECT_EQ(out.TotalEnergy, want0);
    EXPECT_EQ(out.ZCRate, want1);
    const float x[4] = {p.TotalEnergy, p.ZCRate, p.SumLoud, p.ModLoud};
    for (int i = 0; i < 4; ++i) m[i] = x[i] > m[i] ? br * m[i] + ar * x[i] : bf * m[i] + af * x[i];
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.getMax()[i], m[i]) << i;
  }
  // A value equal to its maximum takes the fall rule (and stays).
  EXPECT_EQ(g.getMax()[3], m[3]);
}

TEST_F(GainCtrlTest, AppendedSettingsReadBack) {
  FILE* in = open(config("GainCtrl.UpdateUse = PUS\n", {81.5f, 99.0f, 20.25f, 4.0f}));
  CGainControl g(in, 0.01);
  FILE* out = open("", "out");
  // Together the two appends give the output below: the three switches, the three numbers, then
  // the maxima line.
  EXPECT_EQ(g.appendFixPar(out), 0);
  EXPECT_EQ(g.appendUpdPar(out), 0);
  std::fflush(out);
  char tail[256];
  // Reproduces the number format of the written file: left-aligned, 16 wide, exponent form with
  // six digits, then a space.
  std::snprintf(tail, sizeof tail,
                "GainCtrl.EnergyDelta = %-16.6e \nGainCtrl.TauRise = %-16.6e \nGainCtrl.TauFall = %-16.6e \n",
                40.0f, 0.05f, 2.0f);
  EXPECT_EQ(contents("out"), std::string("GainCtrl.UpdateMax = Yes\nGainCtrl.UpdateWrite = No\n"
                                         "GainCtrl.UpdateUse = PUS\n") +
                                 tail + maxEntry({81.5f, 99.0f, 20.25f, 4.0f}));
  // Reading the written stream back gives the same tau values, so the smoothing factors come out
  // equal, and the same flag and maxima.
  CGainControl back(out, 0.01);
  EXPECT_EQ(back.getUpdateUse(), PUS);
  EXPECT_EQ(back.getBRise(), g.getBRise());
  EXPECT_EQ(back.getBFall(), g.getBFall());
  EXPECT_EQ(std::vector<float>(back.getMax(), back.getMax() + 4),
            (std::vector<float>{81.5f, 99.0f, 20.25f, 4.0f}));

  // A stream that cannot be written: -1.
  std::string path = Dir.file("ro");
  vadtest::writeFile(path, "");
  FILE* ro = std::fopen(path.c_str(), "r");
  ASSERT_NE(ro, nullptr);
  Files.push_back(ro);
  // A stream opened only for reading makes each of the three writers return -1. Their error output
  // is captured so that it does not show.
  vadtest::captureStderr([&] {
    EXPECT_EQ(g.appendFixPar(ro), -1);
    EXPECT_EQ(g.appendUpdPar(ro), -1);
    EXPECT_EQ(g.writePar(ro), -1);
  });
}

TEST_F(GainCtrlTest, WriteBackRewritesOnlyTheMaxima) {
  const std::string head = "GainCtrl.UpdateWrite = Yes\n";
  const std::string tail = "LineNorm.Other = 3\n";
  // The head sets UpdateWrite = Yes ahead of config's "No", so it wins the lookup. This gain
  // control writes its maxima back when destroyed at the end of the block.
  FILE* f = open(head + config("") + tail, "cfg");
  std::vector<float> learned;
  {
    CGainControl g(f, 0.01);
    sNormFeature out;
    for (int k = 0; k < 5; ++k) {
      // Energies 90 to 94 all lie above 80, so the first maximum keeps rising.
      sPreFeature p = frame(90.0f + float(k), 120, 30, 8);
      g.norm(&p, &out, S);
    }
    learned.assign(g.getMax(), g.getMax() + 4);
    ASSERT_NE(learned[0], 80.0f);
  }
  std::fflush(f);
  // Every other byte stays; the next run starts from the learned maxima.
  EXPECT_EQ(contents("cfg"), head + config("", learned) + tail);

  // Write-back off: the file is left alone.
  FILE* g2 = open(config(""), "cfg2");
  const std::string original = contents("cfg2");
  {
    CGainControl g(g2, 0.01);
    sNormFeature out;
    sPreFeature p = frame(99, 120, 30, 8);
    g.norm(&p, &out, S);
    ASSERT_NE(g.getMax()[0], 80.0f);
  }
  std::fflush(g2);
  EXPECT_EQ(contents("cfg2"), original);
}

}  // namespace
