// CLineNorm: smoothing factors, the update switches and flag threshold, the
// statistics against running sums kept in double here, the weighted
// subtraction, and the parameter file forms (append, in-place write-back).
#include "linenorm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "paramfile.h"
#include "testsupport.h"

namespace {

using vadtest::vecEntry;

std::string settings(bool train, bool upd, bool write, const char* use, const char* tau = "1.0") {
  return std::string("LineNorm.TrainLongTime = ") + (train ? "Yes" : "No") +
         "\nLineNorm.UpdateShortTime = " + (upd ? "Yes" : "No") +
         "\nLineNorm.UpdateWrite = " + (write ? "Yes" : "No") + "\nLineNorm.UpdateUse = " + use +
         "\nLineNorm.UpdateTau = " + tau + "\n";
}

std::string vectors(const std::vector<float>& cm, const std::vector<float>& cv,
                    const std::vector<float>& tm, const std::vector<float>& tv) {
  return vecEntry("LineNorm.Current.Mean", cm) + vecEntry("LineNorm.Current.Var", cv) +
         vecEntry("LineNorm.Train.Mean", tm) + vecEntry("LineNorm.Train.Var", tv);
}

std::vector<float> asVec(const float* p, unsigned n) { return std::vector<float>(p, p + n); }

class LineNormTest : public vadtest::ParamFileTest {};

TEST_F(LineNormTest, SmoothingFactorsFollowTheTimeConstant) {
  struct Case {
    const char* tau;
    double b;  // e^(-0.01 / tau)
  } cases[] = {{"1.0", 0.990050}, {"0.5", 0.980199}, {"0.01", 0.367879}};
  for (const Case& c : cases) {
    FILE* f = open(settings(false, false, false, "S", c.tau) + vectors({0, 0}, {0, 0}, {0, 0}, {0, 0}));
    CLineNorm ln(2, f, 160.0 / 16000.0);
    EXPECT_NEAR(ln.getB(), c.b, 1e-6) << c.tau;
    EXPECT_EQ(ln.getA(), 1.0f - ln.getB());
    EXPECT_EQ(ln.getC(), ln.getA() * ln.getB());
  }
  FILE* f = open(settings(false, false, false, "S"));
  CLineNorm ln(2, f, 0.01);
  EXPECT_NEAR(ln.getA(), 0.009950, 1e-6);
  EXPECT_NEAR(ln.getC(), 0.009851, 1e-6);
}

TEST_F(LineNormTest, DefaultsLeaveTheBandsAsTheyAre) {
  // No key at all: both updates off, every vector 0 (long-term variance 0, so
  // the weight has no value and the short-term mean 0 is subtracted).
  FILE* f = open("// empty\n");
  std::string err;
  std::vector<float> bands = {-3.5f, 0.25f, 7.0f, -0.0001f};
  std::vector<float> orig = bands;
  err = vadtest::captureStderr([&] {
    CLineNorm ln(4, f, 0.01);
    EXPECT_EQ(ln.getUpdateUse(), S);
    for (int k = 0; k < 3; ++k) ln.subMean(bands.data(), S);
    EXPECT_EQ(ln.getNrVectors(), 0u);
  });
  EXPECT_EQ(bands, orig);
  EXPECT_NE(err.find("LineNorm.Train.Var"), std::string::npos);  // missing keys are reported
}

TEST_F(LineNormTest, ZeroLongTermVarianceSubtractsTheShortTermMeanAlone) {
  FILE* f = open(settings(false, false, false, "S") +
                 vectors({1.0f, -2.0f}, {0.5f, 0.0f}, {10.0f, 10.0f}, {0.0f, 0.0f}));
  CLineNorm ln(2, f, 0.01);
  float bands[2] = {4.0f, 4.0f};
  ln.subMean(bands, S);
  EXPECT_EQ(bands[0], 3.0f);
  EXPECT_EQ(bands[1], 6.0f);
}

// The subtracted mean where the weight leaves single precision or has no value.
// Oracle: the mixture (w tm + cm) / (1 + w) written in long double, its limit tm
// for an infinite weight, and the refused weight (cm) where w has no value.
TEST(LineNormMean, NonFiniteWeightsNeverPickAWrongMean) {
  const float a = 0.00995f;
  const float inf = INFINITY, nan = NAN;
  auto mix = [a](float cm, float cv, float tm, float tv) {
    const long double w = (long double)a * cv / tv;
    return double((w * tm + cm) / (1.0L + w));
  };
  struct Case {
    const char* what;
    float cm, cv, tm, tv;
    double want;
  } cases[] = {
      {"an ordinary weight", 1.0f, 100.0f, 5.0f, 1.0f, mix(1.0f, 100.0f, 5.0f, 1.0f)},
      {"w finite, w tm overflows", 1.0f, 1.0f, 5.0f, 1e-40f, mix(1.0f, 1.0f, 5.0f, 1e-40f)},
      {"w overflows", 1.0f, 1e3f, 5.0f, 1e-45f, mix(1.0f, 1e3f, 5.0f, 1e-45f)},
      {"huge short-term variance", -2.0f, 3e38f, 7.0f, 1e-3f, mix(-2.0f, 3e38f, 7.0f, 1e-3f)},
      {"infinite short-term variance", 1.0f, inf, 5.0f, 1.0f, 5.0},
      {"long-term variance 0: refused", 1.0f, 0.5f, 10.0f, 0.0f, 1.0},
      {"both variances 0: refused", 1.0f, 0.0f, 10.0f, 0.0f, 1.0},
      {"negative long-term variance: refused", 1.0f, 0.5f, 10.0f, -1.0f, 1.0},
      {"short-term variance not a number: refused", 1.0f, nan, 10.0f, 1.0f, 1.0},
      {"long-term variance not a number: refused", 1.0f, 0.5f, 10.0f, nan, 1.0},
      {"infinite long-term variance: w 0", 1.0f, 0.5f, 10.0f, inf, 1.0},
      {"short-term mean not a number: band kept", nan, 0.5f, 10.0f, 0.0f, 0.0},
      {"long-term mean infinite, weight 0: short-term mean", 1.0f, 0.0f, inf, 1.0f, 1.0},
  };
  for (const Case& c : cases) {
    const double m = LineNormMean(a, c.cm, c.cv, c.tm, c.tv);
    EXPECT_TRUE(std::isfinite(m)) << c.what;
    EXPECT_NEAR(m, c.want, 1e-6 * std::fabs(c.want) + 1e-9) << c.what;
  }
  // Within single precision the value is exactly the formula's (float weight and
  // numerator, division in double).
  const float w = a * 100.0f / 1.0f;
  EXPECT_EQ(LineNormMean(a, 1.0f, 100.0f, 5.0f, 1.0f), double(w * 5.0f + 1.0f) / (1.0 + double(w)));
}

TEST_F(LineNormTest, TinyLongTermVarianceLetsTheLongTermMeanTakeOver) {
  // A variance of 1e-40 makes w about 1e38: the band loses the long-term mean 5,
  // not the short-term mean 1 and not an overflow.
  FILE* f = open(settings(false, false, false, "S") +
                 vectors({1.0f, 1.0f}, {1.0f, 1000.0f}, {5.0f, 5.0f}, {1e-40f, 1e-45f}));
  CLineNorm ln(2, f, 0.01);
  float bands[2] = {4.0f, 4.0f};
  ln.subMean(bands, S);
  EXPECT_NEAR(bands[0], -1.0f, 1e-6f);
  EXPECT_NEAR(bands[1], -1.0f, 1e-6f);
}

TEST_F(LineNormTest, SubtractionMixesBothMeansByTheVarianceRatio) {
  // Updates off: the stored statistics decide alone. Expected values in double.
  std::vector<float> cm = {1.0f, 1.0f, 1.0f}, cv = {0.001f, 100.0f, 1e6f};
  std::vector<float> tm = {5.0f, 5.0f, 5.0f}, tv = {1.0f, 1.0f, 1.0f};
  FILE* f = open(settings(false, false, false, "S") + vectors(cm, cv, tm, tv));
  CLineNorm ln(3, f, 0.01);
  float bands[3] = {2.0f, 2.0f, 2.0f};
  ln.subMean(bands, S);
  for (int i = 0; i < 3; ++i) {
    double w = double(ln.getA()) * cv[i] / tv[i];
    double want = 2.0 - (w * tm[i] + cm[i]) / (1.0 + w);
    EXPECT_NEAR(bands[i], want, 1e-5) << i;
  }
  EXPECT_NEAR(bands[0], 1.0, 1e-4);  // small short-term variance: the short-term mean
  EXPECT_NEAR(bands[2], -3.0, 1e-3);  // large one: the long-term mean
}

TEST_F(LineNormTest, OnlyFlagsAtOrAboveUpdateUseChangeTheStatistics) {
  struct Case {
    const char* use;
    ESpeechFlag flag;
    bool learns;
  } cases[] = {
      {"S", S, true},     {"S", SUS, false},  {"S", PUS, false}, {"S", O, false},
      {"S", U, false},    {"S", P, false},    {"PUS", PUS, true}, {"PUS", OUS, true},
      {"PUS", O, false},  {"PUS", SUO, false}, {"U", U, true},    {"O", OUO, false},
      {"O", O, true},
  };
  for (const Case& c : cases) {
    FILE* f = open(settings(true, true, false, c.use) + vectors({0, 0}, {1, 1}, {0, 0}, {1, 1}));
    CLineNorm ln(2, f, 0.01);
    float bands[2] = {3.0f, -1.0f};
    ln.subMean(bands, c.flag);
    bool changed = ln.getCurMean()[0] != 0.0f || ln.getCurVar()[0] != 1.0f || ln.getTrainMean()[0] != 0.0f ||
                   ln.getTrainVar()[0] != 1.0f;
    EXPECT_EQ(changed, c.learns) << c.use << " " << speechFlagName(c.flag);
    EXPECT_EQ(ln.getNrVectors(), c.learns ? 1u : 0u);
    // The subtraction happens either way: with the stored statistics the band
    // moves by (w 0 + 0)/(1 + w) = 0 unless it learned.
    if (!c.learns) {
      EXPECT_EQ(bands[0], 3.0f);
    }
  }
}

TEST_F(LineNormTest, StatisticsFollowTheirRecursions) {
  // Long-term: the running mean and population variance of the qualifying
  // frames; short-term: exponential forgetting from the stored values.
  const unsigned n = 3;
  std::vector<float> cm0 = {0.5f, -1.0f, 2.0f}, cv0 = {0.2f, 0.1f, 0.3f};
  FILE* f = open(settings(true, true, false, "S") + vectors(cm0, cv0, {9, 9, 9}, {4, 4, 4}));
  CLineNorm ln(n, f, 0.01);
  double b = ln.getB(), a = ln.getA();
  std::vector<double> cm(cm0.begin(), cm0.end()), cv(cv0.begin(), cv0.end());
  std::vector<double> sum(n, 0.0), sum2(n, 0.0);
  int used = 0;
  for (int k = 0; k < 200; ++k) {
    float bands[n];
    for (unsigned i = 0; i < n; ++i) bands[i] = float(std::sin(0.37 * k + i) * (i + 1) + 0.1 * i);
    ESpeechFlag flag = (k % 3 == 2) ? SUS : S;  // every third frame does not count
    if (flag == S) {
      ++used;
      for (unsigned i = 0; i < n; ++i) {
        double d = bands[i] - cm[i];
        cv[i] = b * cv[i] + a * b * d * d;
        cm[i] = b * cm[i] + a * bands[i];
        sum[i] += bands[i];
        sum2[i] += double(bands[i]) * bands[i];
      }
    }
    ln.subMean(bands, flag);
    if (k == 0) {
      // The first qualifying frame replaces the stored long-term statistics.
      EXPECT_EQ(asVec(ln.getTrainVar(), n), std::vector<float>(n, 0.0f));
      for (unsigned i = 0; i < n; ++i) EXPECT_FLOAT_EQ(ln.getTrainMean()[i], float(sum[i]));
    }
  }
  EXPECT_EQ(ln.getNrVectors(), (unsigned long)used);
  for (unsigned i = 0; i < n; ++i) {
    double mean = sum[i] / used;
    double var = sum2[i] / used - mean * mean;
    EXPECT_NEAR(ln.getTrainMean()[i], mean, 1e-4) << i;
    EXPECT_NEAR(ln.getTrainVar()[i], var, 1e-4) << i;
    EXPECT_NEAR(ln.getCurMean()[i], cm[i], 1e-5) << i;
    EXPECT_NEAR(ln.getCurVar()[i], cv[i], 1e-5) << i;
  }
}

TEST_F(LineNormTest, FrameIsCompensatedWithStatisticsThatIncludeIt) {
  // Short-term updating from zero statistics: the frame enters CurMean and
  // CurVar before it is compensated with them.
  FILE* f = open(settings(false, true, false, "S") + vectors({0}, {0}, {0}, {1}));
  CLineNorm ln(1, f, 0.01);
  float band = 10.0f;
  ln.subMean(&band, S);
  // CurMean = a 10, CurVar = c 100; w = a c 100; band = 10 - (w 0 + a 10)/(1 + w).
  double a = ln.getA(), c = ln.getC(), w = a * c * 100.0;
  EXPECT_NEAR(band, 10.0 - (a * 10.0) / (1.0 + w), 1e-5);
}

TEST_F(LineNormTest, WriteBackAtDestructionRewritesTheFourVectorsInPlace) {
  const std::string head = "// channel\n" + settings(true, true, true, "S");
  const std::string tail = "GainCtrl.UpdateMax = No\n";
  FILE* f = open(head + vectors({0, 0}, {0, 0}, {0, 0}, {0, 0}) + tail, "wb.par");
  std::vector<float> cm, cv, tm, tv;
  {
    CLineNorm ln(2, f, 0.01);
    float b1[2] = {1.0f, 2.0f}, b2[2] = {3.0f, -2.0f};
    ln.subMean(b1, S);
    ln.subMean(b2, S);
    cm = asVec(ln.getCurMean(), 2);
    cv = asVec(ln.getCurVar(), 2);
    tm = asVec(ln.getTrainMean(), 2);
    tv = asVec(ln.getTrainVar(), 2);
  }
  EXPECT_EQ(tm, (std::vector<float>{2.0f, 0.0f}));
  EXPECT_EQ(tv, (std::vector<float>{1.0f, 4.0f}));
  EXPECT_EQ(contents("wb.par"), head + vectors(cm, cv, tm, tv) + tail);

  // Read back, the learned vectors are the new start.
  FILE* g = std::fopen(Dir.file("wb.par").c_str(), "r");
  ASSERT_NE(g, nullptr);
  Files.push_back(g);
  CLineNorm back(2, g, 0.01);
  EXPECT_EQ(asVec(back.getTrainVar(), 2), tv);
}

TEST_F(LineNormTest, WithoutUpdateWriteTheFileIsNotTouched) {
  const std::string text = settings(true, true, false, "S") + vectors({0, 0}, {0, 0}, {0, 0}, {0, 0});
  FILE* f = open(text, "keep.par");
  {
    CLineNorm ln(2, f, 0.01);
    float b1[2] = {1.0f, 2.0f};
    ln.subMean(b1, S);
    EXPECT_EQ(ln.getTrainMean()[0], 1.0f);
  }
  EXPECT_EQ(contents("keep.par"), text);
}

TEST_F(LineNormTest, AppendFormsAndTheirRoundTrip) {
  FILE* f = open(settings(true, false, true, "PUS", "0.5") +
                 vectors({1, 2}, {3, 4}, {5, 6}, {7, 8}));
  FILE* out = open("", "out.par", "w+");
  CLineNorm ln(2, f, 0.01);
  EXPECT_EQ(ln.appendFixPar(out), 0);
  EXPECT_EQ(ln.appendUpdPar(out), 0);
  EXPECT_EQ(contents("out.par"),
            "LineNorm.TrainLongTime = Yes\nLineNorm.UpdateShortTime = No\nLineNorm.UpdateWrite = Yes\n"
            "LineNorm.UpdateUse = PUS\nLineNorm.UpdateTau = 5.000000e-01     \n" +
                vectors({1, 2}, {3, 4}, {5, 6}, {7, 8}));
  CLineNorm back(2, out, 0.01);
  EXPECT_EQ(back.getUpdateUse(), PUS);
  EXPECT_EQ(back.getB(), ln.getB());
  EXPECT_EQ(asVec(back.getTrainVar(), 2), (std::vector<float>{7, 8}));

  // writePar into a file holding the entries: every vector rewritten.
  EXPECT_EQ(back.writePar(out), 0);
}

TEST_F(LineNormTest, FailuresStopAtTheFirstEntry) {
  FILE* f = open(settings(false, false, false, "S") + vectors({1}, {1}, {1}, {1}));
  FILE* ro = open("", "ro.par", "r");  // every write fails
  CLineNorm ln(1, f, 0.01);
  struct Case {
    const char* what;
    int (CLineNorm::*op)(FILE*);
    const char* firstKey;
  } cases[] = {{"appendFixPar", &CLineNorm::appendFixPar, "LineNorm.TrainLongTime"},
               {"appendUpdPar", &CLineNorm::appendUpdPar, "LineNorm.Current.Mean"}};
  for (const Case& c : cases) {
    int r = 0;
    std::string err = vadtest::captureStderr([&] { r = (ln.*c.op)(ro); });
    EXPECT_EQ(r, -1) << c.what;
    EXPECT_EQ(err, std::string("ERROR paramet       90, 'CPar' can't write value for: ") + c.firstKey + "\n")
        << c.what;
  }
  // writePar: the first vector missing from a read-only file cannot be added.
  int r = 0;
  std::string err = vadtest::captureStderr([&] { r = ln.writePar(ro); });
  EXPECT_EQ(r, -1);
  EXPECT_NE(err.find("LineNorm.Current.Mean"), std::string::npos);
  EXPECT_EQ(err.find("LineNorm.Current.Var"), std::string::npos);
}

TEST_F(LineNormTest, The1996GenerationHasItsOwnFlagListAndBandCount) {
  std::vector<float> z(25, 0.0f);
  FILE* f = open(settings(true, false, false, "PUS") + vectors(z, z, z, z));
  FILE* out = open("", "out96.par", "w+");
  CLineNorm ln(25, f, 0.01, kFlags1996);
  EXPECT_EQ(ln.getNrChannels(), 25u);
  EXPECT_EQ(ln.getUpdateUse(), PUS);
  float bands[25];
  for (int i = 0; i < 25; ++i) bands[i] = float(i);
  ln.subMean(bands, SUS);
  EXPECT_EQ(ln.getTrainMean()[24], 24.0f);
  ASSERT_EQ(ln.appendFixPar(out), 0);
  EXPECT_NE(contents("out96.par").find("LineNorm.UpdateUse = PUS\n"), std::string::npos);

  // A name the 1996 list lacks keeps the default S.
  FILE* g = open(settings(false, false, false, "OUS"));
  std::string err = vadtest::captureStderr([&] {
    CLineNorm old(25, g, 0.01, kFlags1996);
    EXPECT_EQ(old.getUpdateUse(), S);
  });
  EXPECT_NE(err.find("LineNorm.UpdateUse"), std::string::npos);
}

}  // namespace
