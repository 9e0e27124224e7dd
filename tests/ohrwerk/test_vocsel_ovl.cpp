// The speech/silence/overlap mixture detector: three-class graph sizes and
// wiring, decisions and minimum durations, adaptation rules, and the model
// parameter file (append, in-place rewrite, write-back through the base).
#include "vocsel_ovl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

using Mix = std::vector<Comp>;

Comp compOf(const CProbGaussVar* g) {
  unsigned n = g->getLen();
  return {{g->getMean(), g->getMean() + n}, {g->getVar(), g->getVar() + n}};
}

// Every setting present, so that a detector reads its file without a report;
// entries in the settings given to model() come first and win the lookup.
const char kFixed[] =
    "VadDet.Update.MeansAndVars = No\n"
    "VadDet.Update.ShortTime = No\n"
    "VadDet.Update.Write = No\n"
    "VadDet.Update.Speech.Use = S\n"
    "VadDet.Update.Silent.Use = P\n"
    "VadDet.Update.Overlap.Use = O\n"
    "VadDet.Speech.Threshold = 0.5\n"
    "VadDet.Silent.Threshold = 0.5\n"
    "VadDet.Overlap.Threshold = 0.5\n"
    "VadDet.Speech.MinTime = 0.2\n"
    "VadDet.Silent.MinTime = 0.2\n"
    "VadDet.Overlap.MinTime = 0.2\n"
    "VadDet.Speech.UpdateTau = 1.0\n"
    "VadDet.Silent.UpdateTau = 1.0\n"
    "VadDet.Overlap.UpdateTau = 1.0\n";

std::string vectors(const Mix& sp, const Mix& si, const Mix& ov) {
  return mixEntries("VadDet.Speech.", sp) + mixEntries("VadDet.Silent.", si) + mixEntries("VadDet.Overlap.", ov);
}

// The counts in the width the in-place form writes ("%-6d "), so a rewrite
// of an unchanged count leaves the bytes as they are.
std::string countLine(const char* key, size_t n) {
  char line[80];
  std::snprintf(line, sizeof line, "%s = %-6d \n", key, int(n));
  return line;
}

std::string model(const std::string& settings, const Mix& sp, const Mix& si, const Mix& ov) {
  return settings + kFixed + countLine("VadDet.Speech.NrGauss", sp.size()) +
         countLine("VadDet.Silent.NrGauss", si.size()) +
         countLine("VadDet.Overlap.NrGauss", ov.size()) + vectors(sp, si, ov);
}

// One dimension: silence around -5, speech around +5, overlap around +15.
const Mix kSp1 = {{{5.0f}, {1.0f}}};
const Mix kSi1 = {{{-5.0f}, {1.0f}}};
const Mix kOv1 = {{{15.0f}, {1.0f}}};
const float kSpeech = 5.0f, kSilence = -5.0f, kOverlap = 15.0f;

// Reaches the protected members.
class Probe : public CSpeechNonSpeechOverlap {
 public:
  using CSpeechNonSpeechOverlap::CSpeechNonSpeechOverlap;
  void setThresholds(float sp, float si, float ov) {
    ThresSp.Par = sp;
    ThresSi.Par = si;
    ThresOv.Par = ov;
  }
  float* densOf(ESpeechFlag type) { return type == S ? &LogSp : type == P ? &LogSi : &LogOv; }
};

class VocSelOvlTest : public vadtest::ParamFileTest {};

std::string minTimes(const char* sp, const char* si, const char* ov) {
  return std::string("VadDet.Speech.MinTime = ") + sp + "\nVadDet.Silent.MinTime = " + si +
         "\nVadDet.Overlap.MinTime = " + ov + "\n";
}

// Predecessor slots of a state, in list order.
std::vector<int> preds(const CDurationGraph& g, int slot) {
  std::vector<int> out;
  const CObjStochasticState* s = g.state(slot);
  for (int i = 0; i < s->getNrPreStates(); ++i) out.push_back(g.slotOf(s->getPreState(i)));
  return out;
}

// ---------------------------------------------------------------- graph

TEST(VocSelOvlCounts, ClosedForms) {
  struct Case {
    float sp, si, ov;
    int nSp, nSi, nOv;
  } cases[] = {
      {0.2f, 0.2f, 0.2f, 20, 20, 20},  {0.035f, 0.055f, 0.045f, 3, 5, 4},
      {0.2f, 0.2f, 0.0f, 20, 20, 1},   {0.03f, -1.0f, 0.07f, 2, 1, 7},
      {0.1f, 0.3f, 0.025f, 10, 30, 2}, {0.1f, 0.3f, 0.02f, 10, 30, 1},  // 0.02f lies below 0.02
  };
  for (const Case& c : cases) {
    SOverlapCounts k = calcOverlapCounts(c.sp, c.si, c.ov, 0.01);
    auto mn = [](int a, int b) { return a < b ? a : b; };
    const int m = mn(c.nSp, c.nSi), spOv = mn(c.nSp, c.nOv), siOv = mn(c.nSi, c.nOv);
    EXPECT_EQ(k.SiToSp, c.nSp);
    EXPECT_EQ(k.SpToSi, c.nSi);
    EXPECT_EQ(k.SpToSp, m);
    EXPECT_EQ(k.SiToSi, m);
    EXPECT_EQ(k.SpToOv, c.nOv);
    EXPECT_EQ(k.SiToOv, c.nOv);
    EXPECT_EQ(k.OvToSp, c.nSp);
    EXPECT_EQ(k.OvToSi, c.nSi);
    EXPECT_EQ(k.SpToSp_Ov, spOv);
    EXPECT_EQ(k.OvToOv_Sp, spOv);
    EXPECT_EQ(k.SiToSi_Ov, siOv);
    EXPECT_EQ(k.OvToOv_Si, siOv);
    EXPECT_EQ(k.Total, 2 * (c.nSp + c.nSi + c.nOv + m + spOv + siOv) + 3) << c.sp << c.si << c.ov;
  }
  EXPECT_EQ(calcOverlapCounts(0.2f, 0.2f, 0.2f, 0.01).Total, 243);
}

TEST_F(VocSelOvlTest, WiringOfTheUnequalExample) {
  // Speech 3, silence 5, overlap 4 frames: m = 3, 47 states. Every slot with
  // its type and predecessors, worked out from the chain rules by hand.
  struct Row {
    int slot;
    ESpeechFlag type;
    std::vector<int> pre;
  };
  const std::vector<Row> table = {
      {0, S, {0, 8, 15, 19, 34}},  // SpMain
      {1, P, {0}}, {2, P, {1}}, {3, P, {2}}, {4, P, {3}}, {5, P, {4}},            // c
      {6, S, {3, 4, 5}}, {7, S, {6, 2}}, {8, S, {7, 1}},                          // r
      {9, O, {0}}, {10, O, {9}}, {11, O, {10}}, {12, O, {11}},                    // e
      {13, S, {11, 12}}, {14, S, {13, 10}}, {15, S, {14, 9}},                     // q
      {16, P, {5, 16, 22, 30, 42}},  // SiMain
      {17, S, {16}}, {18, S, {17}}, {19, S, {18}},                                // d
      {20, P, {19}}, {21, P, {20, 18}}, {22, P, {21, 17}},                        // s
      {23, O, {16}}, {24, O, {23}}, {25, O, {24}}, {26, O, {25}},                 // f
      {27, P, {26}}, {28, P, {27, 25}}, {29, P, {28, 24}}, {30, P, {29, 23}},     // t
      {31, O, {12, 26, 31, 37, 46}},  // OvMain
      {32, S, {31}}, {33, S, {32}}, {34, S, {33}},                                // g
      {35, O, {34}}, {36, O, {35, 33}}, {37, O, {36, 32}},                        // u
      {38, P, {31}}, {39, P, {38}}, {40, P, {39}}, {41, P, {40}}, {42, P, {41}},  // h
      {43, O, {41, 42}}, {44, O, {43, 40}}, {45, O, {44, 39}}, {46, O, {45, 38}},  // v
  };
  FILE* f = open(model(minTimes("0.035", "0.055", "0.045"), kSp1, kSi1, kOv1));
  Probe d(1, 0.01, f);
  const CDurationGraph& g = d.getGraph();
  ASSERT_EQ(g.TotalStates, 47);
  ASSERT_EQ(table.size(), 47u);
  EXPECT_EQ(g.slotOf(g.SpMain), 0);
  EXPECT_EQ(g.slotOf(g.SiMain), 16);
  EXPECT_EQ(g.slotOf(d.getOvMain()), 31);
  for (const Row& r : table) {
    EXPECT_EQ(g.state(r.slot)->getVocSelType(), r.type) << "slot " << r.slot;
    EXPECT_EQ(g.state(r.slot)->PropDens, d.densOf(r.type)) << "slot " << r.slot;
    EXPECT_EQ(preds(g, r.slot), r.pre) << "slot " << r.slot;
  }
  // The two-class counts of the base describe the same graph.
  EXPECT_EQ(g.CountSiToSp, 3);
  EXPECT_EQ(g.CountSpToSi, 5);
  EXPECT_EQ(g.CountSpToSp, 3);
  EXPECT_EQ(d.getCounts().Total, 47);
}

TEST_F(VocSelOvlTest, WiringOfTheDefaultGraph) {
  FILE* f = open(model("", kSp1, kSi1, kOv1));
  CSpeechNonSpeechOverlap d(1, 0.01, f);
  const CDurationGraph& g = d.getGraph();
  ASSERT_EQ(g.TotalStates, 243);
  EXPECT_EQ(g.slotOf(g.SpMain), 0);
  EXPECT_EQ(g.slotOf(g.SiMain), 81);
  EXPECT_EQ(g.slotOf(d.getOvMain()), 162);
  EXPECT_EQ(preds(g, 0), (std::vector<int>{0, 40, 80, 101, 182}));
  EXPECT_EQ(preds(g, 81), (std::vector<int>{20, 81, 121, 161, 222}));
  EXPECT_EQ(preds(g, 162), (std::vector<int>{60, 141, 162, 202, 242}));
  // Candidate chains begin right after their main state's block entries.
  const struct {
    int slot, main;
    ESpeechFlag type;
  } starts[] = {{1, 0, P}, {41, 0, O}, {82, 81, S}, {122, 81, O}, {163, 162, S}, {203, 162, P}};
  for (const auto& s : starts) {
    EXPECT_EQ(preds(g, s.slot), std::vector<int>{s.main}) << s.slot;
    EXPECT_EQ(g.state(s.slot)->getVocSelType(), s.type) << s.slot;
  }
  // Equal sizes: each return chain starts after its candidate chain's last state only.
  EXPECT_EQ(preds(g, 21), std::vector<int>{20});
  EXPECT_EQ(preds(g, 22), (std::vector<int>{21, 19}));

  // No overlap minimum: chains of one overlap state, 129 states.
  FILE* h = open(model("VadDet.Overlap.MinTime = 0\n", kSp1, kSi1, kOv1));
  CSpeechNonSpeechOverlap z(1, 0.01, h);
  EXPECT_EQ(z.getGraph().TotalStates, 2 * (20 + 20 + 1 + 20 + 1 + 1) + 3);
}

// Feeds frames of x until a decision other than U; returns how many frames it took.
int framesUntilDecided(CSpeechNonSpeechOverlap& d, float x, ESpeechFlag* got, int limit = 100) {
  for (int i = 1; i <= limit; ++i) {
    *got = d.detect(&x);
    if (*got != U) return i;
  }
  return -1;
}

TEST_F(VocSelOvlTest, EveryChangeOfClassTakesItsMinimumDuration) {
  // From each main state to each other class: the first decision for the new
  // class comes one frame after its chain of n frames.
  struct Case {
    const char* times;  // speech, silence, overlap
    int nSp, nSi, nOv;
  } cases[] = {{"0.2 0.2 0.2", 20, 20, 20}, {"0.035 0.055 0.045", 3, 5, 4}, {"0.1 0.03 0.0", 10, 2, 1}};
  const float value[] = {kSpeech, kSilence, kOverlap};
  const ESpeechFlag flag[] = {S, P, O};
  for (const Case& c : cases) {
    char sp[16], si[16], ov[16];
    ASSERT_EQ(std::sscanf(c.times, "%15s %15s %15s", sp, si, ov), 3);
    FILE* f = open(model(minTimes(sp, si, ov), kSp1, kSi1, kOv1));
    CSpeechNonSpeechOverlap d(1, 0.01, f);
    const int n[] = {c.nSp, c.nSi, c.nOv};
    for (int from = 0; from < 3; ++from)
      for (int to = 0; to < 3; ++to) {
        if (from == to) continue;
        d.start();
        ESpeechFlag got = U;
        // Into the first class (silence needs no change after start).
        int k = framesUntilDecided(d, value[from], &got);
        ASSERT_EQ(got, flag[from]) << c.times;
        ASSERT_EQ(k, from == 1 ? 1 : n[from] + 1) << c.times << " into " << from;
        for (int i = 0; i < 30; ++i) ASSERT_EQ(d.detect(&value[from]), flag[from]);
        k = framesUntilDecided(d, value[to], &got);
        EXPECT_EQ(got, flag[to]) << c.times << " " << from << "->" << to;
        EXPECT_EQ(k, n[to] + 1) << c.times << " " << from << "->" << to;
      }
  }
}

TEST_F(VocSelOvlTest, FirstFrameAndShortExcursions) {
  FILE* f = open(model("", kSp1, kSi1, kOv1));
  CSpeechNonSpeechOverlap d(1, 0.01, f);
  // After start only P or U.
  d.start();
  EXPECT_EQ(d.detect(&kOverlap), U);
  d.start();
  EXPECT_EQ(d.detect(&kSpeech), U);
  d.start();
  EXPECT_EQ(d.detect(&kSilence), P);
  // Into overlap, then a 5-frame speech excursion returns to O without an S.
  ESpeechFlag got;
  ASSERT_EQ(framesUntilDecided(d, kOverlap, &got), 21);
  ASSERT_EQ(got, O);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(d.detect(&kSpeech), U) << i;
  ASSERT_GT(framesUntilDecided(d, kOverlap, &got), 0);
  EXPECT_EQ(got, O);
  // The best state lies in a chain: U whatever the posteriors.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(d.detect(&kSilence), U) << i;
}

TEST_F(VocSelOvlTest, ThresholdsAndTheUndecidedLimitKeepOverlap) {
  FILE* f = open(model("", kSp1, kSi1, kOv1));
  Probe d(1, 0.01, f);
  d.start();
  ESpeechFlag got;
  ASSERT_EQ(framesUntilDecided(d, kOverlap, &got), 21);
  ASSERT_EQ(got, O);
  EXPECT_EQ(d.getLastFlag(), O);
  // An overlap posterior never exceeds 1: the main overlap state stays best
  // but every frame is undecided, and the limit repeats O.
  d.setThresholds(0.5f, 0.5f, 1.0f);
  for (int i = 1; i <= 400; ++i)
    ASSERT_EQ(d.detect(&kOverlap), (i == 191 || i == 382) ? O : U) << "frame " << i;
  EXPECT_EQ(d.getCountThres(), 400 - 382);
  // start() resets the last decision to P.
  d.start();
  EXPECT_EQ(d.getLastFlag(), P);
}

TEST_F(VocSelOvlTest, ClassLikelihoodsOverThreeClasses) {
  FILE* f = open(model("", kSp1, kSi1, kOv1));
  CSpeechNonSpeechOverlap d(1, 0.01, f);
  d.start();
  const float xs[] = {0.0f, 5.0f, 10.0f, -3.0f, 14.0f, 25.0f};
  for (float x : xs) {
    d.detect(&x);
    const double a = d.getLogSp(), b = d.getLogSi(), c = d.getLogOv();
    const double m = (std::exp(a) + std::exp(b)) + std::exp(c);
    EXPECT_EQ(d.getProbSp(), std::exp(a) / m) << x;
    EXPECT_EQ(d.getProbSi(), std::exp(b) / m) << x;
    EXPECT_EQ(d.getProbOv(), 1.0 - d.getProbSp() - d.getProbSi()) << x;
    EXPECT_EQ(d.getLogOv(), float(d.getMixOv(0)->getLogProb(&x)));
  }
  // Far from every mean all three exponentials underflow; the ratios stay defined.
  const float far = 3000.0f;
  d.detect(&far);
  EXPECT_TRUE(std::isfinite(d.getProbSp()));
  EXPECT_NEAR(d.getProbOv(), 1.0, 1e-12);
}

TEST(VocSelClassWeights3, PlainWhereFiniteAndShiftedWhereNot) {
  struct Case {
    double a, b, c;
  } plain[] = {{0, 0, 0}, {-3, 2, 1}, {700, 700.5, 699}, {-700, -701, -702}, {10, -20, 3}};
  for (const Case& k : plain) {
    double pa, pb, pc;
    vocselClassWeights3(k.a, k.b, k.c, &pa, &pb, &pc);
    const double m = (std::exp(k.a) + std::exp(k.b)) + std::exp(k.c);
    EXPECT_EQ(pa, std::exp(k.a) / m);
    EXPECT_EQ(pb, std::exp(k.b) / m);
    EXPECT_EQ(pc, 1.0 - pa - pb);
  }
  // Overflow and underflow of finite scores: the ratios relative to the largest.
  const Case shifted[] = {{800, 801, 799}, {-1e6, -1e6 - 1, -1e6 + 2}, {3e38, -3e38, 0}};
  for (const Case& k : shifted) {
    double pa, pb, pc;
    vocselClassWeights3(k.a, k.b, k.c, &pa, &pb, &pc);
    const double top = std::fmax(k.a, std::fmax(k.b, k.c));
    const double ea = std::exp(k.a - top), eb = std::exp(k.b - top), ec = std::exp(k.c - top);
    EXPECT_DOUBLE_EQ(pa, ea / (ea + eb + ec));
    EXPECT_DOUBLE_EQ(pb, eb / (ea + eb + ec));
    EXPECT_NEAR(pa + pb + pc, 1.0, 1e-15);
  }
  double pa, pb, pc;
  vocselClassWeights3(NAN, 0, 0, &pa, &pb, &pc);
  EXPECT_TRUE(std::isnan(pa));
}

// ---------------------------------------------------------------- adaptation

// Which class adapted to x: 's', 'i', 'o' (mixture 0 of that class), '-' none.
char adapted(const CSpeechNonSpeechOverlap& d, float x) {
  const bool sp = d.getMixSp(0)->getMean()[0] == x;
  const bool si = d.getMixSi(0)->getMean()[0] == x;
  const bool ov = d.getMixOv(0)->getMean()[0] == x;
  if (sp + si + ov > 1) return '?';
  return sp ? 's' : si ? 'i' : ov ? 'o' : '-';
}

TEST_F(VocSelOvlTest, UpdateSelectionByUseSettings) {
  // Flags in list order: INVALID U P PUP OUP SUP PUO OUO SUO O PUS OUS SUS S.
  struct Case {
    const char* settings;
    const char* want;
  } cases[] = {
      {"", "i-i------o---s"},  // defaults S, P, O: every decided class its own
      {"VadDet.Update.Overlap.Use = PUP\n", "i-iooooooo---s"},
      {"VadDet.Update.Overlap.Use = OUP\nVadDet.Update.Silent.Use = PUP\n", "i-iioooooo---s"},
      // Overlap adaptation ends at O, whatever lies above it.
      {"VadDet.Update.Overlap.Use = PUS\n", "i-i----------s"},
      {"VadDet.Update.Overlap.Use = U\n", "i-iooooooo---s"},
      // Speech and silence are tested first.
      {"VadDet.Update.Speech.Use = PUO\n", "i-i---ssssssss"},
      {"VadDet.Update.Silent.Use = O\n", "i-iiiiiiii---s"},
      {"VadDet.Update.MeansAndVars = No\n", "--------------"},
  };
  const float x = 7.0f;
  for (const Case& c : cases) {
    ASSERT_EQ(std::string(c.want).size(), 14u) << c.settings;
    FILE* f = open(model(std::string(c.settings) + "VadDet.Update.MeansAndVars = Yes\n", kSp1, kSi1, kOv1));
    for (size_t k = 0; k < 14; ++k) {
      CSpeechNonSpeechOverlap d(1, 0.01, f);
      d.update(&x, kAllFlags[k], 3, 1);
      EXPECT_EQ(adapted(d, x), c.want[k]) << c.settings << " flag " << speechFlagName(kAllFlags[k]);
    }
  }
}

TEST_F(VocSelOvlTest, UpdateAdaptsTheBestOverlapMixture) {
  const Mix ov3 = {{{0.0f}, {1.0f}}, {{10.0f}, {1.0f}}, {{10.0f}, {1.0f}}};
  FILE* f = open(model("VadDet.Update.MeansAndVars = Yes\n", kSp1, kSi1, ov3));
  const struct {
    float x;
    int best;
  } cases[] = {{9.0f, 1}, {1.0f, 0}, {5.0f, 0}};  // the first maximum wins a tie
  for (const auto& c : cases) {
    CSpeechNonSpeechOverlap d(1, 0.01, f);
    ASSERT_EQ(d.getNrOfMixOv(), 3);
    d.update(&c.x, O);
    EXPECT_EQ(d.getArgMaxOv(), c.best) << c.x;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(d.getMixOv(i)->getMean()[0] == c.x, i == c.best) << c.x << " mixture " << i;
    // Running mean: the first adaptation takes the frame, variance 0.
    EXPECT_EQ(d.getMixOv(c.best)->getVar()[0], 0.0f);
  }
}

TEST_F(VocSelOvlTest, UpdateOneMix) {
  const Mix two = {{{0.0f}, {1.0f}}, {{0.0f}, {1.0f}}};
  const Mix one = {{{0.0f}, {1.0f}}};
  struct Case {
    const char* settings;
    ESpeechFlag flag;
    int mix, ret;
    const char* want;  // adapted mixtures: speech s0 s1, silence i0, overlap o0 o1
  } cases[] = {
      {"", O, 0, 1, "o0"},   {"", O, 1, 1, "o1"},   {"", O, 2, 1, ""},  {"", O, -1, 1, ""},
      {"", S, 1, 1, "s1"},   {"", P, 0, 1, "i0"},   {"", U, 0, 0, ""},  {"", SUO, 0, 1, ""},
      {"VadDet.Update.Overlap.Use = PUP\n", SUO, 1, 1, "o1"},
      // An index too large for silence falls through to the overlap test.
      {"VadDet.Update.Silent.Use = O\n", O, 1, 1, "o1"},
      {"VadDet.Update.Silent.Use = O\n", O, 0, 1, "i0"},
      {"VadDet.Update.MeansAndVars = No\n", O, 0, 0, ""},
  };
  const float x = 3.0f;
  for (const Case& c : cases) {
    FILE* f = open(model(std::string(c.settings) + "VadDet.Update.MeansAndVars = Yes\n", two, one, two));
    CSpeechNonSpeechOverlap d(1, 0.01, f);
    EXPECT_EQ(d.updateOneMix(&x, c.flag, c.mix, 4, 2), c.ret) << speechFlagName(c.flag) << " " << c.mix;
    std::string got;
    for (int i = 0; i < 2; ++i)
      if (d.getMixSp(i)->getMean()[0] == x) got.append(1, 's').append(std::to_string(i));
    if (d.getMixSi(0)->getMean()[0] == x) got += "i0";
    for (int i = 0; i < 2; ++i)
      if (d.getMixOv(i)->getMean()[0] == x) got.append(1, 'o').append(std::to_string(i));
    EXPECT_EQ(got, c.want) << c.settings << speechFlagName(c.flag) << " " << c.mix;
  }
}

TEST_F(VocSelOvlTest, DetectAndUpdateAdaptsEveryDecidedClass) {
  // Silence, overlap, speech, overlap: detect + update on S, P, O is the oracle.
  std::vector<float> xs;
  vadtest::SeededNoise rng(777, vadtest::kLcgAnsiC);
  auto noise = [&] { return float(rng.bits(16) % 1000) / 1000.0f - 0.5f; };
  for (float v : {kSilence, kOverlap, kSpeech, kOverlap})
    for (int i = 0; i < 45; ++i) xs.push_back(v + noise());
  FILE* f = open(model("VadDet.Update.MeansAndVars = Yes\nVadDet.Update.ShortTime = Yes\n", kSp1, kSi1, kOv1));
  CSpeechNonSpeechOverlap a(1, 0.01, f), b(1, 0.01, f);
  CSpeechNonSpeech* base = &a;  // through the virtual slot
  a.start();
  b.start();
  int decidedOv = 0;
  for (size_t i = 0; i < xs.size(); ++i) {
    ESpeechFlag fb = b.detect(&xs[i]);
    if (fb == S || fb == P || fb == O) b.update(&xs[i], fb);
    decidedOv += fb == O;
    ASSERT_EQ(base->detectandupdate(&xs[i]), fb) << i;
  }
  EXPECT_GT(decidedOv, 30);
  EXPECT_NE(a.getMixOv(0)->getMean()[0], kOverlap);
  EXPECT_EQ(compOf(a.getMixOv(0)).m, compOf(b.getMixOv(0)).m);
  EXPECT_EQ(compOf(a.getMixOv(0)).v, compOf(b.getMixOv(0)).v);
  EXPECT_EQ(compOf(a.getMixSp(0)).m, compOf(b.getMixSp(0)).m);
  EXPECT_EQ(compOf(a.getMixSi(0)).v, compOf(b.getMixSi(0)).v);
}

// ---------------------------------------------------------------- model files

const Mix kSp3 = {{{1.5f, -2.0f, 0.25f}, {1.0f, 2.0f, 0.5f}}};
const Mix kSi3 = {{{0.0f, 0.0f, -7.5f}, {0.125f, 8.0f, 1.0f}}};
const Mix kOv3 = {{{4.0f, 4.5f, 5.0f}, {2.0f, 3.0f, 4.0f}},
                  {{-1.0f, 3.0f, 1e-3f}, {4.0f, 1e4f, 3.0f}}};
const char kSettings3[] =
    "VadDet.Update.MeansAndVars = Yes\n"
    "VadDet.Update.ShortTime = Yes\n"
    "VadDet.Update.Speech.Use = PUS\n"
    "VadDet.Update.Silent.Use = PUP\n"
    "VadDet.Update.Overlap.Use = OUO\n"
    "VadDet.Speech.Threshold = 0.6\n"
    "VadDet.Silent.Threshold = 0.4\n"
    "VadDet.Overlap.Threshold = 0.7\n"
    "VadDet.Speech.MinTime = 0.3\n"
    "VadDet.Silent.MinTime = 0.1\n"
    "VadDet.Overlap.MinTime = 0.05\n"
    "VadDet.Speech.UpdateTau = 0.5\n"
    "VadDet.Silent.UpdateTau = 2.0\n"
    "VadDet.Overlap.UpdateTau = 0.25\n";

// The append form of the model, written out by the value classes' formats.
std::string appended(const Mix& sp, const Mix& si, const Mix& ov) {
  auto fl = [](const char* key, float v) {
    char line[96];
    std::snprintf(line, sizeof line, "%s = %-16.6e \n", key, v);
    return std::string(line);
  };
  auto in = [](const char* key, size_t v) {
    char line[96];
    std::snprintf(line, sizeof line, "%s = %-6d\n", key, int(v));
    return std::string(line);
  };
  return std::string("VadDet.Update.MeansAndVars = Yes\n") + "VadDet.Update.ShortTime = Yes\n" +
         "VadDet.Update.Write = No\n" + "VadDet.Update.Speech.Use = PUS\n" +
         "VadDet.Update.Silent.Use = PUP\n" + "VadDet.Update.Overlap.Use = OUO\n" +
         in("VadDet.Speech.NrGauss", sp.size()) + in("VadDet.Silent.NrGauss", si.size()) +
         in("VadDet.Overlap.NrGauss", ov.size()) + fl("VadDet.Speech.UpdateTau", 0.5f) +
         fl("VadDet.Silent.UpdateTau", 2.0f) + fl("VadDet.Overlap.UpdateTau", 0.25f) +
         fl("VadDet.Speech.Threshold", 0.6f) + fl("VadDet.Silent.Threshold", 0.4f) +
         fl("VadDet.Overlap.Threshold", 0.7f) + fl("VadDet.Speech.MinTime", 0.3f) +
         fl("VadDet.Silent.MinTime", 0.1f) + fl("VadDet.Overlap.MinTime", 0.05f) +
         vectors(sp, si, ov);
}

TEST_F(VocSelOvlTest, AppendedModelIsTheWholeFileAndReadsBack) {
  FILE* in = open(model(kSettings3, kSp3, kSi3, kOv3));
  std::unique_ptr<CSpeechNonSpeech> d(new CSpeechNonSpeechOverlap(3, 0.01, in));
  FILE* out = open("", "out");
  std::string err = vadtest::captureStderr([&] { EXPECT_EQ(d->appendPar(out), 0); });
  const std::string notice = "'CSpeechNonSpeech' appendUPDparameter called";
  EXPECT_EQ(err, notice + notice + notice + notice);  // one per mixture of all classes
  std::fflush(out);
  EXPECT_EQ(contents("out"), appended(kSp3, kSi3, kOv3));

  // Read back: the same detector, so its own append gives the same bytes.
  CSpeechNonSpeechOverlap back(3, 0.01, out);
  EXPECT_EQ(back.getNrOfMixOv(), 2);
  EXPECT_EQ(back.getCounts().SpToOv, 5);
  EXPECT_EQ(back.getMixOv(1)->getTauUpdate(), 0.25f);
  EXPECT_EQ(compOf(back.getMixOv(1)).v, kOv3[1].v);
  FILE* out2 = open("", "out2");
  err = vadtest::captureStderr([&] { EXPECT_EQ(back.appendPar(out2), 0); });
  std::fflush(out2);
  EXPECT_EQ(contents("out2"), contents("out"));

  // A model file without overlap entries: zero overlap mixtures, defaults.
  FILE* two = open(std::string(kFixed) + vectors(kSp3, kSi3, {}));
  err = vadtest::captureStderr([&] {
    CSpeechNonSpeechOverlap z(3, 0.01, two);
    EXPECT_EQ(z.getNrOfMixOv(), 1);
    EXPECT_EQ(compOf(z.getMixOv(0)).m, (std::vector<float>{0.0f, 0.0f, 0.0f}));
  });
  EXPECT_NE(err.find("VadDet.Overlap.0.Mean"), std::string::npos);
}

TEST_F(VocSelOvlTest, AppendFailures) {
  FILE* in = open(model(kSettings3, kSp3, kSi3, kOv3));
  CSpeechNonSpeechOverlap d(3, 0.01, in);
  std::string path = Dir.file("ro");
  vadtest::writeFile(path, "");
  FILE* ro = std::fopen(path.c_str(), "r");
  ASSERT_NE(ro, nullptr);
  Files.push_back(ro);
  vadtest::captureStderr([&] {
    EXPECT_EQ(d.appendFixPar(ro), -1);
    EXPECT_EQ(d.appendUpdPar(ro), -1);
    EXPECT_EQ(d.writePar(ro), -1);
  });
  std::string err = vadtest::captureStderr([&] { EXPECT_EQ(d.appendPar(ro), 1); });
  EXPECT_EQ(err.find("appendUPDparameter"), std::string::npos);
}

TEST_F(VocSelOvlTest, WriteParRewritesAllThreeClassesInPlace) {
  const std::string tail = "Tools.Other = 5\n";
  FILE* f = open(model(kSettings3, kSp3, kSi3, kOv3) + tail, "model");
  const std::string before = contents("model");
  CSpeechNonSpeechOverlap d(3, 0.01, f);
  const float x[3] = {2.0f, 2.0f, 2.0f};
  d.update(x, S);
  d.update(x, P);
  d.update(x, O);
  ASSERT_NE(compOf(d.getMixOv(d.getArgMaxOv())).m, kOv3[size_t(d.getArgMaxOv())].m);
  const Mix sp = {compOf(d.getMixSp(0))}, si = {compOf(d.getMixSi(0))};
  const Mix ov = {compOf(d.getMixOv(0)), compOf(d.getMixOv(1))};
  EXPECT_EQ(d.writePar(f), 0);
  std::fflush(f);
  // Counts rewritten to the same bytes, vectors character for character.
  EXPECT_EQ(contents("model"), model(kSettings3, sp, si, ov) + tail);
  EXPECT_EQ(contents("model").size(), before.size());
  CSpeechNonSpeechOverlap back(3, 0.01, f);
  EXPECT_EQ(back.getMixOv(0)->getMean()[1], asStored(ov[0].m[1]));
  EXPECT_EQ(back.getMixOv(1)->getVar()[2], asStored(ov[1].v[2]));
}

TEST_F(VocSelOvlTest, WriteBackOnDestructionThroughTheBase) {
  const std::string head = "VadDet.Update.Write = Yes\n";
  const std::string tail = "Tools.After = 1\n";
  FILE* f = open(head + model(kSettings3, kSp3, kSi3, kOv3) + tail, "model");
  CSpeechNonSpeech* p = new CSpeechNonSpeechOverlap(3, 0.01, f);
  CSpeechNonSpeechOverlap* q = static_cast<CSpeechNonSpeechOverlap*>(p);
  const float x[3] = {-3.0f, 0.5f, 9.0f};
  p->update(x, S);
  p->update(x, P);
  for (int k = 0; k < 3; ++k) p->update(x, OUO);  // OUO .. O adapts overlap here
  const Mix sp = {compOf(q->getMixSp(0))}, si = {compOf(q->getMixSi(0))};
  const Mix ov = {compOf(q->getMixOv(0)), compOf(q->getMixOv(1))};
  ASSERT_NE(ov, kOv3);
  const std::string before = contents("model");
  delete p;
  std::fflush(f);
  // Only the vectors change: every other byte of the file stays.
  EXPECT_EQ(contents("model"), head + model(kSettings3, sp, si, ov) + tail);
  EXPECT_NE(contents("model"), before);

  // With the write-back off nothing is written.
  FILE* g = open(model(kSettings3, kSp3, kSi3, kOv3), "model2");
  const std::string original = contents("model2");
  p = new CSpeechNonSpeechOverlap(3, 0.01, g);
  p->update(x, O);
  delete p;
  std::fflush(g);
  EXPECT_EQ(contents("model2"), original);
}

TEST_F(VocSelOvlTest, OverlapMixtureCountBelowOneIsFatal) {
  FILE* f = open(model("VadDet.Overlap.NrGauss = 0\n", kSp1, kSi1, kOv1));
  EXPECT_EXIT(CSpeechNonSpeechOverlap(1, 0.01, f), ::testing::ExitedWithCode(1),
              ::testing::Eq("FATAL vocsel       820, 'CSpeechNonSpeech' constructor: number of "
                            "mixtures below 1 for: VadDet.Overlap.NrGauss\n"));
}

TEST_F(VocSelOvlTest, OverlapSizesBeyondTheLongestRecordingAreFatal) {
  const struct {
    const char* settings;
    const char* line;
  } cases[] = {
      {"VadDet.Overlap.NrGauss = 1080002\n",
       "FATAL vocsel       821, 'CSpeechNonSpeech' constructor: more mixtures than frames of a recording for: "
       "VadDet.Overlap.NrGauss\n"},
      // the three-class detector's overlap duration of 1e5 s once ended in std::bad_alloc
      {"VadDet.Overlap.MinTime = 1e5\n",
       "FATAL vocsel       264, 'CSpeechNonSpeech' constructor minimum time longer than a recording\n"},
  };
  for (const auto& c : cases) {
    FILE* f = open(model(c.settings, kSp1, kSi1, kOv1));
    b2test::FatalResult r = b2test::runToExit([&] { CSpeechNonSpeechOverlap d(1, 0.01, f); });
    EXPECT_EQ(r.status, 1) << c.settings;
    EXPECT_EQ(r.err, c.line) << c.settings;
  }
}

}  // namespace

// The overlap mixtures are part of the model a detector must have read; and a
// mixture whose running estimate is not complete is scored as it was read, so
// the strictly-greater search can pick it again after its first adaptation.
TEST_F(VocSelOvlTest, ModelCheckAndTheFirstAdaptationOfAMixture) {
  const Mix ov2 = {{{0.0f}, {1.0f}}, {{10.0f}, {1.0f}}};
  {
    // Settings come first and win the lookup: two mixtures, the vectors of one.
    FILE* f = open(model("VadDet.Overlap.NrGauss = 2\n", kSp1, kSi1, {ov2[0]}));
    vadtest::captureStderr([&] {
      CSpeechNonSpeechOverlap d(1, 0.01, f);
      EXPECT_STREQ(d.unreadVectorKey(), "VadDet.Overlap.1.Mean");
      const CSpeechNonSpeech& base = d;
      EXPECT_STREQ(base.unreadVectorKey(), "VadDet.Overlap.1.Mean");
    });
  }
  FILE* f = open(model("VadDet.Update.MeansAndVars = Yes\n", kSp1, kSi1, ov2));
  CSpeechNonSpeechOverlap d(1, 0.01, f);
  EXPECT_EQ(d.unreadVectorKey(), nullptr);
  const float a = 9.0f, b = 9.5f, c = 1.0f;
  d.update(&a, O);
  ASSERT_EQ(d.getArgMaxOv(), 1);
  EXPECT_EQ(d.getMixOv(1)->getVar()[0], 0.0f);
  d.update(&b, O);  // still the nearer mixture, though its variance is 0
  EXPECT_EQ(d.getArgMaxOv(), 1);
  d.update(&c, O);
  EXPECT_EQ(d.getArgMaxOv(), 0);
  EXPECT_EQ(d.getMixOv(0)->getMean()[0], 1.0f);
}
