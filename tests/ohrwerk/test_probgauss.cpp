// Gaussian densities: keys, log density against closed forms, the two
// adaptation modes, and the append and in-place forms of their entries.
#include "probgauss.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "paramfile.h"
#include "testsupport.h"

namespace {

using vadtest::vecEntry;

class ProbGaussTest : public vadtest::ParamFileTest {};

// Closed form: sum of -0.5 (ln(2 pi v) + (x - m)^2 / v), in long double.
long double naiveLogDensity(const std::vector<float>& x, const std::vector<float>& m,
                            const std::vector<float>& v) {
  long double s = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    long double d = (long double)x[i] - m[i];
    s += -0.5L * (std::log(2.0L * 3.14159265358979323846L * v[i]) + d * d / v[i]);
  }
  return s;
}

TEST_F(ProbGaussTest, KeysFromPrefixAndIndex) {
  std::string text = "VadDet.Silent.UpdateTau = 2.0\n" +
                     vecEntry("VadDet.Silent.1.Mean", {9, 9}) + vecEntry("VadDet.Silent.10.Mean", {1, 2}) +
                     vecEntry("VadDet.Silent.10.Var", {3, 4}) + vecEntry("VadDet.Silent.Mean", {5, 6});
  FILE* f = open(text);
  CProbGaussVar g10(2, 0.01, f, "VadDet.Silent.", 1, 10);
  EXPECT_STREQ(g10.getMeanKey(), "VadDet.Silent.10.Mean");
  EXPECT_STREQ(g10.getVarKey(), "VadDet.Silent.10.Var");
  EXPECT_STREQ(g10.getTauKey(), "VadDet.Silent.UpdateTau");
  EXPECT_EQ(g10.getMean()[0], 1.0f);
  EXPECT_EQ(g10.getMean()[1], 2.0f);
  EXPECT_EQ(g10.getVar()[0], 3.0f);
  EXPECT_EQ(g10.getVar()[1], 4.0f);
  // Every component of the class shares the one UpdateTau entry.
  EXPECT_EQ(g10.getTauUpdate(), 2.0f);
  std::string err = vadtest::captureStderr([&] {
    CProbGaussVar g0(2, 0.01, f, "VadDet.Silent.", 1, 0);
    EXPECT_EQ(g0.getTauUpdate(), 2.0f);
    EXPECT_EQ(g0.getMean()[0], 0.0f);  // missing entries keep zeros
  });
  EXPECT_NE(err.find("VadDet.Silent.0.Mean"), std::string::npos);
  EXPECT_NE(err.find("VadDet.Silent.0.Var"), std::string::npos);

  // A negative index gives the keys without index (one Gaussian per class).
  err = vadtest::captureStderr([&] {
    CProbGaussVar g(2, 0.01, f, "VadDet.Silent.", 1, -1);
    EXPECT_STREQ(g.getMeanKey(), "VadDet.Silent.Mean");
    EXPECT_STREQ(g.getVarKey(), "VadDet.Silent.Var");
    EXPECT_EQ(g.getMean()[1], 6.0f);
  });

  // A stored vector of another length is not taken.
  err = vadtest::captureStderr([&] {
    CProbGaussVar g(3, 0.01, f, "VadDet.Silent.", 1, 10);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g.getMean()[i], 0.0f);
  });
  EXPECT_NE(err.find("348"), std::string::npos);
}

TEST_F(ProbGaussTest, LogDensityAgainstClosedForm) {
  struct Case {
    std::vector<float> m, v, x;
  } cases[] = {
      {{0.0f}, {1.0f}, {0.0f}},
      {{1.5f}, {0.25f}, {-2.0f}},
      {{0.0f, -3.0f, 10.0f}, {2.0f, 0.5f, 100.0f}, {1.0f, -2.5f, 30.0f}},
      {{1e3f, 0.0f, 0.0f}, {1e-4f, 1e4f, 1.0f}, {1e3f + 0.01f, 5.0f, -1.0f}},
  };
  for (const Case& c : cases) {
    unsigned n = unsigned(c.m.size());
    FILE* f = open(vecEntry("G.0.Mean", c.m) + vecEntry("G.0.Var", c.v));
    CProbGaussVar g(n, 0.01, f, "G.", 0, 0);
    long double want = naiveLogDensity(c.x, c.m, c.v);
    EXPECT_NEAR(double(g.getLogProb(c.x.data())), double(want), 1e-9 * (1 + std::fabs(double(want))));
    // At the mean the density is LogDet.
    EXPECT_NEAR(g.getLogProb(c.m.data()), double(naiveLogDensity(c.m, c.m, c.v)), 1e-9);
    EXPECT_DOUBLE_EQ(g.getLogProb(c.m.data()), g.getLogDet());
  }
  // No values: LogDet of an empty product is 0.
  FILE* f = open("");
  CProbGaussVar g0(0, 0.01, f, "G.", 0, 0);
  EXPECT_EQ(g0.getLogProb(nullptr), 0.0);
}

TEST_F(ProbGaussTest, WithoutVariancesTheUnitVarianceIsScored) {
  // No entries: zero means and variances. The formula's LogDet is +inf, but the
  // score divides by 1.0 in every dimension, around the zero mean.
  std::string err = vadtest::captureStderr([&] {
    FILE* f = open("");
    CProbGaussVar g(2, 0.01, f, "G.", 0, 0);
    EXPECT_EQ(g.getVar()[0], 0.0f);
    EXPECT_TRUE(std::isinf(g.getLogDet()) && g.getLogDet() > 0);
    EXPECT_TRUE(g.isGuarded());
    float x[2] = {1.0f, 0.0f};
    EXPECT_NEAR(g.getLogProb(x), double(naiveLogDensity({1.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 1.0f})), 1e-12);
  });
}

// Degenerate stored variances against the finite model they were read as: the
// component is scored exactly as the untouched model, and a file written from
// it gets the usable variances of the stored statistics and the read ones elsewhere.
TEST_F(ProbGaussTest, DegenerateVariancesScoreAsTheModelRead) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> readMean = {1.0f, -2.0f, 0.5f}, readVar = {2.0f, 0.5f, 4.0f};
  struct Case {
    const char* what;
    std::vector<float> var;
  } cases[] = {
      {"all zero", {0.0f, 0.0f, 0.0f}},   {"one zero", {3.0f, 0.0f, 1.0f}}, {"negative", {3.0f, -1.0f, 1.0f}},
      {"NaN", {nan, 0.25f, 1.0f}},         {"infinite", {3.0f, 0.25f, inf}},
  };
  const std::string text = vecEntry("G.0.Mean", readMean) + vecEntry("G.0.Var", readVar);
  const std::vector<std::vector<float>> xs = {{1.0f, -2.0f, 0.5f}, {0.0f, 3.0f, -1.0f}, {10.0f, 0.0f, 2.5f}};
  for (const Case& c : cases) {
    FILE* f = open(text, std::string("deg-") + c.what);
    CProbGaussVar ref(3, 0.01, f, "G.", 1, 0);
    CProbGaussVar g(3, 0.01, f, "G.", 1, 0);
    for (int i = 0; i < 3; ++i) {
      g.getVar()[i] = c.var[size_t(i)];
      g.getMean()[i] = 7.0f;  // the stored mean is not scored while a variance is unusable
    }
    g.recalcLogDet();
    EXPECT_TRUE(g.isGuarded()) << c.what;
    for (const auto& x : xs) {
      const double got = g.getLogProb(x.data());
      EXPECT_TRUE(std::isfinite(got)) << c.what;
      EXPECT_EQ(got, ref.getLogProb(x.data())) << c.what;
      EXPECT_NEAR(got, double(naiveLogDensity(x, readMean, readVar)), 1e-9 * (1 + std::fabs(got))) << c.what;
    }
    // In place: usable stored variances stay, the others become the read ones.
    EXPECT_EQ(g.writePar(), 0) << c.what;
    std::fflush(f);
    std::vector<float> want(3);
    for (size_t i = 0; i < 3; ++i) want[i] = gaussVarUsable(c.var[i]) ? c.var[i] : readVar[i];
    EXPECT_EQ(vadtest::readFile(Dir.file(std::string("deg-") + c.what)),
              vecEntry("G.0.Mean", {7.0f, 7.0f, 7.0f}) + vecEntry("G.0.Var", want))
        << c.what;
    // The statistics themselves are not touched by the write.
    EXPECT_EQ(std::memcmp(g.getVar(), c.var.data(), 3 * sizeof(float)), 0) << c.what;
  }
}

TEST_F(ProbGaussTest, WrittenVariancesAreNeverDegenerate) {
  // A component without entries (zero variances), adapted once as a running
  // mean, written in both forms: every variance written is usable.
  FILE* in = open("G.UpdateTau = 1.0\n");
  std::string err = vadtest::captureStderr([&] {
    CProbGaussVar g(2, 0.01, in, "G.", 0, 0);
    float x[2] = {4.0f, -1.0f};
    g.updateProb(x);
    EXPECT_EQ(g.getVar()[0], 0.0f);
    FILE* out = open("", "app");
    EXPECT_EQ(g.appendUpdPar(out), 0);
    std::fflush(out);
    EXPECT_EQ(vadtest::readFile(Dir.file("app")),
              vecEntry("G.0.Mean", {4.0f, -1.0f}) + vecEntry("G.0.Var", {kGaussFallbackVar, kGaussFallbackVar}));
    CProbGaussVar back(2, 0.01, out, "G.", 0, 0);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(gaussVarUsable(back.getVar()[i]));
  });
}

// A running mean replaces the model as read only once it rests on the frames
// the time constant spans (3 for 0.03 s at 0.01 s); exponential forgetting at once.
TEST_F(ProbGaussTest, RunningMeanIsScoredOnceItSpansTheTimeConstant) {
  EXPECT_EQ(runningMinAdapt(1.0f, 0.01), 100);
  EXPECT_EQ(runningMinAdapt(0.03f, 0.01), 3);
  EXPECT_EQ(runningMinAdapt(0.0f, 0.01), 2);
  const std::vector<float> readMean = {0.0f}, readVar = {9.0f};
  FILE* f = open("G.UpdateTau = 0.03\n" + vecEntry("G.0.Mean", readMean) + vecEntry("G.0.Var", readVar));
  CProbGaussVar ref(1, 0.01, f, "G.", 0, 0);
  CProbGaussVar g(1, 0.01, f, "G.", 0, 0);
  const float y = 2.5f;
  const float vals[3] = {1.0f, 2.0f, 6.0f};
  for (int n = 0; n < 3; ++n) {
    g.updateProb(&vals[n]);
    if (n < 2) {
      EXPECT_TRUE(g.isGuarded()) << n;
      EXPECT_EQ(g.getLogProb(&y), ref.getLogProb(&y)) << n;
    }
  }
  // Mean 3, variance 14/3, scored by the formula.
  EXPECT_FALSE(g.isGuarded());
  EXPECT_FLOAT_EQ(g.getMean()[0], 3.0f);
  EXPECT_FLOAT_EQ(g.getVar()[0], 14.0f / 3.0f);
  EXPECT_EQ(g.getLogProb(&y), gaussLogDensity(&y, g.getMean(), g.getVar(), 1, g.getLogDet()));

  FILE* fs = open(vecEntry("G.0.Mean", readMean) + vecEntry("G.0.Var", readVar));
  CProbGaussVar st(1, 0.01, fs, "G.", 1, 0);
  st.updateProb(&vals[2]);
  EXPECT_FALSE(st.isGuarded());
  EXPECT_EQ(st.getLogProb(&y), gaussLogDensity(&y, st.getMean(), st.getVar(), 1, st.getLogDet()));
}

TEST_F(ProbGaussTest, TellsWhichVectorsWereRead) {
  struct Case {
    std::string text;
    bool mean, var;
  } cases[] = {
      {vecEntry("G.0.Mean", {1, 2}) + vecEntry("G.0.Var", {1, 1}), true, true},
      {vecEntry("G.0.Var", {1, 1}), false, true},
      {vecEntry("G.0.Mean", {1, 2}) + vecEntry("G.0.Var", {1, 1, 1}), true, false},  // stored length 3
      {"", false, false},
  };
  for (const Case& c : cases) {
    FILE* f = open(c.text);
    vadtest::captureStderr([&] {
      CProbGaussVar g(2, 0.01, f, "G.", 0, 0);
      EXPECT_EQ(g.isMeanRead(), c.mean) << c.text;
      EXPECT_EQ(g.isVarRead(), c.var) << c.text;
    });
  }
}

TEST_F(ProbGaussTest, TinyVariancesOfALongVectorStayFinite) {
  // The product of 24 variances of 1e-20 underflows; the score does not.
  std::vector<float> m(24, 0.0f), v(24, 1e-20f), x(24, 1e-10f);
  FILE* f = open(vecEntry("G.0.Mean", m) + vecEntry("G.0.Var", v));
  CProbGaussVar g(24, 0.01, f, "G.", 0, 0);
  EXPECT_TRUE(std::isinf(g.getLogDet()));
  long double want = naiveLogDensity(x, m, v);
  EXPECT_NEAR(g.getLogProb(x.data()), double(want), 1e-9 * std::fabs(double(want)));
}

TEST_F(ProbGaussTest, RunningMeanAndVariance) {
  // Whatever the file holds, the first adaptation takes the vector as mean and
  // zero variances; after 1, 2, 6 the mean is 3 and the variance (divisor n) 14/3.
  FILE* f = open(vecEntry("G.0.Mean", {100.0f, -7.0f}) + vecEntry("G.0.Var", {5.0f, 5.0f}) +
                 "G.UpdateTau = 0.5\n");
  CProbGaussVar g(2, 0.01, f, "G.", 0, 0);
  EXPECT_EQ(g.getTf(), 1.0);
  float a[2] = {1.0f, 4.0f};
  g.updateProb(a);
  EXPECT_EQ(g.getMean()[0], 1.0f);
  EXPECT_EQ(g.getMean()[1], 4.0f);
  EXPECT_EQ(g.getVar()[0], 0.0f);
  EXPECT_EQ(g.getVar()[1], 0.0f);
  float b[2] = {2.0f, 4.0f}, c[2] = {6.0f, 4.0f};
  g.updateProb(b);
  g.updateProb(c);
  EXPECT_FLOAT_EQ(g.getMean()[0], 3.0f);
  EXPECT_FLOAT_EQ(g.getVar()[0], 14.0f / 3.0f);
  EXPECT_EQ(g.getMean()[1], 4.0f);
  EXPECT_EQ(g.getVar()[1], 0.0f);
  EXPECT_DOUBLE_EQ(g.getTf(), 0.25);  // the fourth adaptation would use 1/4
  // LogDet follows the new variances.
  EXPECT_DOUBLE_EQ(g.getLogDet(), gaussLogDet(std::pow(kTwoPi, 2), g.getVar(), 2));
}

TEST_F(ProbGaussTest, ShortTimeWeight) {
  struct Case {
    const char* tau;  // empty: default 1.0 s
    double frame;
  } cases[] = {{"", 0.01}, {"G.UpdateTau = 0.5\n", 0.01}, {"G.UpdateTau = 2.0\n", 0.02}};
  for (const Case& c : cases) {
    std::string err;
    std::string text = std::string(c.tau) + vecEntry("G.0.Mean", {10.0f}) + vecEntry("G.0.Var", {4.0f});
    FILE* f = open(text);
    err = vadtest::captureStderr([&] {
      CProbGaussVar g(1, c.frame, f, "G.", 1, 0);
      double tau = c.tau[0] ? std::strtod(c.tau + 14, nullptr) : 1.0;
      double w = 1.0 - std::exp(-c.frame / tau);
      EXPECT_DOUBLE_EQ(g.getTf(), w);
      float x = 20.0f;
      g.updateProb(&x);
      EXPECT_FLOAT_EQ(g.getMean()[0], float(10.0 + w * 10.0));
      EXPECT_FLOAT_EQ(g.getVar()[0], float((1 - w) * 4.0 + (1 - w) * w * 100.0));
      g.updateProb(&x);
      EXPECT_DOUBLE_EQ(g.getTf(), w);  // constant: exponential forgetting
    });
  }
  // The default weight: 1 - e^-0.01.
  FILE* f = open("");
  std::string err = vadtest::captureStderr([&] {
    CProbGaussVar g(1, 0.01, f, "G.", 1, 0);
    EXPECT_NEAR(g.getTf(), 0.009950166, 1e-9);
  });
}

TEST_F(ProbGaussTest, AppendThenReadBack) {
  FILE* in = open("G.UpdateTau = 0.25\n" + vecEntry("G.3.Mean", {1.5f, -2.25f, 1e-3f}) +
                  vecEntry("G.3.Var", {0.5f, 4.0f, 1e5f}));
  CProbGaussVar g(3, 0.01, in, "G.", 1, 3);
  FILE* out = open("", "out");
  std::string err = vadtest::captureStderr([&] {
    EXPECT_EQ(g.appendFixPar(out), 0);
    EXPECT_EQ(g.appendUpdPar(out), 0);
  });
  EXPECT_EQ(err, "'CSpeechNonSpeech' appendUPDparameter called");
  std::fflush(out);
  char tau[64];
  std::snprintf(tau, sizeof tau, "G.UpdateTau = %-16.6e \n", 0.25);
  EXPECT_EQ(vadtest::readFile(Dir.file("out")),
            tau + vecEntry("G.3.Mean", {1.5f, -2.25f, 1e-3f}) + vecEntry("G.3.Var", {0.5f, 4.0f, 1e5f}));

  CProbGaussVar back(3, 0.01, out, "G.", 1, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back.getMean()[i], g.getMean()[i]);
    EXPECT_EQ(back.getVar()[i], g.getVar()[i]);
  }
  EXPECT_EQ(back.getTauUpdate(), 0.25f);
  EXPECT_EQ(back.getTf(), g.getTf());
}

TEST_F(ProbGaussTest, WriteParInPlaceKeepsOtherBytes) {
  const std::string head = "// model\nG.UpdateTau = 1.0\n";
  const std::string tail = "Other.Key = 7\n" + vecEntry("Other.Vec", {1.0f});
  FILE* f = open(head + vecEntry("G.0.Mean", {1.0f, 2.0f}) + vecEntry("G.0.Var", {1.0f, 1.0f}) + tail,
                 "model");
  CProbGaussVar g(2, 0.01, f, "G.", 1, 0);
  float x[2] = {3.0f, -4.0f};
  g.updateProb(x);
  std::vector<float> m(g.getMean(), g.getMean() + 2), v(g.getVar(), g.getVar() + 2);
  ASSERT_NE(m[0], 1.0f);
  EXPECT_EQ(g.writePar(), 0);
  std::fflush(f);
  EXPECT_EQ(vadtest::readFile(Dir.file("model")), head + vecEntry("G.0.Mean", m) + vecEntry("G.0.Var", v) + tail);
}

TEST_F(ProbGaussTest, WriteParStopsAtTheFirstFailure) {
  std::string path = Dir.file("ro");
  vadtest::writeFile(path, vecEntry("G.0.Mean", {1.0f}) + vecEntry("G.0.Var", {1.0f}));
  FILE* ro = std::fopen(path.c_str(), "r");  // every write fails
  ASSERT_NE(ro, nullptr);
  Files.push_back(ro);
  CProbGaussVar g(1, 0.01, ro, "G.", 0, 0);
  std::string err = vadtest::captureStderr([&] { EXPECT_EQ(g.writePar(ro), -1); });
  EXPECT_NE(err.find("G.0.Mean"), std::string::npos) << err;
  EXPECT_EQ(err.find("G.0.Var"), std::string::npos) << err;  // not attempted
  err = vadtest::captureStderr([&] { EXPECT_EQ(g.appendUpdPar(ro), -1); });
  EXPECT_EQ(err.find("G.0.Var"), std::string::npos) << err;
  err = vadtest::captureStderr([&] { EXPECT_EQ(g.appendFixPar(ro), -1); });
}

}  // namespace
