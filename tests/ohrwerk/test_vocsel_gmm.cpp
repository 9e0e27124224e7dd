// The speech/silence mixture detector: graph sizes, decisions and the
// undecided limit, adaptation rules, and the model parameter file (append,
// in-place rewrite, write-back on destruction).
#include "vocsel_gmm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fatal_capture.h"
#include "paramfile.h"
#include "seeded_noise.h"
#include "testsupport.h"

namespace {

using vadtest::asStored;
using vadtest::Comp;
using vadtest::mixEntries;
using vadtest::vecEntry;

const ESpeechFlag kAllFlags[] = {INVALID, U, P, PUP, OUP, SUP, PUO, OUO, SUO, O, PUS, OUS, SUS, S};

// Every setting present, so that a detector reads its file without a report.
// Entries in settings come first and therefore win the key lookup.
const char kFixed[] =
    "VadDet.Update.MeansAndVars = No\n"
    "VadDet.Update.ShortTime = No\n"
    "VadDet.Update.Write = No\n"
    "VadDet.Update.Speech.Use = S\n"
    "VadDet.Update.Silent.Use = P\n"
    "VadDet.Speech.Threshold = 0.5\n"
    "VadDet.Silent.Threshold = 0.5\n"
    "VadDet.Speech.MinTime = 0.2\n"
    "VadDet.Silent.MinTime = 0.2\n"
    "VadDet.Speech.UpdateTau = 1.0\n"
    "VadDet.Silent.UpdateTau = 1.0\n";

std::string vectors(const std::vector<Comp>& sp, const std::vector<Comp>& si) {
  return mixEntries("VadDet.Speech.", sp) + mixEntries("VadDet.Silent.", si);
}

std::string model(const std::string& settings, const std::vector<Comp>& sp, const std::vector<Comp>& si) {
  return settings + kFixed + "VadDet.Speech.NrGauss = " + std::to_string(sp.size()) +
         "\nVadDet.Silent.NrGauss = " + std::to_string(si.size()) + "\n" + vectors(sp, si);
}

// One dimension: speech around +5, silence around -5.
const std::vector<Comp> kSp1 = {{{5.0f}, {1.0f}}};
const std::vector<Comp> kSi1 = {{{-5.0f}, {1.0f}}};
const float kSpeech = 5.0f, kSilence = -5.0f;

// Reaches the protected settings.
class Probe : public CSpeechNonSpeech {
 public:
  using CSpeechNonSpeech::CSpeechNonSpeech;
  void setThresholds(float sp, float si) {
    ThresSp.Par = sp;
    ThresSi.Par = si;
  }
};

class VocSelGmmTest : public vadtest::ParamFileTest {};

// ---------------------------------------------------------------- set-up

TEST_F(VocSelGmmTest, GraphSizesAndTheFormWithoutGraph) {
  FILE* f = open(model("", kSp1, kSi1));
  std::string err = vadtest::captureStderr([&] {
    CSpeechNonSpeech d(1, 0.01, f);
    EXPECT_EQ(d.getGraph().TotalStates, 82);
    EXPECT_EQ(d.getGraph().slotOf(d.getGraph().SpMain), 0);
    EXPECT_EQ(d.getGraph().slotOf(d.getGraph().SiMain), 41);
    EXPECT_EQ(d.getNrOfMixSp(), 1);
    EXPECT_EQ(d.getNrOfMixSi(), 1);

    CSpeechNonSpeech built(1, 0.01, f, 1);
    EXPECT_EQ(built.getGraph().TotalStates, 82);

    // No graph: the counts only, and no decision.
    CSpeechNonSpeech bare(1, 0.01, f, 0);
    EXPECT_FALSE(bare.getGraph().isBuilt());
    EXPECT_EQ(bare.getGraph().SpMain, nullptr);
    EXPECT_EQ(bare.getGraph().CountSiToSp, 20);
    EXPECT_EQ(bare.getGraph().CountSpToSi, 20);
    EXPECT_EQ(bare.getGraph().CountSpToSp, 20);
    bare.start();
    EXPECT_EQ(bare.detect(&kSilence), U);
  });
  EXPECT_EQ(err, "");

  // 0.03 s as a float lies below 0.03: 2 frames; 0.05 s gives 5.
  FILE* g = open(model("VadDet.Speech.MinTime = 0.03\nVadDet.Silent.MinTime = 0.05\n", kSp1, kSi1));
  CSpeechNonSpeech d(1, 0.01, g);
  EXPECT_EQ(d.getGraph().CountSiToSp, 2);
  EXPECT_EQ(d.getGraph().CountSpToSi, 5);
  EXPECT_EQ(d.getGraph().TotalStates, 2 + 5 + 2 * 2 + 2);
}

TEST_F(VocSelGmmTest, ComponentCountBelowOneIsFatal) {
  FILE* f = open(model("VadDet.Speech.NrGauss = 0\n", kSp1, kSi1));
  EXPECT_EXIT(CSpeechNonSpeech(1, 0.01, f), ::testing::ExitedWithCode(1),
              ::testing::Eq("FATAL vocsel       250, 'CSpeechNonSpeech' constructor: number of mixtures "
                            "below 1 for: VadDet.Speech.NrGauss\n"));
  FILE* g = open(model("VadDet.Silent.NrGauss = -2\n", kSp1, kSi1));
  EXPECT_EXIT(CSpeechNonSpeech(1, 0.01, g, 0), ::testing::ExitedWithCode(1),
              ::testing::Eq("FATAL vocsel       250, 'CSpeechNonSpeech' constructor: number of mixtures "
                            "below 1 for: VadDet.Silent.NrGauss\n"));
}

TEST_F(VocSelGmmTest, SizesBeyondTheLongestRecordingAreFatal) {
  // 1,080,001 frames of 10 ms are the longest recording: more components, or a
  // minimum duration of more frames, than that is refused before anything is built.
  const struct {
    const char* settings;
    int buildGraph;
    const char* line;
  } cases[] = {
      {"VadDet.Speech.NrGauss = 1080002\n", 1,
       "FATAL vocsel       256, 'CSpeechNonSpeech' constructor: more mixtures than frames of a recording for: "
       "VadDet.Speech.NrGauss\n"},
      {"VadDet.Silent.NrGauss = 2147483647\n", 0,
       "FATAL vocsel       256, 'CSpeechNonSpeech' constructor: more mixtures than frames of a recording for: "
       "VadDet.Silent.NrGauss\n"},
      // 10800.03 s / 0.01 s is more than 1,080,001 frames
      {"VadDet.Speech.MinTime = 10800.03\n", 1,
       "FATAL vocsel       264, 'CSpeechNonSpeech' constructor minimum time longer than a recording\n"},
      {"VadDet.Silent.MinTime = 1e5\n", 1,
       "FATAL vocsel       264, 'CSpeechNonSpeech' constructor minimum time longer than a recording\n"},
  };
  for (const auto& c : cases) {
    FILE* f = open(model(c.settings, kSp1, kSi1));
    b2test::FatalResult r = b2test::runToExit([&] { CSpeechNonSpeech d(1, 0.01, f, c.buildGraph); });
    EXPECT_EQ(r.status, 1) << c.settings;
    EXPECT_EQ(r.err, c.line) << c.settings;
  }
  // The longest duration itself is built: 10800 s is 1,080,000 frames.
  FILE* g = open(model("VadDet.Speech.NrGauss = 3\nVadDet.Silent.MinTime = 0.05\n", kSp1, kSi1));
  std::string err = vadtest::captureStderr([&] { CSpeechNonSpeech d(1, 0.01, g, 0); });
  EXPECT_NE(err.find("VadDet.Speech.2.Mean"), std::string::npos);  // the third component's missing vector
}

// ---------------------------------------------------------------- decisions

TEST_F(VocSelGmmTest, MinimumDurationsAndFirstFrame) {
  FILE* f = open(model("", kSp1, kSi1));
  CSpeechNonSpeech d(1, 0.01, f);
  // After start only P or U: a speech frame first is undecided.
  d.start();
  EXPECT_EQ(d.detect(&kSpeech), U);
  d.start();
  EXPECT_EQ(d.detect(&kSilence), P);
  // Silence, then speech: the path needs nSp = 20 frames in the silence-to-
  // speech chain before the main speech state, so speech frames 1..20 are U.
  for (int i = 2; i <= 30; ++i) ASSERT_EQ(d.detect(&kSilence), P) << i;
  for (int i = 1; i <= 20; ++i) ASSERT_EQ(d.detect(&kSpeech), U) << i;
  EXPECT_EQ(d.detect(&kSpeech), S);
  // A short excursion (fewer than nSi = 20 silence frames) returns to speech
  // without a P; the frames of the excursion are U.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(d.detect(&kSilence), U) << i;
  ESpeechFlag f2 = U;
  for (int i = 0; i < 10 && f2 == U; ++i) f2 = d.detect(&kSpeech);
  EXPECT_EQ(f2, S);
}

TEST_F(VocSelGmmTest, TieBetweenMainStatesIsUndecided) {
  // Equal models give equal class scores. For 20 frames only the silence side
  // is reachable (P); from frame 21 the main speech state ties with the main
  // silence state, slot 0 wins, its weight is exactly 0.5, not above 0.5: U.
  FILE* f = open(model("", kSp1, kSp1));
  CSpeechNonSpeech d(1, 0.01, f);
  d.start();
  for (int i = 1; i <= 20; ++i) ASSERT_EQ(d.detect(&kSpeech), P) << i;
  for (int i = 21; i <= 40; ++i) ASSERT_EQ(d.detect(&kSpeech), U) << i;
  EXPECT_EQ(d.getProbSp(), 0.5);
  EXPECT_EQ(d.getProbSi(), 0.5);
}

TEST_F(VocSelGmmTest, UndecidedLimitRepeatsTheLastDecision) {
  FILE* f = open(model("", kSp1, kSi1));
  Probe d(1, 0.01, f);
  struct Case {
    bool speechFirst;
    ESpeechFlag released;
  } cases[] = {{true, S}, {false, P}};
  for (const Case& c : cases) {
    d.setThresholds(0.5f, 0.5f);
    d.start();
    if (c.speechFirst) {
      for (int i = 0; i < 5; ++i) d.detect(&kSilence);
      ESpeechFlag fl = U;
      for (int i = 0; i < 30 && fl != S; ++i) fl = d.detect(&kSpeech);
      ASSERT_EQ(fl, S);
    }
    // No weight exceeds 1: every following frame is undecided.
    d.setThresholds(1.0f, 1.0f);
    for (int i = 1; i <= 400; ++i) {
      ESpeechFlag want = (i == 191 || i == 382) ? c.released : U;
      ASSERT_EQ(d.detect(&kSpeech), want) << "frame " << i << " of the run";
    }
    EXPECT_EQ(d.getCountThres(), 400 - 382);
    EXPECT_EQ(d.getLastFlag(), c.released);
  }
}

TEST_F(VocSelGmmTest, ClassLikelihoods) {
  FILE* f = open(model("", kSp1, kSi1));
  CSpeechNonSpeech d(1, 0.01, f);
  d.start();
  const float xs[] = {0.0f, 0.3f, -1.0f, 4.0f, 30.0f, -38.0f};
  for (float x : xs) {
    d.detect(&x);
    double a = d.getLogSp(), b = d.getLogSi();
    EXPECT_EQ(d.getProbSp(), std::exp(a) / (std::exp(a) + std::exp(b))) << x;
    EXPECT_EQ(d.getProbSi(), 1.0 - d.getProbSp());
  }
  // Far from both means both exponentials underflow; the ratio stays defined.
  float far = 2000.0f;
  d.detect(&far);
  EXPECT_TRUE(std::isfinite(d.getProbSp()));
  double diff = double(d.getLogSi()) - d.getLogSp();
  EXPECT_DOUBLE_EQ(d.getProbSp(), 1.0 / (1.0 + std::exp(diff)));
}

TEST(VocSelClassWeight, StableWhereThePlainQuotientFails) {
  struct Case {
    double a, b;
  } finite[] = {{0, 0}, {-3, 2}, {700, 700.5}, {-700, -701}, {10, -20}};
  for (const Case& c : finite)
    EXPECT_EQ(vocselClassWeight(c.a, c.b), std::exp(c.a) / (std::exp(c.a) + std::exp(c.b)));
  // Overflow and underflow of finite scores.
  EXPECT_DOUBLE_EQ(vocselClassWeight(800, 801), 1.0 / (1.0 + std::exp(1.0)));
  EXPECT_DOUBLE_EQ(vocselClassWeight(1e6, 1e6 - 2), 1.0 / (1.0 + std::exp(-2.0)));
  EXPECT_DOUBLE_EQ(vocselClassWeight(-1e6, -1e6 - 1), 1.0 / (1.0 + std::exp(-1.0)));
  EXPECT_EQ(vocselClassWeight(3e38, -3e38), 1.0);
  EXPECT_EQ(vocselClassWeight(-3e38, 3e38), 0.0);
  // Non-finite scores keep the plain arithmetic.
  EXPECT_TRUE(std::isnan(vocselClassWeight(INFINITY, INFINITY)));
  EXPECT_TRUE(std::isnan(vocselClassWeight(NAN, 0)));
  EXPECT_EQ(vocselClassWeight(-INFINITY, 0), 0.0);
}

// ---------------------------------------------------------------- adaptation

// Which class adapted to x: 's' speech component 0, 'i' silence component 0, '-' none.
char adapted(const CSpeechNonSpeech& d, float x) {
  bool sp = d.getMixSp(0)->getMean()[0] == x;
  bool si = d.getMixSi(0)->getMean()[0] == x;
  return sp ? (si ? '?' : 's') : (si ? 'i' : '-');
}

TEST_F(VocSelGmmTest, UpdateSelectionByUseSettings) {
  // Flags in list order: INVALID U P PUP OUP SUP PUO OUO SUO O PUS OUS SUS S.
  struct Case {
    const char* settings;
    const char* want;
  } cases[] = {
      {"", "i-i----------s"},  // defaults S and P
      {"VadDet.Update.Speech.Use = PUS\nVadDet.Update.Silent.Use = PUP\n", "i-ii------ssss"},
      {"VadDet.Update.Speech.Use = U\nVadDet.Update.Silent.Use = S\n", "i-ssssssssssss"},
      {"VadDet.Update.Speech.Use = S\nVadDet.Update.Silent.Use = S\n", "i-iiiiiiiiiiis"},
      {"VadDet.Update.Speech.Use = INVALID\n", "s-ssssssssssss"},
      {"VadDet.Update.Speech.Use = O\nVadDet.Update.Silent.Use = U\n", "i--------sssss"},
      {"VadDet.Update.MeansAndVars = No\nVadDet.Update.Speech.Use = U\n", "--------------"},
  };
  const float x = 7.0f;
  for (const Case& c : cases) {
    ASSERT_EQ(std::string(c.want).size(), 14u) << c.settings;
    FILE* f = open(model(std::string(c.settings) + "VadDet.Update.MeansAndVars = Yes\n", kSp1, kSi1));
    for (size_t k = 0; k < 14; ++k) {
      CSpeechNonSpeech d(1, 0.01, f);
      d.update(&x, kAllFlags[k], 0, 0);
      EXPECT_EQ(adapted(d, x), c.want[k]) << c.settings << " flag " << speechFlagName(kAllFlags[k]);
    }
  }
}

TEST_F(VocSelGmmTest, UpdateAdaptsTheBestComponent) {
  // Speech components at 0 and 10; the first maximum wins a tie.
  std::vector<Comp> sp = {{{0.0f}, {1.0f}}, {{10.0f}, {1.0f}}, {{10.0f}, {1.0f}}};
  FILE* f = open(model("VadDet.Update.MeansAndVars = Yes\n", sp, kSi1));
  struct Case {
    float x;
    int best;
  } cases[] = {{9.0f, 1}, {1.0f, 0}, {5.0f, 0}};
  for (const Case& c : cases) {
    CSpeechNonSpeech d(1, 0.01, f);
    float logSpBefore = d.getLogSp();
    d.update(&c.x, S);
    EXPECT_EQ(d.getArgMaxSp(), c.best) << c.x;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(d.getMixSp(i)->getMean()[0] == c.x, i == c.best) << c.x << " component " << i;
    EXPECT_EQ(d.getLogSp(), logSpBefore);  // scores are not stored by update
  }
}

TEST_F(VocSelGmmTest, UpdateOneMix) {
  std::vector<Comp> sp2 = {{{0.0f}, {1.0f}}, {{0.0f}, {1.0f}}};
  std::vector<Comp> si3 = {{{0.0f}, {1.0f}}, {{0.0f}, {1.0f}}, {{0.0f}, {1.0f}}};
  struct Case {
    const char* settings;
    ESpeechFlag flag;
    int mix, ret;
    const char* want;  // adapted components: speech 0 1, silence 0 1 2
  } cases[] = {
      {"", S, 0, 1, "s0"},  {"", S, 1, 1, "s1"},  {"", S, 2, 1, ""}, {"", S, -1, 1, ""},
      {"", P, 0, 1, "i0"},  {"", P, 2, 1, "i2"},  {"", P, 3, 1, ""}, {"", U, 0, 0, ""},
      {"", PUS, 0, 1, ""},  {"", INVALID, 1, 1, "i1"},
      // A speech index too large falls through to the silence test.
      {"VadDet.Update.Silent.Use = S\n", S, 2, 1, "i2"},
      {"VadDet.Update.Silent.Use = S\n", S, 1, 1, "s1"},
      {"VadDet.Update.MeansAndVars = No\n", S, 0, 0, ""},
  };
  const float x = 3.0f;
  for (const Case& c : cases) {
    FILE* f = open(model(std::string(c.settings) + "VadDet.Update.MeansAndVars = Yes\n", sp2, si3));
    CSpeechNonSpeech d(1, 0.01, f);
    EXPECT_EQ(d.updateOneMix(&x, c.flag, c.mix), c.ret) << speechFlagName(c.flag) << " " << c.mix;
    std::string got;
    for (int i = 0; i < 2; ++i)
      if (d.getMixSp(i)->getMean()[0] == x) got.append(1, 's').append(std::to_string(i));
    for (int i = 0; i < 3; ++i)
      if (d.getMixSi(i)->getMean()[0] == x) got.append(1, 'i').append(std::to_string(i));
    EXPECT_EQ(got, c.want) << c.settings << speechFlagName(c.flag) << " " << c.mix;
  }
}

// A fixed frame sequence: silence, speech, a short excursion, speech.
std::vector<float> frameSequence() {
  std::vector<float> xs;
  vadtest::SeededNoise rng(12345, vadtest::kLcgAnsiC);
  auto noise = [&] { return float(rng.bits(16) % 1000) / 1000.0f - 0.5f; };
  for (int i = 0; i < 40; ++i) xs.push_back(kSilence + noise());
  for (int i = 0; i < 50; ++i) xs.push_back(kSpeech + noise());
  for (int i = 0; i < 8; ++i) xs.push_back(kSilence + noise());
  for (int i = 0; i < 40; ++i) xs.push_back(kSpeech + noise());
  return xs;
}

TEST_F(VocSelGmmTest, DetectAndUpdate) {
  const std::vector<float> xs = frameSequence();
  // Off: exactly detect, nothing adapts.
  {
    FILE* f = open(model("", kSp1, kSi1));
    CSpeechNonSpeech a(1, 0.01, f), b(1, 0.01, f);
    a.start();
    b.start();
    for (size_t i = 0; i < xs.size(); ++i) ASSERT_EQ(a.detectandupdate(&xs[i]), b.detect(&xs[i])) << i;
    EXPECT_EQ(a.getMixSp(0)->getMean()[0], kSpeech);
    EXPECT_EQ(a.getMixSi(0)->getMean()[0], kSilence);
    EXPECT_EQ(a.getMixSi(0)->getVar()[0], 1.0f);
  }
  // On: the same as detect followed by update on every decided frame (no run
  // here is long enough for the undecided limit).
  {
    FILE* f = open(model("VadDet.Update.MeansAndVars = Yes\nVadDet.Update.ShortTime = Yes\n", kSp1, kSi1));
    CSpeechNonSpeech a(1, 0.01, f), b(1, 0.01, f);
    a.start();
    b.start();
    int decided = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
      ESpeechFlag fb = b.detect(&xs[i]);
      if (fb == S || fb == P) {
        b.update(&xs[i], fb);
        ++decided;
      }
      ASSERT_EQ(a.detectandupdate(&xs[i]), fb) << i;
    }
    EXPECT_GT(decided, 50);
    EXPECT_NE(a.getMixSp(0)->getMean()[0], kSpeech);
    EXPECT_EQ(a.getMixSp(0)->getMean()[0], b.getMixSp(0)->getMean()[0]);
    EXPECT_EQ(a.getMixSp(0)->getVar()[0], b.getMixSp(0)->getVar()[0]);
    EXPECT_EQ(a.getMixSi(0)->getMean()[0], b.getMixSi(0)->getMean()[0]);
    EXPECT_EQ(a.getMixSi(0)->getVar()[0], b.getMixSi(0)->getVar()[0]);
  }
  // A frame released by the undecided limit is not adapted.
  {
    FILE* f = open(model("VadDet.Update.MeansAndVars = Yes\n", kSp1, kSi1));
    Probe d(1, 0.01, f);
    d.setThresholds(1.0f, 1.0f);
    d.start();
    for (int i = 1; i <= 191; ++i) ASSERT_EQ(d.detectandupdate(&kSilence), i == 191 ? P : U) << i;
    EXPECT_EQ(d.getMixSi(0)->getVar()[0], 1.0f);
    EXPECT_EQ(d.getMixSp(0)->getVar()[0], 1.0f);
  }
}

// ---------------------------------------------------------------- model files

const std::vector<Comp> kSp3 = {{{1.5f, -2.0f, 0.25f}, {1.0f, 2.0f, 0.5f}},
                                {{-1.0f, 3.0f, 1e-3f}, {4.0f, 1e4f, 3.0f}}};
const std::vector<Comp> kSi3 = {{{0.0f, 0.0f, -7.5f}, {0.125f, 8.0f, 1.0f}}};
const char kSettings3[] =
    "VadDet.Update.MeansAndVars = Yes\n"
    "VadDet.Update.ShortTime = Yes\n"
    "VadDet.Update.Speech.Use = PUS\n"
    "VadDet.Update.Silent.Use = PUP\n"
    "VadDet.Speech.Threshold = 0.6\n"
    "VadDet.Silent.Threshold = 0.4\n"
    "VadDet.Speech.MinTime = 0.3\n"
    "VadDet.Silent.MinTime = 0.1\n"
    "VadDet.Speech.UpdateTau = 0.5\n"
    "VadDet.Silent.UpdateTau = 2.0\n";

// The keys of a file, in order (the first token of every line that begins with "VadDet.").
std::vector<std::string> keysOf(const std::string& text) {
  std::vector<std::string> keys;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (line.rfind("VadDet.", 0) == 0) keys.push_back(line.substr(0, line.find(' ')));
    pos = end + 1;
  }
  return keys;
}

TEST_F(VocSelGmmTest, AppendedModelReadsBackEqual) {
  FILE* in = open(model(kSettings3, kSp3, kSi3));
  CSpeechNonSpeech d(3, 0.01, in);
  FILE* out = open("", "out");
  std::string err = vadtest::captureStderr([&] { EXPECT_EQ(d.appendPar(out), 0); });
  const std::string notice = "'CSpeechNonSpeech' appendUPDparameter called";
  EXPECT_EQ(err, notice + notice + notice);
  std::fflush(out);
  const std::string text = contents("out");
  const std::vector<std::string> want = {
      "VadDet.Update.MeansAndVars", "VadDet.Update.ShortTime", "VadDet.Update.Write",
      "VadDet.Update.Speech.Use",   "VadDet.Update.Silent.Use", "VadDet.Speech.NrGauss",
      "VadDet.Silent.NrGauss",      "VadDet.Speech.UpdateTau",  "VadDet.Silent.UpdateTau",
      "VadDet.Speech.Threshold",    "VadDet.Silent.Threshold",  "VadDet.Speech.MinTime",
      "VadDet.Silent.MinTime",      "VadDet.Speech.0.Mean",     "VadDet.Speech.0.Var",
      "VadDet.Speech.1.Mean",       "VadDet.Speech.1.Var",      "VadDet.Silent.0.Mean",
      "VadDet.Silent.0.Var"};
  EXPECT_EQ(keysOf(text), want);
  EXPECT_NE(text.find("VadDet.Update.Speech.Use = PUS\n"), std::string::npos);
  EXPECT_NE(text.find("VadDet.Speech.NrGauss = 2     \n"), std::string::npos);
  EXPECT_EQ(text.substr(text.find("VadDet.Speech.0.Mean")), vectors(kSp3, kSi3));

  // Read back: the same detector, so its own append gives the same bytes.
  CSpeechNonSpeech back(3, 0.01, out);
  EXPECT_EQ(back.getNrOfMixSp(), 2);
  EXPECT_EQ(back.getNrOfMixSi(), 1);
  EXPECT_EQ(back.getUpdateFlag(), 1);
  EXPECT_EQ(back.getUpdateShortTime(), 1);
  EXPECT_EQ(back.getUpdateWrite(), 0);
  EXPECT_EQ(back.getGraph().CountSiToSp, 30);
  EXPECT_EQ(back.getMixSi(0)->getTf(), d.getMixSi(0)->getTf());
  FILE* out2 = open("", "out2");
  err = vadtest::captureStderr([&] { EXPECT_EQ(back.appendPar(out2), 0); });
  std::fflush(out2);
  EXPECT_EQ(contents("out2"), text);
}

TEST_F(VocSelGmmTest, AppendFailures) {
  FILE* in = open(model(kSettings3, kSp3, kSi3));
  CSpeechNonSpeech d(3, 0.01, in);
  std::string path = Dir.file("ro");
  vadtest::writeFile(path, "");
  FILE* ro = std::fopen(path.c_str(), "r");
  ASSERT_NE(ro, nullptr);
  Files.push_back(ro);
  std::string err = vadtest::captureStderr([&] {
    EXPECT_EQ(d.appendFixPar(ro), -1);
    EXPECT_EQ(d.appendUpdPar(ro), -1);
  });
  // appendPar reports 1 and does not try the vectors after the settings failed.
  err = vadtest::captureStderr([&] { EXPECT_EQ(d.appendPar(ro), 1); });
  EXPECT_EQ(err.find("appendUPDparameter"), std::string::npos);
}

TEST_F(VocSelGmmTest, WriteParRewritesTheModelInPlace) {
  const std::string tail = "Tools.Other = 5\n";
  FILE* f = open(model(kSettings3, kSp3, kSi3) + tail, "model");
  CSpeechNonSpeech d(3, 0.01, f);
  const float x[3] = {2.0f, 2.0f, 2.0f};
  d.update(x, S);
  d.update(x, P);
  std::vector<Comp> sp, si;
  for (int i = 0; i < 2; ++i)
    sp.push_back({{d.getMixSp(i)->getMean(), d.getMixSp(i)->getMean() + 3},
                  {d.getMixSp(i)->getVar(), d.getMixSp(i)->getVar() + 3}});
  si.push_back({{d.getMixSi(0)->getMean(), d.getMixSi(0)->getMean() + 3},
                {d.getMixSi(0)->getVar(), d.getMixSi(0)->getVar() + 3}});
  ASSERT_NE(sp[0].m[0], kSp3[0].m[0]);
  EXPECT_EQ(d.writePar(f), 0);
  std::fflush(f);
  const std::string text = contents("model");
  // The vectors are rewritten character for character; the rest stays readable.
  EXPECT_EQ(text.substr(text.find("VadDet.Speech.0.Mean")), vectors(sp, si) + tail);
  CSpeechNonSpeech back(3, 0.01, f);
  EXPECT_EQ(back.getNrOfMixSp(), 2);
  EXPECT_EQ(back.getNrOfMixSi(), 1);
  // The file holds 7 significant digits.
  EXPECT_EQ(back.getMixSp(0)->getMean()[0], asStored(sp[0].m[0]));
  EXPECT_EQ(back.getMixSi(0)->getVar()[2], asStored(si[0].v[2]));
}

// Destroyed through the base: both destructors must run.
class Derived : public CSpeechNonSpeech {
 public:
  Derived(FILE* f, bool* gone) : CSpeechNonSpeech(3, 0.01, f), Gone(gone) {}
  ~Derived() override { *Gone = true; }
  bool* Gone;
};

TEST_F(VocSelGmmTest, WriteBackOnDestructionThroughTheBase) {
  const std::string head = model(std::string("VadDet.Update.Write = Yes\n") + kSettings3, {}, {});
  const std::string tail = "Tools.After = 1\n";
  // head has NrGauss 0 entries; put the real counts first so they win.
  const std::string counts = "VadDet.Speech.NrGauss = 2\nVadDet.Silent.NrGauss = 1\n";
  FILE* f = open(counts + head + vectors(kSp3, kSi3) + tail, "model");
  bool gone = false;
  CSpeechNonSpeech* p = new Derived(f, &gone);
  const float x[3] = {-3.0f, 0.5f, 9.0f};
  for (int k = 0; k < 3; ++k) p->update(x, S);
  p->update(x, P);
  std::vector<Comp> sp, si;
  for (int i = 0; i < 2; ++i)
    sp.push_back({{p->getMixSp(i)->getMean(), p->getMixSp(i)->getMean() + 3},
                  {p->getMixSp(i)->getVar(), p->getMixSp(i)->getVar() + 3}});
  si.push_back({{p->getMixSi(0)->getMean(), p->getMixSi(0)->getMean() + 3},
                {p->getMixSi(0)->getVar(), p->getMixSi(0)->getVar() + 3}});
  const std::string before = contents("model");
  delete p;
  EXPECT_TRUE(gone);
  std::fflush(f);
  // Only the vectors change; every other byte of the file stays.
  EXPECT_EQ(contents("model"), counts + head + vectors(sp, si) + tail);
  EXPECT_NE(contents("model"), before);

  // With the write-back off nothing is written.
  FILE* g = open(model(kSettings3, kSp3, kSi3), "model2");
  const std::string original = contents("model2");
  gone = false;
  p = new Derived(g, &gone);
  p->update(x, S);
  delete p;
  EXPECT_TRUE(gone);
  std::fflush(g);
  EXPECT_EQ(contents("model2"), original);
}

}  // namespace

// ---------------------------------------------------------------- model check

// A detector that scores before it adapts must not run on zero defaults: the
// first vector missing or of another length is named, in the order the
// components are read.
TEST_F(VocSelGmmTest, ModelCheckNamesTheFirstUnreadVector) {
  const std::vector<Comp> sp2 = {{{5.0f}, {1.0f}}, {{6.0f}, {1.0f}}};
  const std::string good = vectors(sp2, kSi1);
  struct Case {
    std::string vecs;
    const char* key;  // null: complete
  } cases[] = {
      {good, nullptr},
      {vectors({sp2[0]}, kSi1), "VadDet.Speech.1.Mean"},
      {vecEntry("VadDet.Speech.0.Mean", {5.0f}) + vecEntry("VadDet.Speech.0.Var", {1.0f, 1.0f}) + good,
       "VadDet.Speech.0.Var"},  // the first entry of the key wins the lookup
      {vectors(sp2, {}) + vecEntry("VadDet.Silent.0.Var", {1.0f}), "VadDet.Silent.0.Mean"},
      {"", "VadDet.Speech.0.Mean"},
  };
  for (const Case& c : cases) {
    FILE* f = open(kFixed + std::string("VadDet.Speech.NrGauss = 2\nVadDet.Silent.NrGauss = 1\n") + c.vecs);
    std::string err;
    vadtest::captureStderr([&] {
      CSpeechNonSpeech d(1, 0.01, f);
      if (c.key)
        EXPECT_STREQ(d.unreadVectorKey(), c.key);
      else
        EXPECT_EQ(d.unreadVectorKey(), nullptr);
      err = vadtest::captureStderr([&] { EXPECT_EQ(VocSelCheckModel(d, "prog", 77, "chan.cfg"), c.key ? -1 : 0); });
    });
    if (c.key)
      EXPECT_EQ(err, std::string("ERROR prog          77, can't read model vector from vocsel-cfg-file: chan.cfg (key ") +
                         c.key + ", 1 values)\n");
    else
      EXPECT_EQ(err, "");
  }
}
