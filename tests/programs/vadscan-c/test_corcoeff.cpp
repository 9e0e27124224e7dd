// CCorCoeff: the Pearson coefficient of value pairs and its report on stdout.
#include "corcoeff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "testsupport.h"

namespace {

// A fresh accumulator must report zero pairs and zero sums, so a report before any pair starts
// from known values.
TEST(CCorCoeff, StartsAtZero) {
  CCorCoeff<float> c;
  EXPECT_EQ(c.NrSamples, 0);
  for (double v : {c.CorCoeff, c.Mx, c.My, c.Mxy, c.Mxx, c.Myy}) EXPECT_EQ(v, 0.0);
}

TEST(CCorCoeff, ProportionalPairsGiveOneAndTheirMeans) {
  CCorCoeff<float> c;
  c.AddXY(1.0f, 2.0f);
  c.AddXY(2.0f, 4.0f);
  c.AddXY(3.0f, 6.0f);
  // Sums 6, 12, Mxx 14, Myy 56, Mxy 28, each divided by 3.
  std::string out = vadtest::captureStdout([&] { c.CalcCorCoeff(); });
  // After CalcCorCoeff the printed values are the raw sums divided by the pair count, not centred
  // moments: Mxx is 14/3, where the variance of 1, 2, 3 would be 2/3.
  EXPECT_EQ(out,
            "NrSamples: 3\nMx: 2.000000\nMy: 4.000000\nMxx: 4.666667\nMyy: 18.666667\nMxy: 9.333333\n");
  EXPECT_NEAR(c.CorCoeff, 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(c.Mxx, 14.0 / 3.0);
  EXPECT_DOUBLE_EQ(c.Myy, 56.0 / 3.0);
  EXPECT_DOUBLE_EQ(c.Mxy, 28.0 / 3.0);
}

// The pairs lie on y = 4 - x, a falling line, so the coefficient is exactly -1 up to rounding.
TEST(CCorCoeff, ReversedPairsGiveMinusOne) {
  CCorCoeff<float> c;
  c.AddXY(1.0f, 3.0f);
  c.AddXY(2.0f, 2.0f);
  c.AddXY(3.0f, 1.0f);
  vadtest::captureStdout([&] { c.CalcCorCoeff(); });
  EXPECT_NEAR(c.CorCoeff, -1.0, 1e-12);
}

TEST(CCorCoeff, AgreesWithTheTwoPassFormula) {
  // Oracle: the textbook coefficient from the centred values.
  const int n = 50;
  float x[n], y[n];
  for (int i = 0; i < n; ++i) {
    x[i] = float(std::sin(0.37 * i)) * 3.0f + 1.0f;
    y[i] = 0.5f * x[i] + float(std::cos(1.3 * i));
  }
  CCorCoeff<float> c;
  double mx = 0, my = 0;
  for (int i = 0; i < n; ++i) {
    c.AddXY(x[i], y[i]);
    mx += x[i];
    my += y[i];
  }
  mx /= n;
  my /= n;
  double sxy = 0, sxx = 0, syy = 0;
  for (int i = 0; i < n; ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
  }
  vadtest::captureStdout([&] { c.CalcCorCoeff(); });
  // The 1e-6 tolerance allows for float sums in the one-pass form against the double sums of the
  // centred form.
  EXPECT_NEAR(c.CorCoeff, sxy / std::sqrt(sxx * syy), 1e-6);
}

TEST(CCorCoeff, NoPairsGiveZeroWithoutDividing) {
  CCorCoeff<float> c;
  std::string out = vadtest::captureStdout([&] { c.CalcCorCoeff(); });
  EXPECT_EQ(out, "NrSamples: 0\nMx: 0.000000\nMy: 0.000000\nMxx: 0.000000\nMyy: 0.000000\nMxy: 0.000000\n");
  // With zero pairs the coefficient stays 0.0 instead of becoming NaN from 0/0.
  EXPECT_EQ(c.CorCoeff, 0.0);
}

TEST(CCorCoeff, ProductsAreFormedInTheValueType) {
  // 4097 * 4097 = 16785409 is not a float: the float product rounds to 16785408.
  CCorCoeff<float> f;
  f.AddXY(4097.0f, 4097.0f);
  // A float has a 24-bit significand and 16785409 needs 25 bits, so the product rounds to the even
  // neighbour 16785408.
  EXPECT_EQ(f.Mxy, 16785408.0);
  CCorCoeff<double> d;
  d.AddXY(4097.0, 4097.0);
  EXPECT_EQ(d.Mxy, 16785409.0);
}

}  // namespace
