// lagestim's program-level functions: the per-pair search, the histogram and
// the command line.
#include "lagestim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "seeded_noise.h"
#include "testsupport.h"

namespace {

using vadtest::noise;

// The search written out: lags -M .. M-1, sums over M .. W-M-1, the energy of y
// per lag, product in float, quotient in double, the first lag winning ties.
float direct(const std::vector<float>& x, const std::vector<float>& y, int W, int M, int* lag) {
  float best = -1.0f;
  *lag = M;
  for (int L = -M; L < M; ++L) {
    float sxy = 0.0f, sxx = 0.0f, syy = 0.0f;
    for (int i = M; i < W - M; ++i) {
      sxy += x[size_t(i)] * y[size_t(i - L)];
      sxx += x[size_t(i)] * x[size_t(i)];
      syy += y[size_t(i - L)] * y[size_t(i - L)];
    }
    const float c = float(std::fabs(double(sxy) / std::sqrt(double(sxx * syy))));
    if (c > best) best = c, *lag = L;
  }
  return best;
}

}  // namespace

TEST(LagEstimation, DelayedCopyAgainstTheDirectSearch) {
  const int W = 300, M = 25;
  const std::vector<float> x = noise(W, 1);
  for (int d : {0, 1, 7, 24}) {
    // y delayed by d: y[i - L] = x[i] at L = -d.
    std::vector<float> y = noise(W, 2);
    for (int i = d; i < W; ++i) y[size_t(i)] = 0.8f * x[size_t(i - d)] + 0.1f * y[size_t(i)];
    int lag = 99, want = 99;
    const float c = LagEstimation(x.data(), y.data(), W, M, lag);
    EXPECT_EQ(c, direct(x, y, W, M, &want)) << "d " << d;
    EXPECT_EQ(lag, want);
    EXPECT_EQ(lag, -d);
  }
}

TEST(LagEstimRun, CountsOnlyAboveTheMinimum) {
  const int W = 200, M = 10;
  const std::vector<float> x = noise(W, 3), zero(W, 0.0f);
  std::vector<float> y = noise(W, 4);
  for (int i = 3; i < W; ++i) y[size_t(i)] = x[size_t(i - 3)] + 0.5f * y[size_t(i)];

  sLagEstimRun run(W, M, 0.0f);
  run.addWindowPair(x.data(), x.data());  // lag 0, 1.0
  run.addWindowPair(x.data(), y.data());  // lag -3
  run.addWindowPair(x.data(), zero.data());  // no lag improves: -1.0 at lag 0, not counted
  ASSERT_EQ(run.Correl.size(), 3u);
  EXPECT_NEAR(run.Correl[0], 1.0f, 1e-6f);
  EXPECT_EQ(run.CorrelShift[1], -3);
  EXPECT_EQ(run.Correl[2], -1.0f);
  EXPECT_EQ(run.CorrelShift[2], 0);
  std::vector<long> want(2 * M + 1, 0);
  want[M] = 1;
  want[M - 3] = 1;
  EXPECT_EQ(run.Hist, want);

  // A minimum above the second pair's magnitude drops it.
  sLagEstimRun strict(W, M, (run.Correl[0] + run.Correl[1]) / 2);
  strict.addWindowPair(x.data(), x.data());
  strict.addWindowPair(x.data(), y.data());
  EXPECT_EQ(strict.Hist[M], 1);
  EXPECT_EQ(strict.Hist[M - 3], 0);

  // Below -1 every pair counts, those that no lag improves at lag 0; the
  // lag-M entry stays 0.
  sLagEstimRun all(W, M, -2.0f);
  all.addWindowPair(zero.data(), zero.data());
  all.addWindowPair(x.data(), zero.data());
  all.addWindowPair(x.data(), y.data());
  std::vector<long> every(2 * M + 1, 0);
  every[M] = 2;
  every[M - 3] = 1;
  EXPECT_EQ(all.Hist, every);
  EXPECT_EQ(all.CorrelShift[0], 0);
  EXPECT_EQ(all.CorrelShift[1], 0);
  // Exactly -1 is no value below -1.
  sLagEstimRun minusOne(W, M, -1.0f);
  minusOne.addWindowPair(x.data(), zero.data());
  EXPECT_EQ(minusOne.Hist, std::vector<long>(2 * M + 1, 0));
  // M = 0 examines no lag: lag 0 is the histogram's one entry.
  sLagEstimRun none(W, 0, -2.0f);
  none.addWindowPair(x.data(), x.data());
  EXPECT_EQ(none.Hist, std::vector<long>{1});

  std::string out = vadtest::captureStdout([&] { run.printHistogram(stdout); std::fflush(stdout); });
  std::string text;
  for (int L = -M; L <= M; ++L) text += std::to_string(L) + "\t" + std::to_string(want[size_t(L + M)]) + "\n";
  EXPECT_EQ(out, text);
}

// A signal of period 5 within the lag range correlates equally (exactly 1: the
// small integers sum without rounding) at every lag that is a multiple of 5:
// of -10, -5, 0, 5 and 10 the earliest, -10, is kept. A copy scaled by 2 and
// ahead by 2 samples ties at -8, -3, 2 and 7: -8.
TEST(LagEstimation, TiesKeepTheEarlierLag) {
  const int W = 200, M = 12;
  const float period[5] = {3, 1, -4, 1, -1};
  std::vector<float> x(W), ahead(W);
  for (int i = 0; i < W; ++i) {
    x[size_t(i)] = period[i % 5];
    ahead[size_t(i)] = 2 * period[(i + 2) % 5];
  }
  int lag = 99;
  EXPECT_EQ(LagEstimation(x.data(), x.data(), W, M, lag), 1.0f);
  EXPECT_EQ(lag, -10);
  EXPECT_EQ(LagEstimation(x.data(), ahead.data(), W, M, lag), 1.0f);
  EXPECT_EQ(lag, -8);
  sLagEstimRun run(W, M, 0.0f);
  run.addWindowPair(x.data(), x.data());
  run.addWindowPair(x.data(), ahead.data());
  std::vector<long> want(2 * M + 1, 0);
  want[M - 10] = 1;
  want[M - 8] = 1;
  EXPECT_EQ(run.Hist, want);
}

TEST(LagEstimArgs, CountsAndNumbers) {
  struct Case {
    std::vector<const char*> argv;
    int want;
    float min;
  };
  const std::vector<Case> cases = {
      {{"lagestim", "a.sph", "b.sph", "400", "160"}, -1, 0.0f},
      {{"lagestim", "a.sph", "b.sph", "400", "160", "40"}, 0, 0.0f},
      {{"lagestim", "a.sph", "b.sph", "400", "160", "40", "0.9"}, 0, 0.9f},
      {{"lagestim", "a.sph", "b.sph", "400", "160", "40", "0.9", "x"}, 0, 0.0f},  // used only with exactly six
      {{"lagestim", "a.sph", "b.sph", "400", "160", "0"}, 0, 0.0f},
      {{"lagestim", "a.sph", "b.sph", "0", "160", "40"}, -2, 0.0f},
      {{"lagestim", "a.sph", "b.sph", "400", "x", "40"}, -2, 0.0f},
      {{"lagestim", "a.sph", "b.sph", "400", "160", "-3"}, -2, 0.0f},
      {{"lagestim", "a.sph", "b.sph", "400", "160", "200"}, -2, 0.0f},  // W <= 2M: nothing to sum
      {{"lagestim", "a.sph", "b.sph", "401", "160", "200"}, 0, 0.0f},
      {{"lagestim", "a.sph", "b.sph", "400", "160", "99999999999"}, -2, 0.0f},
  };
  for (const Case& c : cases) {
    sLagEstimArgs a;
    EXPECT_EQ(ParseLagEstimArgs(int(c.argv.size()), c.argv.data(), a), c.want) << c.argv.size();
    if (c.want == 0) {
      EXPECT_EQ(a.CrossCorrelMin, c.min);
    }
  }
  sLagEstimArgs a;
  const std::vector<const char*> argv = {"lagestim", "a.sph", "b.sph", "512", "128", "32"};
  ASSERT_EQ(ParseLagEstimArgs(int(argv.size()), argv.data(), a), 0);
  EXPECT_EQ(a.ChanFile1, "a.sph");
  EXPECT_EQ(a.ChanFile2, "b.sph");
  EXPECT_EQ(a.CrossCorrelWinLen, 512);
  EXPECT_EQ(a.WindowShift, 128);
  EXPECT_EQ(a.MaxShift, 32);
}

TEST(LagEstimArgs, WindowAndStepNoLongerThanTheSmallerSignalFile) {
  // Files of 1000 and 4000 bytes: 16-bit samples, so a window or step of 500
  // samples is the most that both can fill; one sample more, or the largest
  // int, is refused, naming the smaller file.
  vadtest::TempDir dir;
  const std::string a1 = dir.file("a.sph"), b1 = dir.file("b.sph");
  vadtest::writeFile(a1, std::string(4000, 'x'));
  vadtest::writeFile(b1, std::string(1000, 'x'));
  sLagEstimArgs a;
  auto parse = [&](const std::string& win, const std::string& step) {
    const std::vector<const char*> argv = {"lagestim", a1.c_str(), b1.c_str(), win.c_str(), step.c_str(), "40"};
    a = sLagEstimArgs();
    return ParseLagEstimArgs(int(argv.size()), argv.data(), a);
  };
  EXPECT_EQ(parse("500", "500"), 0);
  EXPECT_EQ(a.Short.Name, "");
  for (const char* over : {"501", "1000", "2147483647"}) {
    EXPECT_EQ(parse(over, "160"), -3) << over;
    EXPECT_EQ(a.Short.Name, b1);
    EXPECT_EQ(a.Short.Samples, 500);
    EXPECT_EQ(parse("400", over), -3) << over;
    EXPECT_EQ(a.Short.Name, b1);
  }
  // The settings are checked first.
  EXPECT_EQ(parse("2147483647", "0"), -2);
}
