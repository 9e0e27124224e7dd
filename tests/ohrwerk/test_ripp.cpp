// Two windows in one complex transform against each window transformed alone.
#include "ripp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fatal_capture.h"
#include "seeded_noise.h"

namespace {

// 4 |X[k]|^2 of the Hamming-weighted (scale 0.5) window x zero-filled to n, in double.
std::vector<double> naivePowerSpec(const std::vector<float>& x, unsigned n) {
  // The window weight divides by len - 1, so the helper needs at least two samples; every window
  // the tests pass it has 64 or more.
  const unsigned len = unsigned(x.size());
  // Bin 0 stays 0.0 because the loop starts at k = 1, and only the n / 2 bins below the Nyquist
  // bin are produced and compared.
  std::vector<double> out(n / 2, 0.0);
  for (unsigned k = 1; k < n / 2; k++) {
    std::complex<double> sum(0.0, 0.0);
    for (unsigned t = 0; t < len; t++) {
      // At t = 0 the weight is 0.5 * 0.08 = 0.04; at the middle sample, t = (len - 1) / 2, it is
      // 0.5 * 1.0 = 0.5.
      double w = 0.5 * (0.54 - 0.46 * std::cos(2.0 * M_PI * t / (len - 1)));
      // Taking k * t modulo n keeps the angle within one turn without moving the point on the unit
      // circle, e.g. n = 256, k = 100, t = 200 gives 20000 % 256 = 32.
      double a = -2.0 * M_PI * double((k * t) % n) / n;
      sum += w * x[t] * std::complex<double>(std::cos(a), std::sin(a));
    }
    out[k] = 4.0 * std::norm(sum);
  }
  return out;
}

// The tolerance is 1e-5 of the largest reference bin, not of each bin, so weak bins are judged
// against the peak; the ASSERT stops a reference of all zeros, which would leave a tolerance of
// zero, and bin 0 of the result must be exactly 0.
void expectSpecNear(const float* got, const std::vector<double>& ref, const char* what) {
  double maxRef = 0.0;
  for (double r : ref) maxRef = std::max(maxRef, r);
  ASSERT_GT(maxRef, 0.0);
  EXPECT_EQ(got[0], 0.0f) << what;
  for (size_t k = 1; k < ref.size(); k++) EXPECT_NEAR(got[k], ref[k], 1e-5 * maxRef) << what << " bin " << k;
}

// Windows as long as the transform and windows zero-filled up to it (200 in 256, 64 in 128, 400 in
// 512) are each checked bin by bin against the double-precision reference.
TEST(RippleBuf, BothSpectraMatchEachWindowAlone) {
  struct Case {
    unsigned win, fft;
  } cases[] = {{256, 256}, {200, 256}, {64, 128}, {400, 512}};
  for (const Case& c : cases) {
    CRippleBuf rb(c.win, c.fft);
    std::vector<float> x0 = vadtest::uniformFloats(c.win, -3000.0f, 3000.0f, c.win);
    // The second window has its own seed and a sixth of the amplitude, so any share of the first
    // spectrum left in the second would stand out against the smaller reference.
    std::vector<float> x1 = vadtest::uniformFloats(c.win, -500.0f, 500.0f, c.win + 1);
    // Junk past the window must not leak into the transform.
    for (unsigned i = 0; i < c.fft; i++) {
      rb.getBuffer(0)[i] = i < c.win ? x0[i] : 1e6f;
      rb.getBuffer(1)[i] = i < c.win ? x1[i] : -1e6f;
    }
    // Afterwards each buffer holds its own window's power spectrum in its first fft / 2 entries,
    // which getBuffer reads back.
    rb.calcDoubleSpec();
    std::string tag = std::to_string(c.win) + "/" + std::to_string(c.fft);
    expectSpecNear(rb.getBuffer(0), naivePowerSpec(x0, c.fft), ("first " + tag).c_str());
    expectSpecNear(rb.getBuffer(1), naivePowerSpec(x1, c.fft), ("second " + tag).c_str());
    // The zero-crossing counts must equal hamming::countZC over just the win samples, so the
    // filler past the window is not counted.
    EXPECT_EQ(rb.getZCRate(0), hamming::countZC(x0.data(), c.win));
    EXPECT_EQ(rb.getZCRate(1), hamming::countZC(x1.data(), c.win));
  }
}

TEST(RippleBuf, ZeroSecondWindowGivesZeroSecondSpectrum) {
  CRippleBuf rb(256, 256);
  std::vector<float> x0 = vadtest::uniformFloats(256, -1000.0f, 1000.0f, 3);
  std::copy(x0.begin(), x0.end(), rb.getBuffer(0));
  std::fill(rb.getBuffer(1), rb.getBuffer(1) + 256, 0.0f);
  rb.calcDoubleSpec();
  // Every one of the 128 bins of the silent window, bin 0 included, must be exactly zero, not
  // merely small.
  for (unsigned k = 0; k < 128; k++) EXPECT_EQ(rb.getBuffer(1)[k], 0.0f) << k;
  expectSpecNear(rb.getBuffer(0), naivePowerSpec(x0, 256), "first");
  EXPECT_EQ(rb.getZCRate(1), 0.0f);
}

TEST(RippleBuf, SetNormScalesSpectraByItsSquare) {
  CRippleBuf a(256, 256), b(256, 256);
  // Only b gets setNorm(0.5); both buffers see the same windows, so each bin of b must be 0.25 of
  // a's within a relative 1e-4.
  b.setNorm(0.5);
  std::vector<float> x0 = vadtest::uniformFloats(256, -100.0f, 100.0f, 8);
  std::vector<float> x1 = vadtest::uniformFloats(256, -100.0f, 100.0f, 9);
  for (CRippleBuf* rb : {&a, &b}) {
    std::copy(x0.begin(), x0.end(), rb->getBuffer(0));
    std::copy(x1.begin(), x1.end(), rb->getBuffer(1));
    rb->calcDoubleSpec();
  }
  for (unsigned k = 1; k < 128; k++) EXPECT_NEAR(b.getBuffer(0)[k], 0.25f * a.getBuffer(0)[k], 1e-4f * a.getBuffer(0)[k]);
}

TEST(RippleBuf, UnfoldSeparatesAKnownPair) {
  // Z = X1 + i X2 for x1 = impulse at 0 (X1 = 1) and x2 = impulse at 0 (X2 = 1): Z = 1 + i.
  std::vector<float> re(8, 1.0f), im(8, 1.0f);
  // The call works in place: for 0 < k < n / 2 each of re[k] and im[k] becomes (1 + 1)^2 + (1 -
  // 1)^2 = 4, and bin 0 of both becomes 0.
  ripp::unfoldPowerSpec(re.data(), im.data(), 8);
  EXPECT_EQ(re[0], 0.0f);
  EXPECT_EQ(im[0], 0.0f);
  for (unsigned k = 1; k < 4; k++) {
    EXPECT_EQ(re[k], 4.0f) << k;
    EXPECT_EQ(im[k], 4.0f) << k;
  }
}

TEST(RippleBuf, UnfoldHasTheBitsOfTheBinByBinFormula) {
  // Every transform length the analysis may use, random values of mixed
  // magnitudes: each bin against the formula evaluated for it alone in float.
  std::mt19937 gen(3);
  // Exponents from -20 to 20 through ldexp spread the values over about twelve decimal orders, so
  // the result depends on the exact order of rounding.
  std::uniform_real_distribution<float> val(-1.0f, 1.0f);
  std::uniform_int_distribution<int> expo(-20, 20);
  for (unsigned n : {4u, 8u, 16u, 32u, 64u, 256u, 512u, 4096u}) {
    SCOPED_TRACE(n);
    std::vector<float> re(n), im(n);
    for (unsigned k = 0; k < n; k++) {
      re[k] = std::ldexp(val(gen), expo(gen));
      im[k] = std::ldexp(val(gen), expo(gen));
    }
    std::vector<float> wantRe(n / 2, 0.0f), wantIm(n / 2, 0.0f);
    for (unsigned k = 1; k < n / 2; k++) {
      const float a = re[k], b = re[n - k], c = im[k], d = im[n - k];
      // Bin k is paired with its mirror bin n - k, and the squares are summed in this order
      // because memcmp below accepts only the identical float result, which another order of
      // additions could round differently.
      const float s1 = (a - b) * (a - b), s2 = (c + d) * (c + d), s3 = (a + b) * (a + b), s4 = (c - d) * (c - d);
      wantIm[k] = s1 + s2;
      wantRe[k] = s3 + s4;
    }
    ripp::unfoldPowerSpec(re.data(), im.data(), n);
    for (unsigned k = 0; k < n / 2; k++) {
      // memcmp compares bit patterns, so even -0.0 against 0.0 counts as a difference.
      EXPECT_EQ(std::memcmp(&re[k], &wantRe[k], sizeof(float)), 0) << k;
      EXPECT_EQ(std::memcmp(&im[k], &wantIm[k], sizeof(float)), 0) << k;
    }
  }
}

TEST(RippleBufFatal, FftShorterThanWindow) {
  // A transform shorter than its window ends the run: runToExit reports exit status 1 and the
  // exact FATAL line written to standard error.
  b2test::FatalResult r = b2test::runToExit([] { CRippleBuf rb(256, 128); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "FATAL ripp          80, 'CRippleBuf' FFT-length < window-length\n");
}

}  // namespace
