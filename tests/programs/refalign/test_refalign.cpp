// refalign's program-level functions: the approximate correlation search, the
// per-window tables, the padding rows and the command line.
#include "refalign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "pfile.h"
#include "refalign_args.h"
#include "seeded_noise.h"
#include "testsupport.h"

namespace {

using vadtest::noise;

// The search written out directly: every fourth position, every second lag, the
// energies once over the unshifted positions.
float naiveApprox(const std::vector<float>& x, const std::vector<float>& y, int W, int M, int* lag) {
  float ex = 0.0f, ey = 0.0f;
  for (int j = M; j < W - M; j += 4) ex += x[size_t(j)] * x[size_t(j)], ey += y[size_t(j)] * y[size_t(j)];
  float best = -1.0f;
  *lag = 0;
  for (int t = -M; t < M; t += 2) {
    float r = 0.0f;
    for (int j = M; j < W - M; j += 4) r += x[size_t(j)] * y[size_t(j - t)];
    const float c = std::fabs(float(double(r) / std::sqrt(double(ex * ey))));
    if (c > best) best = c, *lag = t;
  }
  return best;
}

}  // namespace

TEST(ApproxBestCorrelation, AgainstTheDirectSearch) {
  const int W = 400, M = 40;
  const std::vector<float> x = noise(W, 1);
  for (int d : {0, 6, -10, 13}) {
    // y[k] = 0.5 x[k + d] (noise elsewhere), y ahead by d: y[j - lag] = x[j] at lag d.
    std::vector<float> y = noise(W, 9);
    for (int k = 0; k < W; ++k)
      if (k + d >= 0 && k + d < W) y[size_t(k)] = 0.5f * x[size_t(k + d)];
    int lag = 99, want = 99;
    const float c = ApproxBestCorrelation(x.data(), y.data(), W, M, &lag);
    EXPECT_EQ(c, naiveApprox(x, y, W, M, &want)) << "d " << d;
    EXPECT_EQ(lag, want) << "d " << d;
    if (d % 2 == 0) {
      EXPECT_EQ(lag, d);
    }
  }
  int lag = 7;
  EXPECT_NEAR(ApproxBestCorrelation(x.data(), x.data(), W, M, &lag), 1.0f, 1e-6f);
  EXPECT_EQ(lag, 0);
}

TEST(ApproxBestCorrelation, NoLagOrNoEnergy) {
  const std::vector<float> x = noise(100, 2), zero(100, 0.0f);
  int lag = 5;
  EXPECT_EQ(ApproxBestCorrelation(x.data(), x.data(), 100, 0, &lag), -1.0f) << "M = 0 tries no lag";
  EXPECT_EQ(lag, 0);
  lag = 5;
  EXPECT_EQ(ApproxBestCorrelation(x.data(), zero.data(), 100, 10, &lag), 0.0f) << "silent window";
  EXPECT_EQ(lag, 0);
  EXPECT_EQ(ApproxBestCorrelation(zero.data(), x.data(), 100, 10, &lag), 0.0f);
  EXPECT_EQ(ApproxBestCorrelation(x.data(), x.data(), 100, 50, &lag), 0.0f) << "W <= 2M: no position";
}

TEST(RefAlignTables, BestMicrophoneAndItsLagChange) {
  const int W = 200, M = 20;
  const std::vector<float> x0 = noise(W, 3), x1 = noise(W, 4), other = noise(W, 5);
  // Window 0: microphones 0 and 1 equal -> the last wins. Window 1: microphone 0
  // holds the channel delayed by 4 (y[j - lag] = x[j] at lag -4), microphone 1 unrelated.
  sRefAlignTables t(2);
  RefAlignAddWindow(t, x0.data(), {x0.data(), x0.data()}, W, M);
  std::vector<float> delayed(W, 0.0f);
  for (int k = 4; k < W; ++k) delayed[size_t(k)] = x1[size_t(k - 4)];
  RefAlignAddWindow(t, x1.data(), {delayed.data(), other.data()}, W, M);
  ASSERT_EQ(t.size(), 2);
  EXPECT_EQ(t.PzmNr[0], 1);
  EXPECT_EQ(t.Shift[0][0], 0);
  EXPECT_EQ(t.Shift[1][0], 0);
  EXPECT_EQ(t.PzmNr[1], 0);
  EXPECT_EQ(t.MaxCorrelShift[1], -4);
  EXPECT_EQ(t.Shift[0][1], -4);
  EXPECT_EQ(t.DeltaShift[0], 0);
  EXPECT_EQ(t.DeltaShift[1], -4) << "the best microphone's own previous lag";
  int lag = 0;
  EXPECT_EQ(t.MaxCorrel[1], ApproxBestCorrelation(x1.data(), delayed.data(), W, M, &lag));
}

// DeltaShift follows the best microphone's own lag from the window before, not
// the best lag of that window nor the change of the microphone that was best
// then. Window 0: microphone 0 holds the channel delayed by 6 under noise,
// microphone 1 delayed by 2 exactly (best, lag -2). Window 1: microphone 0
// delayed by 10 exactly (best, lag -10), microphone 1 delayed by 4 under noise.
// DeltaShift[1] = -10 - (-6) = -4 (the other readings give -8 and -2).
TEST(RefAlignTables, DeltaShiftIsTheSameMicrophonesLagChange) {
  const int W = 240, M = 20;
  auto delayed = [&](const std::vector<float>& x, int d, float gain, uint32_t seed) {
    std::vector<float> y = noise(W, seed);
    for (int k = 0; k < W; ++k) y[size_t(k)] = (k >= d ? gain * x[size_t(k - d)] : 0.0f) + (1.0f - gain) * y[size_t(k)];
    return y;
  };
  const std::vector<float> x0 = noise(W, 31), x1 = noise(W, 32);
  const std::vector<float> m00 = delayed(x0, 6, 0.5f, 33), m10 = delayed(x0, 2, 1.0f, 34);
  const std::vector<float> m01 = delayed(x1, 10, 1.0f, 35), m11 = delayed(x1, 4, 0.5f, 36);
  sRefAlignTables t(2);
  RefAlignAddWindow(t, x0.data(), {m00.data(), m10.data()}, W, M);
  RefAlignAddWindow(t, x1.data(), {m01.data(), m11.data()}, W, M);
  ASSERT_EQ(t.size(), 2);
  EXPECT_EQ(t.Shift[0][0], -6);
  EXPECT_EQ(t.Shift[1][0], -2);
  EXPECT_EQ(t.Shift[0][1], -10);
  EXPECT_EQ(t.Shift[1][1], -4);
  EXPECT_EQ(t.PzmNr[0], 1);
  EXPECT_EQ(t.PzmNr[1], 0);
  EXPECT_EQ(t.DeltaShift[0], 0);
  EXPECT_EQ(t.DeltaShift[1], -4);

  // NrPad 2 and no skew: one leading row, the two window rows, no trailing row.
  // |DeltaShift| is 0, 4; windows past the last take 4, before the first 0:
  // leading row over windows 0 .. 5: (0 + 5 x 4) / 6; window 0 over -5 .. 5:
  // (6 x 0 + 5 x 4) / 11; window 1 over -4 .. 6: (5 x 0 + 6 x 4) / 11.
  const std::vector<sCorrelRow> rows = RefAlignRows(t, 2, 0);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].MeanLagChange, 20.0f / 6.0f);
  EXPECT_EQ(rows[1].MeanLagChange, 20.0f / 11.0f);
  EXPECT_EQ(rows[2].MeanLagChange, 24.0f / 11.0f);
  EXPECT_EQ(rows[0].Correl, t.MaxCorrel[0]);
  EXPECT_EQ(rows[1].Correl, t.MaxCorrel[0]);
  EXPECT_EQ(rows[2].Correl, t.MaxCorrel[1]);
}

TEST(RefAlignRows, PaddingRowsAndMeanLagChanges) {
  struct Case {
    int NrPad, MaxSkew;
    long Trailing;
  };
  // 2 * ((skew - 1) / 640) truncates toward zero: skew 0 gives 0.
  const std::vector<Case> cases = {{2, 896, 2}, {2, 0, 0}, {2, 640, 0}, {2, 641, 2}, {3, 1920, 5}, {0, 0, -1}, {1, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(RefAlignTrailingRows(c.NrPad, c.MaxSkew), c.Trailing) << c.NrPad << " " << c.MaxSkew;

  for (long n : {0L, 3L, 20L}) {
    sRefAlignTables t(1);
    for (long f = 0; f < n; ++f) {
      t.MaxCorrel.push_back(0.5f + 0.01f * float(f));
      t.DeltaShift.push_back(int((f * 7) % 5) - 2);
    }
    // Mean of |DeltaShift| over a range of windows, clamped to the table.
    auto mean = [&](long from, long to, int count) {
      if (n == 0) return 0.0f;
      float s = 0.0f;
      for (long g = from; g <= to; ++g) s += float(std::abs(t.DeltaShift[size_t(g < 0 ? 0 : g >= n ? n - 1 : g)]));
      return s / float(count);
    };
    for (const Case& c : cases) {
      const std::vector<sCorrelRow> rows = RefAlignRows(t, c.NrPad, c.MaxSkew);
      const long lead = c.NrPad / 2, trail = c.Trailing > 0 ? c.Trailing : 0;
      ASSERT_EQ(long(rows.size()), lead + n + trail) << "n " << n;
      for (long r = 0; r < long(rows.size()); ++r) {
        float want, wantMean;
        if (r < lead) {
          want = n ? t.MaxCorrel[0] : 0.0f;
          wantMean = mean(0, 5, 6);
        } else if (r < lead + n) {
          want = t.MaxCorrel[size_t(r - lead)];
          wantMean = mean(r - lead - 5, r - lead + 5, 11);
        } else {
          want = n ? t.MaxCorrel[size_t(n - 1)] : 0.0f;
          wantMean = mean(n - 6, n - 1, 6);
        }
        EXPECT_EQ(rows[size_t(r)].Correl, want) << "row " << r;
        EXPECT_EQ(rows[size_t(r)].MeanLagChange, wantMean) << "row " << r;
      }
    }
  }
}

TEST(RefAlignArgs, CountsAndNumbers) {
  struct Case {
    std::vector<const char*> argv;
    int want;
  };
  const std::vector<Case> cases = {
      {{"refalign", "c.1.sph", "400", "160", "40"}, -1},               // 5 arguments
      {{"refalign", "c.1.sph", "400", "160", "40", "0.5"}, -1},        // N would be 0
      {{"refalign", "c.1.sph", "400", "160", "40", "0.5", "p.sph", "2"}, -1},  // N names too many
      {{"refalign", "c.1.sph", "400", "160", "40", "0.5", "p.sph", "q.sph", "1"}, -1},  // too few
      {{"refalign", "c.1.sph", "400", "160", "40", "0.5", "p.sph", "1"}, 0},
      {{"refalign", "c.1.sph", "400x", "160", "0", "x", "p.sph", "q.sph", "2"}, 0},
      {{"refalign", "c.1.sph", "0", "160", "40", "0.5", "p.sph", "1"}, -2},
      {{"refalign", "c.1.sph", "400", "0", "40", "0.5", "p.sph", "1"}, -2},
      {{"refalign", "c.1.sph", "400", "160", "-1", "0.5", "p.sph", "1"}, -2},
  };
  for (const Case& c : cases) {
    sRefAlignArgs a;
    EXPECT_EQ(ParseRefAlignArgs(int(c.argv.size()), c.argv.data(), a), c.want) << c.argv.size();
  }
  sRefAlignArgs a;
  const std::vector<const char*> argv = {"refalign", "c.1.sph", "400", "160", "40", "0.25", "p.sph", "q.sph", "2"};
  ASSERT_EQ(ParseRefAlignArgs(int(argv.size()), argv.data(), a), 0);
  EXPECT_EQ(a.ChanFile, "c.1.sph");
  EXPECT_EQ(a.CrossCorrelWinLen, 400);
  EXPECT_EQ(a.WindowShift, 160);
  EXPECT_EQ(a.MaxShift, 40);
  EXPECT_EQ(a.CrossCorrelMin, 0.25f);
  EXPECT_EQ(a.PzmFile, (std::vector<std::string>{"p.sph", "q.sph"}));
}

TEST(RefAlignFile, HeaderAnnouncesTheRowsWritten) {
  vadtest::TempDir dir;
  const std::string path = dir.file("x.correl");
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const std::vector<sCorrelRow> rows = {{0.5f, 1.0f}, {0.25f, 0.0f}, {1.0f, 2.5f}};
  ASSERT_EQ(WriteCorrelFile(f, rows), 0);
  std::fclose(f);
  vadtest::Bytes want;
  want.str(pfileHeaderText(3, 2, 0, "2dff")).padTo(32768);
  for (size_t r = 0; r < rows.size(); ++r)
    want.be32(0).be32(uint32_t(r)).beFloat(rows[r].Correl).beFloat(rows[r].MeanLagChange);
  EXPECT_EQ(vadtest::readFile(path), want.data());
}

TEST(RefAlignArgs, WindowAndStepNoLongerThanTheSmallestSignalFile) {
  // Files of 1000 and 4000 bytes: 16-bit samples, so no window or step beyond
  // 500 samples can be filled from both; the smaller file is named.
  vadtest::TempDir dir;
  const std::string c = dir.file("c.1.sph"), p = dir.file("p.sph");
  vadtest::writeFile(c, std::string(4000, 'x'));
  vadtest::writeFile(p, std::string(1000, 'x'));
  struct Case {
    const char* win;
    const char* step;
    int want;
  } cases[] = {
      {"500", "160", 0}, {"501", "160", -3}, {"1000", "160", -3}, {"2147483647", "160", -3},
      {"400", "500", 0}, {"400", "501", -3}, {"400", "2147483647", -3},
  };
  for (const Case& k : cases) {
    const std::vector<const char*> argv = {"refalign", c.c_str(), k.win, k.step, "40", "0.5", p.c_str(), "1"};
    sRefAlignArgs a;
    EXPECT_EQ(ParseRefAlignArgs(int(argv.size()), argv.data(), a), k.want) << k.win << " " << k.step;
    EXPECT_EQ(a.Short.Name, k.want == 0 ? "" : p) << k.win << " " << k.step;
    if (k.want != 0) {
      EXPECT_EQ(a.Short.Samples, 500);
    }
  }
}
