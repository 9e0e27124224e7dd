// Speech flags, duration-graph states and the two-class minimum-duration graph.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "vocsel.h"

namespace {

const SGraphFatal kFatal = {"CSpeechNonSpeechANN", 1255, 1302, 1306};
const float kInf = std::numeric_limits<float>::infinity();

std::vector<std::string> splitList(const char* list) {
  std::vector<std::string> out;
  std::string s(list), w;
  std::istringstream in(s);
  while (std::getline(in, w, ',')) {
    size_t b = w.find_first_not_of(' ');
    out.push_back(w.substr(b));
  }
  return out;
}

std::vector<int> preSlots(const CDurationGraph& g, int slot) {
  std::vector<int> v;
  const CObjStochasticState* s = g.state(slot);
  for (int k = 0; k < s->getNrPreStates(); ++k) v.push_back(g.slotOf(s->getPreState(k)));
  return v;
}

// The wiring written straight from the layout table (slot ranges and predecessor
// rules), independent of the builder's construction sequence.
std::vector<std::vector<int>> layoutOracle(int nSp, int nSi) {
  int m = std::min(nSp, nSi);
  int total = nSp + nSi + 2 * m + 2;
  std::vector<std::vector<int>> pre(static_cast<size_t>(total));
  auto c = [&](int k) { return k; };
  auto r = [&](int j) { return nSi + j; };
  int siMain = nSi + m + 1;
  auto d = [&](int k) { return nSi + m + 1 + k; };
  auto s = [&](int j) { return nSi + m + nSp + 1 + j; };
  pre[0] = {0, r(m), d(nSp)};
  pre[size_t(c(1))] = {0};
  for (int k = 2; k <= nSi; ++k) pre[size_t(c(k))] = {c(k - 1)};
  for (int k = m; k <= nSi; ++k) pre[size_t(r(1))].push_back(c(k));
  for (int j = 2; j <= m; ++j) pre[size_t(r(j))] = {r(j - 1), c(m - j + 1)};
  pre[size_t(siMain)] = {c(nSi), siMain, s(m)};
  pre[size_t(d(1))] = {siMain};
  for (int k = 2; k <= nSp; ++k) pre[size_t(d(k))] = {d(k - 1)};
  for (int k = m; k <= nSp; ++k) pre[size_t(s(1))].push_back(d(k));
  for (int j = 2; j <= m; ++j) pre[size_t(s(j))] = {s(j - 1), d(m - j + 1)};
  return pre;
}

struct GraphFixture {
  float LogSp = 0.0f, LogSi = 0.0f;
  CDurationGraph G;
  GraphFixture(float minSp, float minSi, double period) {
    G.buildTwoClass(minSp, minSi, period, &LogSp, &LogSi, kFatal);
  }
};

}  // namespace

TEST(SpeechFlag, OrderNamesAndGenerations) {
  std::vector<std::string> cur = splitList(kSpeechFlagNames);
  ASSERT_EQ(cur.size(), size_t(kNrSpeechFlags));
  for (int i = 0; i < kNrSpeechFlags; ++i) EXPECT_EQ(cur[size_t(i)], speechFlagName(ESpeechFlag(i)));
  EXPECT_EQ(int(INVALID), 0);
  EXPECT_EQ(int(U), 1);
  EXPECT_EQ(int(P), 2);
  EXPECT_EQ(int(O), 9);
  EXPECT_EQ(int(PUS), 10);
  EXPECT_EQ(int(S), 13);
  // Compared by position: at least PUS counts as speech, O does not.
  EXPECT_TRUE(PUS >= PUS && SUS >= PUS && S >= PUS);
  EXPECT_FALSE(O >= PUS);
  EXPECT_STREQ(speechFlagName(ESpeechFlag(14)), "?");

  // January 2001: the same names without INVALID, every number one lower.
  std::vector<std::string> y2001 = splitList(kSpeechFlagNames2001);
  ASSERT_EQ(y2001.size(), size_t(kNrSpeechFlags2001));
  for (int i = 0; i < kNrSpeechFlags2001; ++i) {
    EXPECT_EQ(y2001[size_t(i)], cur[size_t(i) + 1]);
    EXPECT_EQ(flagFrom2001(i), ESpeechFlag(i + 1));
    EXPECT_EQ(flagTo2001(ESpeechFlag(i + 1)), i);
  }
  EXPECT_EQ(flagTo2001(INVALID), -1);
  EXPECT_EQ(flagFrom2001(13), INVALID);

  // 1996: seven values, PUS is 4, no overlap values.
  std::vector<std::string> y1996 = splitList(kSpeechFlagNames1996);
  ASSERT_EQ(y1996.size(), size_t(kNrSpeechFlags1996));
  for (int i = 0; i < kNrSpeechFlags1996; ++i) {
    EXPECT_EQ(y1996[size_t(i)], speechFlagName(flagFrom1996(i)));
    EXPECT_EQ(flagTo1996(flagFrom1996(i)), i);
  }
  EXPECT_EQ(flagTo1996(PUS), 4);
  EXPECT_EQ(flagTo1996(S), 6);
  EXPECT_EQ(flagTo1996(O), -1);
  EXPECT_EQ(flagTo1996(INVALID), -1);
  EXPECT_EQ(flagFrom1996(7), INVALID);
}

TEST(DurationCounts, FloatSettingDividedAndTruncated) {
  struct Case {
    float minTime;
    int frames;  // float value / 0.01, truncated, at least 1
  } cases[] = {
      {0.2f, 20},   // 0.2f  = 0.200000003 -> 20.0000003
      {0.03f, 2},   // 0.03f = 0.0299999993 -> 2.99999993
      {0.04f, 3},   // 0.04f = 0.0399999991 -> 3.99999991
      {0.07f, 7},   // 0.07f = 0.0700000003
      {0.7f, 69},   // 0.7f  = 0.699999988
      {0.5f, 50},   // exact
      {0.02f, 1},   // 1.99999996
      {0.01f, 1},   // 0.99999998 -> 0, raised to 1
      {0.0f, 1},
      {-0.5f, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(durationFrames(c.minTime, 0.01), c.frames) << c.minTime;
    // The programs pass 160/16000, the same double as 0.01.
    EXPECT_EQ(durationFrames(c.minTime, 160.0 / 16000.0), c.frames) << c.minTime;
  }
  EXPECT_EQ(durationFrames(std::nanf(""), 0.01), 1);

  SDurationCounts d = calcDurationCounts(0.2f, 0.2f, 0.01);
  EXPECT_EQ(d.SiToSp, 20);
  EXPECT_EQ(d.SpToSi, 20);
  EXPECT_EQ(d.SpToSp, 20);
  EXPECT_EQ(d.SiToSi, 20);
  EXPECT_EQ(d.Total, 82);
  SDurationCounts z = calcDurationCounts(0.0f, -1.0f, 0.01);
  EXPECT_EQ(z.SiToSp + z.SpToSi + z.SpToSp + z.SiToSi, 4);
  EXPECT_EQ(z.Total, 6);
  // Speech minimum gives SiToSp, silence minimum gives SpToSi.
  SDurationCounts u = calcDurationCounts(0.03f, 0.05f, 0.01);
  EXPECT_EQ(u.SiToSp, 2);
  EXPECT_EQ(u.SpToSi, 5);
  EXPECT_EQ(u.SpToSp, 2);
  EXPECT_EQ(u.Total, 2 + 5 + 4 + 2);
}

TEST(DurationGraph, WiringTables) {
  struct Case {
    float minSp, minSi;  // seconds at a 1 s frame period: the frame counts themselves
    int total;
    // slot -> predecessor slots in list order, from the worked examples
    std::vector<std::pair<int, std::vector<int>>> known;
  } cases[] = {
      {20.0f, 20.0f, 82,
       {{0, {0, 40, 61}},
        {1, {0}},
        {20, {19}},
        {21, {20}},
        {22, {21, 19}},
        {40, {39, 1}},
        {41, {20, 41, 81}},
        {42, {41}},
        {61, {60}},
        {62, {61}},
        {63, {62, 60}},
        {81, {80, 42}}}},
      {3.0f, 5.0f, 16,
       {{0, {0, 8, 12}},
        {1, {0}},
        {2, {1}},
        {3, {2}},
        {4, {3}},
        {5, {4}},
        {6, {3, 4, 5}},
        {7, {6, 2}},
        {8, {7, 1}},
        {9, {5, 9, 15}},
        {10, {9}},
        {11, {10}},
        {12, {11}},
        {13, {12}},
        {14, {13, 11}},
        {15, {14, 10}}}},
      {0.0f, 0.0f, 6, {{0, {0, 2, 4}}, {1, {0}}, {2, {1}}, {3, {1, 3, 5}}, {4, {3}}, {5, {4}}}},
      {5.0f, 3.0f, 16, {}},
      {7.0f, 2.0f, 15, {}},
      {1.0f, 4.0f, 9, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "minSp " << c.minSp << " minSi " << c.minSi);
    GraphFixture f(c.minSp, c.minSi, 1.0);
    const CDurationGraph& g = f.G;
    ASSERT_EQ(g.TotalStates, c.total);
    for (const auto& k : c.known) EXPECT_EQ(preSlots(g, k.first), k.second) << "slot " << k.first;

    int nSp = g.CountSiToSp, nSi = g.CountSpToSi, m = g.CountSpToSp;
    EXPECT_EQ(g.CountSiToSi, m);
    std::vector<std::vector<int>> oracle = layoutOracle(nSp, nSi);
    ASSERT_EQ(int(oracle.size()), g.TotalStates);
    for (int i = 0; i < g.TotalStates; ++i) {
      EXPECT_EQ(preSlots(g, i), oracle[size_t(i)]) << "slot " << i;
      // Speech-density states: SpMain, r chain, d chain.
      bool speech = i == 0 || (i > nSi && i <= nSi + m) || (i > nSi + m + 1 && i <= nSi + m + nSp + 1);
      EXPECT_EQ(g.state(i)->getVocSelType(), speech ? S : P) << "slot " << i;
      EXPECT_EQ(g.state(i)->PropDens, speech ? &f.LogSp : &f.LogSi) << "slot " << i;
      EXPECT_EQ(g.state(i)->getAlpha(), kLowestAlpha);
    }
    EXPECT_EQ(g.SpMain, g.state(0));
    EXPECT_EQ(g.SiMain, g.state(nSi + m + 1));
  }
}

TEST(DurationGraph, FirstFrameAfterReset) {
  GraphFixture f(0.2f, 0.2f, 0.01);
  CDurationGraph& g = f.G;
  g.reset();
  const int siSlot = g.slotOf(g.SiMain);
  ASSERT_EQ(siSlot, 41);
  EXPECT_EQ(g.SiMain->getAlpha(), 1.0f);
  f.LogSp = -0.5f;
  f.LogSi = -2.0f;
  int best = g.stepFromLowest();
  // Only SiMain and d(1) have SiMain among their predecessors.
  for (int i = 0; i < g.TotalStates; ++i) {
    float dens = *g.state(i)->PropDens;
    float want = (i == siSlot || i == siSlot + 1) ? 1.0f + dens : kLowestAlpha + dens;
    EXPECT_EQ(g.state(i)->getTmpAlpha(), want) << "slot " << i;
  }
  EXPECT_EQ(best, siSlot + 1);  // d(1): 0.5 beats SiMain's -1.0
  EXPECT_EQ(g.state(siSlot + 1)->getAlpha(), 0.0f);
  EXPECT_EQ(g.SiMain->getAlpha(), -1.5f);
  // So the first frame can only be silence or undecided: SpMain is out of reach.
  EXPECT_EQ(g.weightSp(), 0.0);
}

TEST(DurationGraph, TiesGoToTheLowerSlot) {
  for (int fromLowest = 0; fromLowest < 2; ++fromLowest) {
    GraphFixture f(0.05f, 0.03f, 0.01);
    CDurationGraph& g = f.G;
    // Every state at 0 with equal densities: every TmpAlpha ties, slot 0 wins.
    for (int i = 0; i < g.TotalStates; ++i) g.state(i)->setAlpha(0.0f);
    f.LogSp = f.LogSi = -0.25f;
    EXPECT_EQ(fromLowest ? g.stepFromLowest() : g.step(), 0);
    for (int i = 0; i < g.TotalStates; ++i) EXPECT_EQ(g.state(i)->getAlpha(), 0.0f);
    EXPECT_EQ(g.weightSp(), 0.5);

    // After a reset SiMain and d(1) tie at 1 + 0: SiMain has the lower slot.
    g.reset();
    f.LogSp = f.LogSi = 0.0f;
    int best = fromLowest ? g.stepFromLowest() : g.step();
    EXPECT_EQ(g.state(best), g.SiMain);
  }
}

// Both steps against a brute-force recursion over the layout oracle: every new
// score from the previous scores only, the first maximum as the best state.
TEST(DurationGraph, StepMatchesRecursionOverManyFrames) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> dist(-6.0f, 1.0f);
  for (int fromLowest = 0; fromLowest < 2; ++fromLowest) {
    GraphFixture f(4.0f, 6.0f, 1.0);
    CDurationGraph& g = f.G;
    std::vector<std::vector<int>> pre = layoutOracle(g.CountSiToSp, g.CountSpToSi);
    g.reset();
    std::vector<float> alpha(size_t(g.TotalStates));
    for (int i = 0; i < g.TotalStates; ++i) alpha[size_t(i)] = g.state(i)->getAlpha();
    for (int frame = 0; frame < 300; ++frame) {
      f.LogSp = dist(rng);
      f.LogSi = dist(rng);
      std::vector<float> tmp(alpha.size());
      int wantBest = 0;
      float bestVal = kLowestAlpha;
      for (size_t i = 0; i < alpha.size(); ++i) {
        float mx = alpha[size_t(pre[i][0])];
        for (int p : pre[i]) mx = std::max(mx, alpha[size_t(p)]);
        tmp[i] = mx + *g.state(int(i))->PropDens;
        bool better = fromLowest ? tmp[i] > bestVal : (i == 0 || tmp[i] > bestVal);
        if (better) {
          wantBest = int(i);
          bestVal = tmp[i];
        }
      }
      for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = tmp[i] - bestVal;
      int best = fromLowest ? g.stepFromLowest() : g.step();
      ASSERT_EQ(best, wantBest) << "frame " << frame;
      for (int i = 0; i < g.TotalStates; ++i)
        ASSERT_EQ(g.state(i)->getAlpha(), alpha[size_t(i)]) << "frame " << frame << " slot " << i;
    }
  }
}

TEST(DurationGraph, AllScoresMinusInfinity) {
  GraphFixture f(0.03f, 0.03f, 0.01);
  CDurationGraph& g = f.G;
  g.reset();
  f.LogSp = f.LogSi = -kInf;
  // From the lowest float: slot 0 counts as best, every score stays -infinity.
  EXPECT_EQ(g.stepFromLowest(), 0);
  for (int i = 0; i < g.TotalStates; ++i) EXPECT_EQ(g.state(i)->getAlpha(), -kInf);
  EXPECT_TRUE(std::isnan(g.weightSp()));
  f.LogSp = f.LogSi = 0.0f;
  EXPECT_EQ(g.stepFromLowest(), 0);
  for (int i = 0; i < g.TotalStates; ++i) EXPECT_EQ(g.state(i)->getAlpha(), -kInf);
}

TEST(StochasticState, ConstructionStepAndCompare) {
  float dens = -1.5f;
  CObjStochasticState a(&dens, nullptr, S);
  EXPECT_EQ(a.getNrPreStates(), 0);
  EXPECT_EQ(a.getAlpha(), kLowestAlpha);
  EXPECT_EQ(a.TmpAlpha, kLowestAlpha);
  CObjStochasticState b(&dens, &a, nullptr, P);
  ASSERT_EQ(b.getNrPreStates(), 1);
  CObjStochasticState c(&dens, &a, &b, P);
  ASSERT_EQ(c.getNrPreStates(), 2);
  EXPECT_EQ(c.getPreState(0), &a);
  EXPECT_EQ(c.getPreState(1), &b);
  EXPECT_EQ(c.getVocSelType(), P);

  // Predecessors all at the lowest value: the state stays there (plus its density).
  EXPECT_EQ(c.calcAlpha(), kLowestAlpha + dens);
  a.setAlpha(-3.0f);
  b.setAlpha(-2.0f);
  EXPECT_EQ(c.calcAlpha(), -3.5f);
  c.normAlpha(-3.5f);
  EXPECT_EQ(c.getAlpha(), 0.0f);
  c.addPreState(nullptr);
  EXPECT_EQ(c.getNrPreStates(), 2);
  c.clearPreState();
  EXPECT_EQ(c.getNrPreStates(), 0);

  struct Case {
    float x, y;
    int want;
  } cases[] = {
      {2.9f, 0.5f, 2},      // 2.4 truncated
      {0.5f, 2.9f, -2},
      {-0.2f, 0.5f, 0},     // closer than 1: equal
      {0.0f, kLowestAlpha, INT_MAX},   // does not fit an int: saturates
      {kLowestAlpha, 0.0f, INT_MIN},
      {-kInf, 0.0f, INT_MIN},
      {std::nanf(""), 0.0f, 0},
      {1.0e9f, 0.0f, 1000000000},
  };
  for (const Case& k : cases) {
    CObjStochasticState x(&dens, nullptr, S), y(&dens, nullptr, S);
    x.setAlpha(k.x);
    y.setAlpha(k.y);
    EXPECT_EQ(x.compare(&y), k.want) << k.x << " vs " << k.y;
  }
}

TEST(DurationGraph, NotCopyableAndRebuildable) {
  static_assert(!std::is_copy_constructible<CDurationGraph>::value, "graph must not be copied");
  static_assert(!std::is_copy_assignable<CDurationGraph>::value, "graph must not be copied");
  static_assert(!std::is_copy_constructible<CObjStochasticState>::value, "state must not be copied");
  GraphFixture f(0.2f, 0.2f, 0.01);
  f.G.buildTwoClass(0.03f, 0.05f, 0.01, &f.LogSp, &f.LogSi, kFatal);
  EXPECT_EQ(f.G.TotalStates, 2 + 5 + 4 + 2);
  f.G.destroy();
  EXPECT_FALSE(f.G.isBuilt());
  EXPECT_EQ(f.G.TotalStates, 0);
}

TEST(DurationGraphDeathTest, BuilderFatalLines) {
  // "FATAL %-12s %3d, %s\n" with module vocsel.
  EXPECT_EXIT(
      {
        CDurationGraph g;
        g.allocate(3, kFatal);
        g.checkBuilt(2, kFatal);
      },
      testing::ExitedWithCode(1),
      "^FATAL vocsel       1302, 'CSpeechNonSpeechANN' constructor internal model-structure error\n$");
  EXPECT_EXIT(
      {
        CDurationGraph g;
        g.allocate(3, kFatal);
        g.checkBuilt(3, kFatal);
      },
      testing::ExitedWithCode(1),
      "^FATAL vocsel       1306, 'CSpeechNonSpeechANN' constructor out of memory\n$");
}

namespace {

// The per-object form of one frame: each state's calcAlpha in slot order, then
// every normAlpha. fromLowest: the running best starts at kLowestAlpha instead of
// slot 0's value.
int referenceStep(CDurationGraph& g, bool fromLowest) {
  int best = 0;
  float bestVal = kLowestAlpha;
  for (int i = 0; i < g.TotalStates; ++i) {
    float t = g.state(i)->calcAlpha();
    if ((!fromLowest && i == 0) || t > bestVal) {
      best = i;
      bestVal = t;
    }
  }
  for (int i = 0; i < g.TotalStates; ++i) g.state(i)->normAlpha(bestVal);
  return best;
}

uint32_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Every Alpha and TmpAlpha of two graphs of the same shape, bit for bit (NaN
// payloads and the sign of zero included).
void expectSameScores(const CDurationGraph& got, const CDurationGraph& want, int frame) {
  ASSERT_EQ(got.TotalStates, want.TotalStates);
  for (int i = 0; i < got.TotalStates; ++i) {
    ASSERT_EQ(bitsOf(got.state(i)->getAlpha()), bitsOf(want.state(i)->getAlpha()))
        << "frame " << frame << " slot " << i << ": " << got.state(i)->getAlpha() << " vs "
        << want.state(i)->getAlpha();
    ASSERT_EQ(bitsOf(got.state(i)->getTmpAlpha()), bitsOf(want.state(i)->getTmpAlpha()))
        << "frame " << frame << " slot " << i;
  }
}

// Densities for the side-by-side runs: mostly ordinary values, with repeats (ties
// between classes and frames), the lowest float, infinities, NaN and signed zeros.
struct SDensityDraw {
  std::mt19937 Rng;
  float Last = 0.0f;
  explicit SDensityDraw(unsigned seed) : Rng(seed) {}
  float next() {
    std::uniform_int_distribution<int> kind(0, 19);
    std::uniform_real_distribution<float> value(-6.0f, 1.0f);
    float v;
    switch (kind(Rng)) {
      case 0: v = Last; break;
      case 1: v = kLowestAlpha; break;
      case 2: v = -kInf; break;
      case 3: v = std::nanf(""); break;
      case 4: v = kInf; break;
      case 5: v = -0.0f; break;
      case 6: v = 0.0f; break;
      case 7: v = -1.0f; break;
      default: v = value(Rng); break;
    }
    Last = v;
    return v;
  }
};

// Between frames, the callers' writes: a reset now and then, single Alpha values
// set (ordinary, equal, extreme, NaN), applied to both graphs alike.
void disturbBoth(CDurationGraph& a, CDurationGraph& b, std::mt19937& rng, SDensityDraw& d) {
  std::uniform_int_distribution<int> what(0, 29);
  const int w = what(rng);
  if (w == 0) {
    a.reset();
    b.reset();
  } else if (w < 4) {
    std::uniform_int_distribution<int> slot(0, a.TotalStates - 1);
    const int s = slot(rng);
    const float v = d.next();
    a.state(s)->setAlpha(v);
    b.state(s)->setAlpha(v);
  }
}

// A graph of total slots wired at random through allocate/addPreState: 0 to 5
// predecessors a slot (itself and repeats included), one of three densities, and
// for some slots a predecessor that is no slot of the graph.
void buildRandomWiring(CDurationGraph& g, int total, unsigned seed, float* dens,
                       CObjStochasticState* outside) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> nrPre(0, 5), densOf(0, 2), slot(0, total - 1), rare(0, 15);
  g.allocate(total, kFatal);
  for (int i = 0; i < total; ++i)
    g.StateArray[i] = new CObjStochasticState(&dens[densOf(rng)], nullptr, i % 2 ? S : P);
  g.checkBuilt(total, kFatal);
  for (int i = 0; i < total; ++i) {
    const int n = nrPre(rng);
    for (int k = 0; k < n; ++k)
      g.state(i)->addPreState(rare(rng) == 0 ? outside : g.state(slot(rng)));
  }
  g.SpMain = g.state(0);
  g.SiMain = g.state(total - 1);
}

}  // namespace

// The step against the per-object form on two graphs built alike: the same
// densities and the same writes between frames give the same best slot and the
// same bits in every Alpha and TmpAlpha.
TEST(DurationGraph, StepBitIdenticalToPerStateForm) {
  struct Case {
    float minSp, minSi;  // frames at a 1 s frame period
  } cases[] = {{20.0f, 20.0f}, {3.0f, 5.0f}, {5.0f, 3.0f}, {1.0f, 1.0f}, {7.0f, 2.0f}, {30.0f, 50.0f}};
  for (int fromLowest = 0; fromLowest < 2; ++fromLowest) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "fromLowest " << fromLowest << " minSp " << c.minSp
                                      << " minSi " << c.minSi);
      float logSp = 0.0f, logSi = 0.0f;
      CDurationGraph g, ref;
      g.buildTwoClass(c.minSp, c.minSi, 1.0, &logSp, &logSi, kFatal);
      ref.buildTwoClass(c.minSp, c.minSi, 1.0, &logSp, &logSi, kFatal);
      g.reset();
      ref.reset();
      SDensityDraw d(unsigned(c.minSp * 100 + c.minSi) + unsigned(fromLowest));
      std::mt19937 rng(7);
      for (int frame = 0; frame < 2000; ++frame) {
        logSp = d.next();
        logSi = d.next();
        const int want = referenceStep(ref, fromLowest);
        ASSERT_EQ(fromLowest ? g.stepFromLowest() : g.step(), want) << "frame " << frame;
        expectSameScores(g, ref, frame);
        disturbBoth(g, ref, rng, d);
      }
    }
  }
}

TEST(DurationGraph, HandWiredStepBitIdenticalToPerStateForm) {
  for (int fromLowest = 0; fromLowest < 2; ++fromLowest) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(testing::Message() << "fromLowest " << fromLowest << " seed " << seed);
      float dens[3] = {0.0f, 0.0f, 0.0f};
      CObjStochasticState outside(&dens[0], nullptr, U);
      outside.setAlpha(-2.5f);
      CDurationGraph g, ref;
      const int total = 5 + int(seed) * 7;
      buildRandomWiring(g, total, seed, dens, &outside);
      buildRandomWiring(ref, total, seed, dens, &outside);
      SDensityDraw d(seed * 31u);
      std::mt19937 rng(seed);
      for (int frame = 0; frame < 600; ++frame) {
        for (float& v : dens) v = d.next();
        if (frame % 97 == 0) outside.setAlpha(d.next());
        if (frame == 300) {
          // Wiring changed after the graph has stepped: the next step must follow it.
          for (CDurationGraph* x : {&g, &ref}) {
            x->state(1)->clearPreState();
            x->state(1)->addPreState(x->state(total - 1));
            x->state(total - 1)->addPreState(x->state(1));
          }
        }
        const int want = referenceStep(ref, fromLowest);
        ASSERT_EQ(fromLowest ? g.stepFromLowest() : g.step(), want) << "frame " << frame;
        expectSameScores(g, ref, frame);
        disturbBoth(g, ref, rng, d);
      }
    }
  }
}

// The values a caller writes between frames are the ones the next frame starts
// from, after the graph has stepped: set by hand, and by reset.
TEST(DurationGraph, WritesBetweenStepsAreSeen) {
  GraphFixture f(1.0f, 1.0f, 1.0);  // 6 slots: 0 SpMain, 1 c1, 2 r1, 3 SiMain, 4 d1, 5 s1
  CDurationGraph& g = f.G;
  g.reset();
  f.LogSp = -1.0f;
  f.LogSi = -2.0f;
  g.stepFromLowest();
  const float set[6] = {-3.0f, 0.5f, -7.0f, -1.0f, 2.0f, -4.0f};
  for (int i = 0; i < 6; ++i) g.state(i)->setAlpha(set[i]);
  // Predecessors (layout table): 0 {0,2,4}, 1 {0}, 2 {1}, 3 {1,3,5}, 4 {3}, 5 {4}.
  const float tmp[6] = {2.0f - 1.0f, -3.0f - 2.0f, 0.5f - 1.0f, 0.5f - 2.0f, -1.0f - 1.0f, 2.0f - 2.0f};
  EXPECT_EQ(g.stepFromLowest(), 0);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(g.state(i)->getTmpAlpha(), tmp[i]) << "slot " << i;
    EXPECT_EQ(g.state(i)->getAlpha(), tmp[i] - 1.0f) << "slot " << i;
  }
  // After a reset the frame is the first one again: only SiMain (1) reaches SiMain and d1.
  g.reset();
  EXPECT_EQ(g.step(), 4);  // d1: 1 - 1 beats SiMain's 1 - 2
  EXPECT_EQ(g.state(4)->getTmpAlpha(), 0.0f);
  EXPECT_EQ(g.state(3)->getTmpAlpha(), -1.0f);
  EXPECT_EQ(g.state(0)->getTmpAlpha(), kLowestAlpha - 1.0f);
}

// step() keeps slot 0's value as the running best even when it is NaN: nothing
// beats it, and every score turns NaN.
TEST(DurationGraph, StepWithNaNInSlotZero) {
  GraphFixture f(1.0f, 1.0f, 1.0);
  CDurationGraph& g = f.G;
  g.reset();
  g.SpMain->setAlpha(std::nanf(""));
  f.LogSp = f.LogSi = 0.0f;
  EXPECT_EQ(g.step(), 0);
  for (int i = 0; i < g.TotalStates; ++i) EXPECT_TRUE(std::isnan(g.state(i)->getAlpha())) << i;
  // From the lowest float the NaN is passed over: SiMain's 1 + 0 is best.
  g.reset();
  g.SpMain->setAlpha(std::nanf(""));
  EXPECT_EQ(g.state(g.stepFromLowest()), g.SiMain);
}
