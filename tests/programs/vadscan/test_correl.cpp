// Correlation measurement and rejection stages of vadscan.
#include "correl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "correl_oracle.h"
#include "seeded_noise.h"
#include "table_fixture.h"
#include "testsupport.h"
#include "vocsel.h"

using vadtest::captureStderr;
using vadtest::directBest;
using vadtest::flagColumn;
using vadtest::flagRange;
using vadtest::makeRun;

namespace {

const char* const kErr = "ERROR vadscan-multiwav-mix-norm-pzm-correl-pfile 3850, ";

// The stage records of s (its lengths), both judged in form.
sCorrelationStages stagesIn(const sVadScanSettings& s, ERejectionForm form) {
  sCorrelationStages st = CorrelationStagesOf(s);
  st.PZM.Form = st.Crosstalk.Form = form;
  return st;
}

using vadtest::noise;

}  // namespace

// ---------------------------------------------------------------- the kernel

TEST(BestNormCrossCorrelation, KnownLagAndGainAgainstDirectSums) {
  const int W = 768, S = 100;
  const std::vector<float> z = noise(size_t(W + 4 * S), 7);
  struct Case {
    int lag;
    float gain;
  } cases[] = {{0, 1.0f}, {37, 2.5f}, {-100, -0.01f}, {99, 3.0f}, {-1, -1.0f}};
  for (const Case& k : cases) {
    // y[k - lag] = gain * x[k]: y[m] = gain * z[m + lag + 2S] with x[k] = z[k + 2S].
    std::vector<float> x(static_cast<size_t>(W)), y(static_cast<size_t>(W));
    for (int i = 0; i < W; ++i) {
      x[size_t(i)] = z[size_t(i + 2 * S)];
      y[size_t(i)] = k.gain * z[size_t(i + k.lag + 2 * S)];
    }
    int lag = 0;
    const float direct = directBest(x.data(), y.data(), W, S, &lag);
    const float got = BestNormCrossCorrelation(x.data(), y.data(), W, S);
    EXPECT_NEAR(got, direct, 1e-6f) << k.lag;
    EXPECT_EQ(lag, k.lag);
    EXPECT_NEAR(got, 1.0f, 1e-5f) << k.lag;
  }
}

TEST(BestNormCrossCorrelation, EveryLagCountAgainstDirectSums) {
  // Lag counts that are not multiples of the kernel's blocks of 16 and 4 lags.
  const std::vector<float> x = noise(300, 21), y = noise(300, 22);
  for (int S : {1, 2, 3, 5, 17, 31, 38, 100, 149}) {
    for (int W : {300, 2 * S + 1, 2 * S + 7}) {
      if (W > 300) continue;
      EXPECT_NEAR(BestNormCrossCorrelation(x.data(), y.data(), W, S), directBest(x.data(), y.data(), W, S), 1e-6f)
          << S << " " << W;
    }
  }
}

TEST(BestNormCrossCorrelation, LagPlusSIsNotTriedAndUnrelatedSignalsStayLow) {
  const int W = 400, S = 50;
  const std::vector<float> z = noise(size_t(W + 4 * S), 99);
  std::vector<float> x(static_cast<size_t>(W)), y(static_cast<size_t>(W));
  for (int i = 0; i < W; ++i) {
    x[size_t(i)] = z[size_t(i + 2 * S)];
    y[size_t(i)] = z[size_t(i + S + 2 * S)];  // lag +S
  }
  const float got = BestNormCrossCorrelation(x.data(), y.data(), W, S);
  EXPECT_NEAR(got, directBest(x.data(), y.data(), W, S), 1e-6f);
  EXPECT_LT(got, 0.5f);
  const std::vector<float> other = noise(size_t(W), 1234);
  const float low = BestNormCrossCorrelation(x.data(), other.data(), W, S);
  EXPECT_NEAR(low, directBest(x.data(), other.data(), W, S), 1e-6f);
  EXPECT_LT(low, 0.5f);
}

TEST(BestNormCrossCorrelation, NoValueGivesMinusOne) {
  const std::vector<float> x = noise(64, 3);
  const std::vector<float> zero(64, 0.0f);
  EXPECT_EQ(BestNormCrossCorrelation(x.data(), zero.data(), 64, 8), -1.0f) << "0/0 never counts";
  EXPECT_EQ(BestNormCrossCorrelation(zero.data(), x.data(), 64, 8), -1.0f);
  EXPECT_EQ(BestNormCrossCorrelation(x.data(), x.data(), 64, 0), -1.0f) << "S <= 0";
  EXPECT_EQ(BestNormCrossCorrelation(x.data(), x.data(), 64, -3), -1.0f);
  EXPECT_EQ(BestNormCrossCorrelation(x.data(), x.data(), 64, 32), -1.0f) << "WinLen <= 2S";
  EXPECT_NEAR(BestNormCrossCorrelation(x.data(), x.data(), 64, 31), 1.0f, 1e-6f) << "one sample left";
}

// A window of period 5 within the lag range correlates equally (exactly 1: the
// small integers sum without rounding) at every multiple of 5 among the lags
// -12 .. 11; the earliest, -10, is kept, in both forms of the kernel. A copy
// scaled by 3 and ahead by 2 samples ties at -8, -3, 2 and 7: -8.
TEST(BestNormCrossCorrelation, TiesKeepTheEarlierLag) {
  const int W = 200, S = 12;
  const float period[5] = {3, 1, -4, 1, -1};
  std::vector<float> x(W), ahead(W);
  for (int i = 0; i < W; ++i) {
    x[size_t(i)] = period[i % 5];
    ahead[size_t(i)] = 3 * period[(i + 2) % 5];
  }
  struct Case {
    const std::vector<float>* y;
    int lag;
  } cases[] = {{&x, -10}, {&ahead, -8}};
  for (const Case& c : cases) {
    int lag = 99;
    EXPECT_EQ(BestNormCrossCorrelation(x.data(), c.y->data(), W, S, &lag), 1.0f);
    EXPECT_EQ(lag, c.lag);
    sPreparedWin px, py;
    px.reset(x.data());
    py.reset(c.y->data());
    std::vector<float> cross;
    lag = 99;
    EXPECT_EQ(BestNormCrossCorrelation(px, py, W, S, cross, &lag), 1.0f);
    EXPECT_EQ(lag, c.lag);
  }
}

// A window that is second operand of one pair and first of the next takes its
// energy from its lag-0 energy: the same bits as the plain sum of its squares,
// and the same values as windows prepared afresh for every pair.
TEST(BestNormCrossCorrelation, WindowInBothRolesGivesTheFreshValuesBitForBit) {
  struct Dims {
    int W, S;
  } dims[] = {{768, 100}, {300, 7}, {33, 16}, {64, 31}, {257, 40}};
  for (const Dims& d : dims) {
    const std::vector<float> a = noise(size_t(d.W), 31), b = noise(size_t(d.W), 32), c = noise(size_t(d.W), 33);
    sPreparedWin pa, pb, pc;
    pa.reset(a.data());
    pb.reset(b.data());
    pc.reset(c.data());
    std::vector<float> cross;
    // b second (lags), then first (energy from the lags); c second of both.
    const float ab = BestNormCrossCorrelation(pa, pb, d.W, d.S, cross);
    const float bc = BestNormCrossCorrelation(pb, pc, d.W, d.S, cross);
    const float ac = BestNormCrossCorrelation(pa, pc, d.W, d.S, cross);
    float energy = 0.0f;
    for (int k = d.S; k < d.W - d.S; ++k) energy += b[size_t(k)] * b[size_t(k)];
    EXPECT_EQ(pb.Energy, energy) << d.W << " " << d.S;
    EXPECT_EQ(ab, BestNormCrossCorrelation(a.data(), b.data(), d.W, d.S)) << d.W << " " << d.S;
    EXPECT_EQ(bc, BestNormCrossCorrelation(b.data(), c.data(), d.W, d.S)) << d.W << " " << d.S;
    EXPECT_EQ(ac, BestNormCrossCorrelation(a.data(), c.data(), d.W, d.S)) << d.W << " " << d.S;
    EXPECT_NEAR(bc, directBest(b.data(), c.data(), d.W, d.S), 1e-6f);
  }
}

TEST(CorrelationLeadingRows, TruncatedHalfWindow) {
  // (WinLen/2 - 80) / 160 + 0.5, truncated: 768 -> 1.7+0.5 -> 2; 256 -> 0.3+0.5 -> 0;
  // 512 -> 1.1+0.5 -> 1; 1024 -> 2.7+0.5 -> 3; 1278 -> 3.49+0.5 -> 3; 1280 -> 3.5+0.5 -> 4;
  // 100 -> -0.19+0.5 -> 0; 0 and below never go negative.
  const int cases[][2] = {{768, 2}, {256, 0}, {512, 1}, {1024, 3}, {1278, 3}, {1280, 4},
                          {100, 0}, {0, 0}, {-4000, 0}};
  for (const auto& c : cases) EXPECT_EQ(CorrelationLeadingRows(c[0]), c[1]) << c[0];
}

// ---------------------------------------------------------------- the pass

namespace {

// Window n of signal idx: noise of its own, except that channel 1 copies channel 0
// (scaled) and table microphone 0 copies channel 0 shifted by 3 samples.
struct FakeWindows {
  int WinLen;
  int Limit;  // windows per signal before the end of the data
  std::vector<int> Next;
  std::vector<float> window(int idx, int n) const {
    const int base = idx == 1 || idx == 3 ? 0 : idx;
    std::vector<float> z = noise(size_t(WinLen + 8), uint32_t(1000 * base + n + 1));
    std::vector<float> w(static_cast<size_t>(WinLen));
    for (int i = 0; i < WinLen; ++i) w[size_t(i)] = z[size_t(i + (idx == 3 ? 3 : 0))] * (idx == 1 ? 0.5f : 1.0f);
    return w;
  }
  WindowSource source() {
    return [this](int idx, float* win) {
      if (Next[size_t(idx)] >= Limit) return -1;
      const std::vector<float> w = window(idx, Next[size_t(idx)]++);
      if (win) std::copy(w.begin(), w.end(), win);
      return 0;
    };
  }
};

}  // namespace

TEST(GetCorrelationsOnOverlapsAndSpeech, GatingLeadingRowsAndValues) {
  // 3 channels, 1 table microphone (signal index 3), WinLen 768 -> Z = 2.
  const int W = 768, S = 20, F = 7;
  sVadScanRun run = makeRun(3, F, 1);
  flagRange(run, 0, 0, F);
  flagRange(run, 1, 3, 6);
  run.OverlapFlag(4, 2) = 1;
  FakeWindows fw{W, 100, std::vector<int>(4, 0)};
  int count = -5;
  int rc = 0;
  std::string err = captureStderr([&] { rc = GetCorrelationsOnOverlapsAndSpeech(run, count, W, S, fw.source()); });
  EXPECT_EQ(err,
            "Calculate crosscorrelation between indiv. channels (only for overlaps) ...\n"
            "Calculate crosscorrelation between indiv. channels and pzm signals (only for speech segments) ...\n");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(count, F - 2);
  for (int idx = 0; idx < 4; ++idx) EXPECT_EQ(fw.Next[size_t(idx)], F - 2) << "one window per measured frame";
  ASSERT_EQ(run.Correl.size(), size_t(F) * 3);
  ASSERT_EQ(run.CorrelPZM.size(), size_t(F) * 3);
  for (int r = 0; r < F; ++r) {
    const int n = r - 2;  // window n belongs to frame Z + n
    for (int p = 0; p < 3; ++p) {
      const int i = p < 2 ? 0 : 1, j = p == 0 ? 1 : 2;
      float want = 0.0f;
      if (n >= 0 && run.OverlapFlag(r, i) && run.OverlapFlag(r, j))
        want = directBest(fw.window(i, n).data(), fw.window(j, n).data(), W, S);
      EXPECT_NEAR(run.Correl(r, p), want, 1e-6f) << r << " pair " << p;
    }
    for (int c = 0; c < 3; ++c) {
      float want = 0.0f;
      if (n >= 0 && run.OverlapFlag(r, c)) want = directBest(fw.window(c, n).data(), fw.window(3, n).data(), W, S);
      EXPECT_NEAR(run.correlPZM(r, c, 0), want, 1e-6f) << r << " chan " << c;
    }
  }
  // Flagged together with identical (scaled) signals: 1.0; channel 0 and the table
  // microphone (shifted by 3 samples): 1.0 as well.
  EXPECT_NEAR(run.Correl(3, 0), 1.0f, 1e-5f);
  EXPECT_NEAR(run.correlPZM(2, 0, 0), 1.0f, 1e-5f);
  EXPECT_EQ(run.Correl(2, 0), 0.0f) << "channel 1 not flagged: not measured although identical";
}

TEST(GetCorrelationsOnOverlapsAndSpeech, EarlyEndReportsAndLeavesRowsZero) {
  const int W = 768, S = 10, F = 9;
  sVadScanRun run = makeRun(2, F, 1);
  flagRange(run, 0, 0, F);
  flagRange(run, 1, 0, F);
  FakeWindows fw{W, 3, std::vector<int>(3, 0)};
  int count = 0, rc = 0;
  std::string err = captureStderr([&] { rc = GetCorrelationsOnOverlapsAndSpeech(run, count, W, S, fw.source()); });
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(count, 3);
  EXPECT_NE(err.find(std::string(kErr) + "window data ended before the last frame: 3 of 7 frames measured\n"),
            std::string::npos)
      << err;
  for (int r = 0; r < F; ++r) {
    const bool measured = r >= 2 && r < 5;
    EXPECT_EQ(run.Correl(r, 0) != 0.0f, measured) << r;
    EXPECT_EQ(run.correlPZM(r, 1, 0) != 0.0f, measured) << r;
  }
}

TEST(MeasureRows, ReadsBySignalMeasureTheRowsOfTheReadsInOrder) {
  // Window n of signal idx holds idx * 1000 + n in every sample; each signal
  // ends after its own number of windows. Rounds hold 256 rows (4 with one
  // thread), so the ends fall in the first round, on its edge and in later ones.
  const int first = 2, F = 400, nwin = 3, W = 4;
  const std::vector<std::vector<int>> limits = {
      {1000, 1000, 1000}, {1000, 130, 1000}, {127, 1000, 1000}, {1000, 1000, 128},
      {300, 256, 257},    {0, 1000, 1000},   {1000, 1000, 1}};
  for (const std::vector<int>& limit : limits) {
    for (bool bySignal : {false, true}) {
      SCOPED_TRACE(std::to_string(limit[0]) + " " + std::to_string(limit[1]) + " " + std::to_string(limit[2]) +
                   (bySignal ? " by signal" : " in order"));
      std::vector<int> next(size_t(nwin), 0);
      auto source = [&](int idx, float* win) {
        if (next[size_t(idx)] >= limit[size_t(idx)]) return -1;
        const float v = float(idx * 1000 + next[size_t(idx)]++);
        for (int k = 0; k < W; ++k) win[k] = v;
        return 0;
      };
      // Row r: the window value each signal gave it, -1 where not measured.
      std::vector<float> seen(size_t(F) * size_t(nwin), -1.0f);
      const int count = MeasureRows(first, F, nwin, W, source,
                                    [&](int r, std::vector<sPreparedWin>& prep, std::vector<float>&) {
        for (int idx = 0; idx < nwin; ++idx) seen[size_t(r) * size_t(nwin) + size_t(idx)] = prep[size_t(idx)].X[W - 1];
      }, bySignal);
      const int want = std::min({limit[0], limit[1], limit[2], F - first});
      EXPECT_EQ(count, want);
      for (int r = 0; r < F; ++r)
        for (int idx = 0; idx < nwin; ++idx) {
          const bool measured = r >= first && r < first + want;
          EXPECT_EQ(seen[size_t(r) * size_t(nwin) + size_t(idx)], measured ? float(idx * 1000 + r - first) : -1.0f)
              << "row " << r << " signal " << idx;
        }
    }
  }
}

TEST(MeasureRows, WindowsNotWantedAreSteppedPastUnwritten) {
  // Signal idx is wanted in row r unless (r + idx) % 3 == 0; every source still
  // moves on by one window per row, so the wanted ones keep their values.
  const int first = 2, F = 700, nwin = 3, W = 4;
  auto wanted = [](int r, int idx) { return (r + idx) % 3 != 0; };
  for (bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "by signal" : "in order");
    std::vector<int> next(size_t(nwin), 0);
    std::vector<std::vector<char>> written{size_t(nwin)};
    auto source = [&](int idx, float* win) {
      const int n = next[size_t(idx)]++;
      written[size_t(idx)].push_back(win != nullptr);
      if (win)
        for (int k = 0; k < W; ++k) win[k] = float(idx * 1000 + n);
      return 0;
    };
    std::vector<float> seen(size_t(F) * size_t(nwin), -1.0f);
    const int count = MeasureRows(first, F, nwin, W, source,
                                  [&](int r, std::vector<sPreparedWin>& prep, std::vector<float>&) {
      for (int idx = 0; idx < nwin; ++idx)
        if (wanted(r, idx)) seen[size_t(r) * size_t(nwin) + size_t(idx)] = prep[size_t(idx)].X[0];
    }, bySignal, wanted);
    EXPECT_EQ(count, F - first);
    for (int idx = 0; idx < nwin; ++idx) {
      ASSERT_EQ(written[size_t(idx)].size(), size_t(F - first)) << "one step per row, wanted or not";
      for (int r = first; r < F; ++r) {
        EXPECT_EQ(written[size_t(idx)][size_t(r - first)] != 0, wanted(r, idx)) << "row " << r << " signal " << idx;
        if (wanted(r, idx)) {
          EXPECT_EQ(seen[size_t(r) * size_t(nwin) + size_t(idx)], float(idx * 1000 + r - first)) << "row " << r;
        }
      }
    }
  }
}

TEST(GetCorrelationsOnOverlapsAndSpeech, MeasuresOnlyTheCellsRead) {
  // 3 channels, 2 table microphones (signal indices 3, 4), all S. Channel 0 is
  // flagged on 0..5 and 7..9, channels 1 and 2 on 1..9. Read with MinLen 3 for
  // the pairs and 3..5 frames for the breath candidates:
  //   pairs (0,1), (0,2): joint 1..5 (5 > 3 frames) yes; 7..9 open, 3 frames: no;
  //   pair (1,2): 1..9 open, 9 frames: yes;
  //   channel 0's microphone cells: its spurt 1..5 (frame 0 taken as cleared) of
  //   5 frames yes, 7..9 open no; channels 1 and 2: open spurts, no.
  // Window n belongs to row n + 2; a window no read cell needs is never written.
  const int W = 768, kLags = 20, F = 10;
  sVadScanRun run = makeRun(3, F, 2);
  std::fill(run.SpeechFlag.begin(), run.SpeechFlag.end(), S);
  flagRange(run, 0, 0, 6);
  flagRange(run, 0, 7, F);
  flagRange(run, 1, 1, F);
  flagRange(run, 2, 1, F);
  run.Set.CorrelThresMinLen = 3;
  run.Set.BreathMinLen = 3;
  run.Set.BreathMaxLen = 5;
  CCorrelationReads reads;
  reads.readForCrosstalkStage(run, stagesIn(run.Set, ERejectionForm::PerSpurt).Crosstalk);
  reads.readForPZMStage(run, stagesIn(run.Set, ERejectionForm::PerSpurt).PZM);
  for (int r = 0; r < F; ++r) {
    const bool early = r >= 1 && r <= 5;
    EXPECT_EQ(reads.pair(0, r), early) << r;
    EXPECT_EQ(reads.pair(1, r), early) << r;
    EXPECT_EQ(reads.pair(2, r), r >= 1) << r;
    EXPECT_EQ(reads.pzm(0, r), early) << r;
    EXPECT_FALSE(reads.pzm(1, r)) << r;
    EXPECT_FALSE(reads.pzm(2, r)) << r;
  }
  FakeWindows fw{W, 100, std::vector<int>(5, 0)};
  std::vector<std::vector<int>> written(5);
  WindowSource base = fw.source();
  WindowSource counted = [&](int idx, float* win) {
    if (win) written[size_t(idx)].push_back(fw.Next[size_t(idx)]);
    return base(idx, win);
  };
  for (bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "by signal" : "in order");
    std::fill(fw.Next.begin(), fw.Next.end(), 0);
    for (std::vector<int>& w : written) w.clear();
    int count = 0;
    captureStderr([&] { GetCorrelationsOnOverlapsAndSpeech(run, count, W, kLags, counted, bySignal, reads); });
    EXPECT_EQ(count, F - 2);
    for (int r = 0; r < F; ++r) {
      const int n = r - 2;
      const bool early = r >= 2 && r <= 5;
      const float c01 = early ? directBest(fw.window(0, n).data(), fw.window(1, n).data(), W, kLags) : 0.0f;
      const float c02 = early ? directBest(fw.window(0, n).data(), fw.window(2, n).data(), W, kLags) : 0.0f;
      const float c12 = n >= 0 ? directBest(fw.window(1, n).data(), fw.window(2, n).data(), W, kLags) : 0.0f;
      EXPECT_NEAR(run.Correl(r, 0), c01, 1e-6f) << r;
      EXPECT_NEAR(run.Correl(r, 1), c02, 1e-6f) << r;
      EXPECT_NEAR(run.Correl(r, 2), c12, 1e-6f) << r;
      for (int q = 0; q < 2; ++q) {
        const float p0 = early ? directBest(fw.window(0, n).data(), fw.window(3 + q, n).data(), W, kLags) : 0.0f;
        EXPECT_NEAR(run.correlPZM(r, 0, q), p0, 1e-6f) << r << " " << q;
        EXPECT_EQ(run.correlPZM(r, 1, q), 0.0f) << r << " " << q;
        EXPECT_EQ(run.correlPZM(r, 2, q), 0.0f) << r << " " << q;
      }
    }
    const std::vector<int> first4 = {0, 1, 2, 3}, all8 = {0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(written[0], first4) << "channel 0 has no read cell in rows 7..9";
    EXPECT_EQ(written[1], all8);
    EXPECT_EQ(written[2], all8);
    EXPECT_EQ(written[3], first4);
    EXPECT_EQ(written[4], first4);
  }
}

TEST(GetCorrelationsOnOverlapsAndSpeech, FewerFramesThanLeadingRows) {
  // F = 1 < Z = 2: only the existing row is cleared, no window is read.
  sVadScanRun run = makeRun(1, 1, 2);
  flagRange(run, 0, 0, 1);
  FakeWindows fw{768, 100, std::vector<int>(3, 0)};
  int count = -1, rc = 1;
  captureStderr([&] { rc = GetCorrelationsOnOverlapsAndSpeech(run, count, 768, 100, fw.source()); });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(fw.Next, std::vector<int>(3, 0));
  EXPECT_TRUE(run.Correl.empty()) << "one channel: rows of no columns";
  EXPECT_EQ(run.CorrelPZM.cells(), std::vector<float>(2, 0.0f));
}

TEST(GetCorrelationsOnOverlapsAndSpeech, WithoutWindowBuffersEndsAtOnce) {
  sVadScanRun run = makeRun(2, 5, 1);  // run.Framer is empty
  flagRange(run, 0, 0, 5);
  int count = -1;
  std::string err = captureStderr([&] { EXPECT_EQ(GetCorrelationsOnOverlapsAndSpeech(run, count, 768, 100), -1); });
  EXPECT_EQ(count, 0);
  EXPECT_NE(err.find("0 of 3 frames measured\n"), std::string::npos) << err;
}

// ---------------------------------------------------------------- breath rejection

namespace {

// One channel, one table microphone; spurts [start, start+len) with a constant PZM
// correlation (the median of the spurt).
sVadScanRun breathRun(int F, const std::vector<std::vector<float>>& spurts) {
  sVadScanRun run = makeRun(1, F, 1);
  run.CorrelPZM.assign(F, 1, 0.0f);
  for (const auto& s : spurts) {
    const int start = int(s[0]), len = int(s[1]);
    flagRange(run, 0, start, start + len);
    for (int f = start; f < start + len; ++f) run.correlPZM(f, 0, 0) = s[2];
  }
  return run;
}

int flaggedIn(sVadScanRun& run, int c, int from, int to) {
  int n = 0;
  for (int f = from; f < to; ++f) n += run.OverlapFlag(f, c);
  return n;
}

void breath(sVadScanRun& run) { UseCorrelationsWithPZM(run, 0.3f, 50, 125, 150, 500, 3); }

}  // namespace

TEST(UseCorrelationsWithPZM, ChainsOfBreathSpurts) {
  {  // three spurts 300 apart, medians 0.1: all cleared
    sVadScanRun run = breathRun(2000, {{1000, 80, 0.1f}, {1300, 80, 0.1f}, {1600, 80, 0.1f}});
    std::string err = captureStderr([&] { breath(run); });
    EXPECT_EQ(err, "Use correlation-median per spurt to reject 'breath' regions (threshold: 0.300000) ...\n");
    EXPECT_EQ(flaggedIn(run, 0, 0, 2000), 0);
  }
  {  // two alone: count + 1 = 2 < 3
    sVadScanRun run = breathRun(2000, {{1000, 80, 0.1f}, {1300, 80, 0.1f}});
    captureStderr([&] { breath(run); });
    EXPECT_EQ(flaggedIn(run, 0, 0, 2000), 160);
  }
  {  // 600 apart: distance not below 500
    sVadScanRun run = breathRun(3000, {{600, 80, 0.1f}, {1200, 80, 0.1f}, {1800, 80, 0.1f}});
    captureStderr([&] { breath(run); });
    EXPECT_EQ(flaggedIn(run, 0, 0, 3000), 240);
  }
  {  // 150 apart: distance must exceed MinDist
    sVadScanRun run = breathRun(2000, {{1000, 80, 0.1f}, {1150, 80, 0.1f}, {1300, 80, 0.1f}});
    captureStderr([&] { breath(run); });
    EXPECT_EQ(flaggedIn(run, 0, 0, 2000), 240);
  }
  {  // too short / too long spurts are no candidates and do not break a chain
    sVadScanRun run = breathRun(2500, {{1000, 80, 0.1f}, {1100, 40, 0.1f}, {1200, 200, 0.1f},
                                       {1300 + 150, 80, 0.1f}, {1700, 80, 0.1f}});
    captureStderr([&] { breath(run); });
    EXPECT_EQ(flaggedIn(run, 0, 1100, 1140), 40);
    EXPECT_EQ(flaggedIn(run, 0, 1200, 1400), 200);
    EXPECT_EQ(flaggedIn(run, 0, 1000, 1080) + flaggedIn(run, 0, 1450, 1530) + flaggedIn(run, 0, 1700, 1780), 0);
  }
  {  // length bounds are inclusive: 50 and 125 are candidates
    sVadScanRun run = breathRun(2000, {{1000, 50, 0.1f}, {1300, 125, 0.1f}, {1600, 50, 0.1f}});
    captureStderr([&] { breath(run); });
    EXPECT_EQ(flaggedIn(run, 0, 0, 2000), 0);
  }
}

TEST(UseCorrelationsWithPZM, ConfirmedSpurtStopsChainsAndOpenSpurtsStay) {
  // The middle candidate has median 0.5: it is kept, and the chains of its neighbours
  // stop at it, so with five candidates only the outer pairs are too short a chain.
  sVadScanRun run = breathRun(3000, {{1000, 80, 0.1f}, {1300, 80, 0.1f}, {1600, 80, 0.5f},
                                     {1900, 80, 0.1f}, {2200, 80, 0.1f}, {2900, 100, 0.0f}});
  captureStderr([&] { breath(run); });
  EXPECT_EQ(flaggedIn(run, 0, 1000, 1080), 80);
  EXPECT_EQ(flaggedIn(run, 0, 1300, 1380), 80);
  EXPECT_EQ(flaggedIn(run, 0, 1600, 1680), 80);
  EXPECT_EQ(flaggedIn(run, 0, 1900, 1980), 80);
  EXPECT_EQ(flaggedIn(run, 0, 2200, 2280), 80);
  EXPECT_EQ(flaggedIn(run, 0, 2900, 3000), 100) << "open at the end: no candidate";
}

TEST(UseCorrelationsWithPZM, MedianIsTheBestMicrophoneAndFrameZeroIsCleared) {
  // Two table microphones: spurt values of microphone 0 low, of microphone 1 rising
  // 0.0 .. 0.79 over 80 frames: element 40 of it is 0.40 >= 0.3, so the spurt at
  // 1300 is confirmed and breaks the chain; every channel loses frame 0.
  sVadScanRun run = makeRun(2, 2000, 2);
  run.CorrelPZM.assign(2000, 4, 0.0f);
  for (int start : {1000, 1300, 1600}) {
    flagRange(run, 0, start, start + 80);
    for (int k = 0; k < 80; ++k) {
      run.correlPZM(start + k, 0, 0) = 0.1f;
      run.correlPZM(start + k, 0, 1) = start == 1300 ? float(79 - k) / 100.0f : 0.0f;
    }
  }
  flagRange(run, 0, 0, 10);
  flagRange(run, 1, 0, 1);
  captureStderr([&] { breath(run); });
  EXPECT_EQ(run.OverlapFlag(0, 0), 0);
  EXPECT_EQ(run.OverlapFlag(0, 1), 0);
  EXPECT_EQ(flaggedIn(run, 0, 1, 10), 9) << "a spurt from frame 1 on, 9 frames: no candidate";
  EXPECT_EQ(flaggedIn(run, 0, 1000, 1700), 240);
}

TEST(UseCorrelationsWithPZMPerFrame, MedianOfNonZeroValues) {
  // L = 2 (5-point window). Channel 0 flagged on 1..9; CorrelPZM of microphone 0:
  //   frames 0..9: 0, 0.9, 0, 0, 0, 0.1, 0.2, 0.25, 0, 0   microphone 1: 0.35 at frame 9 only.
  // frame 1: values {0.9} -> 0.9 kept; frame 2: {0.9} kept; frame 3: {0.9, 0.1} -> upper
  // median 0.9 kept; frame 4: {0.1, 0.2} -> 0.2 < 0.3 cleared; frames 5, 6: {0.1,0.2,0.25}
  // -> 0.2 cleared; frames 7..9 reach frame 9, where microphone 1 gives 0.35: kept.
  // Frame 0 is cleared before the scan.
  sVadScanRun run = makeRun(1, 10, 2);
  run.CorrelPZM.assign(10, 2, 0.0f);
  const float mic0[10] = {0, 0.9f, 0, 0, 0, 0.1f, 0.2f, 0.25f, 0, 0};
  for (int f = 0; f < 10; ++f) run.correlPZM(f, 0, 0) = mic0[f];
  run.correlPZM(9, 0, 1) = 0.35f;
  flagRange(run, 0, 0, 10);
  std::string err = captureStderr([&] { UseCorrelationsWithPZMPerFrame(run, 0.3f, 2); });
  EXPECT_EQ(err,
            "Use median filtered (5-point median) correlation with PZM signals to reject 'breath' regions "
            "(threshold: 0.300000) ...\n");
  EXPECT_EQ(flagColumn(run, 0), (std::vector<int>{0, 1, 1, 1, 0, 0, 0, 1, 1, 1}));
}

// ---------------------------------------------------------------- crosstalk rejection

namespace {

// N channels all S; pairs flagged together over [from, to) with Correl value c.
sVadScanRun crossRun(int N, int F) {
  sVadScanRun run = makeRun(N, F, 1);
  std::fill(run.SpeechFlag.begin(), run.SpeechFlag.end(), S);
  run.Correl.assign(F, run.pairs(), 0.0f);
  return run;
}

}  // namespace

TEST(UseCorrelations, QuieterChannelOfACorrelatedJointSpurtLosesIt) {
  struct Case {
    float loud0, loud1;
    int minLen;
    float correl;
    int want0, want1;  // flagged frames left in 10..40
  } cases[] = {
      {1.0f, 2.0f, 0, 0.9f, 0, 30},   // channel 0 quieter
      {2.0f, 1.0f, 0, 0.9f, 30, 0},   // channel 1 quieter
      {1.5f, 1.5f, 0, 0.9f, 0, 30},   // equal means clear the lower index
      {1.0f, 2.0f, 30, 0.9f, 30, 30}, // count must exceed MinLen
      {1.0f, 2.0f, 29, 0.9f, 0, 30},
      {1.0f, 2.0f, 0, 0.5f, 30, 30},  // median equal to thr keeps both
  };
  for (const Case& k : cases) {
    sVadScanRun run = crossRun(2, 60);
    flagRange(run, 0, 10, 40);
    flagRange(run, 1, 10, 40);
    for (int f = 10; f < 40; ++f) {
      run.Correl(f, 0) = k.correl;
      run.ModLoud(f, 0) = k.loud0;
      run.ModLoud(f, 1) = k.loud1;
    }
    std::string err = captureStderr([&] { UseCorrelations(run, 0.5f, k.minLen); });
    EXPECT_EQ(err, "Use correlation-mean per spurt to reject unreliable 'speech' regions (threshold: 0.500000) ...\n");
    EXPECT_EQ(flaggedIn(run, 0, 0, 60), k.want0) << k.loud0 << " " << k.minLen << " " << k.correl;
    EXPECT_EQ(flaggedIn(run, 1, 0, 60), k.want1) << k.loud0 << " " << k.minLen << " " << k.correl;
  }
}

TEST(UseCorrelations, OnlyFramesWhereBothAreSCountAndOpenSpurtsStay) {
  // Joint spurt 10..40; only frames 10..14 have both S, with Correl 0.2, 0.9, 0.9, 0.9, 0.2
  // and channel 1 louder there (though louder than channel 0 nowhere else): median 0.9,
  // channel 0 cleared. A second joint spurt 50..60 open at the end is not judged.
  sVadScanRun run = crossRun(2, 60);
  flagRange(run, 0, 10, 40);
  flagRange(run, 1, 10, 40);
  flagRange(run, 0, 50, 60);
  flagRange(run, 1, 50, 60);
  const float c[5] = {0.2f, 0.9f, 0.9f, 0.9f, 0.2f};
  for (int f = 10; f < 60; ++f) {
    run.Correl(f, 0) = f < 15 ? c[f - 10] : 0.95f;
    run.ModLoud(f, 0) = f < 15 ? 1.0f : 5.0f;
    run.ModLoud(f, 1) = f < 15 ? 2.0f : 0.0f;
    if (f >= 15) run.SpeechFlag(f, 1) = PUS;
  }
  for (int f = 50; f < 60; ++f) run.SpeechFlag(f, 1) = S;
  captureStderr([&] { UseCorrelations(run, 0.5f, 0); });
  EXPECT_EQ(flaggedIn(run, 0, 10, 40), 0);
  EXPECT_EQ(flaggedIn(run, 1, 10, 40), 30);
  EXPECT_EQ(flaggedIn(run, 0, 50, 60) + flaggedIn(run, 1, 50, 60), 20);
}

TEST(UseCorrelations, ThreeChannelsPairsInColumnOrderSeeEarlierClears) {
  // All three flagged together on 10..40, every pair correlated; channel 0 quietest,
  // then 1, then 2. Pair (0,1) clears 0; pair (0,2) has no joint spurt left; pair
  // (1,2) clears 1. Frame 0 is never touched by the per-spurt form.
  sVadScanRun run = crossRun(3, 50);
  for (int c = 0; c < 3; ++c) {
    flagRange(run, c, 0, 1);
    flagRange(run, c, 10, 40);
    for (int f = 0; f < 50; ++f) run.ModLoud(f, c) = float(c + 1);
  }
  for (int f = 0; f < 50; ++f)
    for (int p = 0; p < 3; ++p) run.Correl(f, p) = 0.9f;
  captureStderr([&] { UseCorrelations(run, 0.5f, 0); });
  EXPECT_EQ(flaggedIn(run, 0, 10, 40), 0);
  EXPECT_EQ(flaggedIn(run, 1, 10, 40), 0);
  EXPECT_EQ(flaggedIn(run, 2, 10, 40), 30);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(run.OverlapFlag(0, c), 1);
}

TEST(UseCorrelationsPerFrame, WindowMedianAndMeansOverTheValueCount) {
  // L = 2. Pair (0,1) flagged together on 0..9. Correl is 0 except 0.8 at frame 5.
  // Frames 3..7 see the one value 0.8 > 0.5: the quieter channel is cleared there.
  // ModLoud: channel 0 = 1 everywhere, channel 1 = 2 on frames 0..4 and 0 from 5 on:
  //   frame 3 (window 1..5): sums 5 and 8, n = 1 -> means 5, 8: channel 0 cleared;
  //   frame 4 (window 2..6): sums 5 and 6: channel 0 cleared;
  //   frame 5 (window 3..7): sums 5 and 4: channel 1 cleared;
  //   frame 6, 7: sums 5 and 2, 5 and 0: channel 1 cleared.
  // Frame 0 may be cleared by the per-frame form; here it has no value in its window.
  sVadScanRun run = crossRun(2, 10);
  flagRange(run, 0, 0, 10);
  flagRange(run, 1, 0, 10);
  run.Correl(5, 0) = 0.8f;
  for (int f = 0; f < 10; ++f) {
    run.ModLoud(f, 0) = 1.0f;
    run.ModLoud(f, 1) = f < 5 ? 2.0f : 0.0f;
  }
  std::string err = captureStderr([&] { UseCorrelationsPerFrame(run, 0.5f, 2); });
  EXPECT_EQ(err,
            "\nUse median filtered (5-point median) correlations (per frame) to reject unreliable 'speech' "
            "regions (threshold: 0.500000) ...\n");
  EXPECT_EQ(flagColumn(run, 0), (std::vector<int>{1, 1, 1, 0, 0, 1, 1, 1, 1, 1}));
  EXPECT_EQ(flagColumn(run, 1), (std::vector<int>{1, 1, 1, 1, 1, 0, 0, 0, 1, 1}));
}

TEST(UseCorrelationsPerFrame, FrameZeroCanGo) {
  // Frame 0 in the window of a high value: cleared in the per-frame form.
  sVadScanRun run = crossRun(2, 4);
  flagRange(run, 0, 0, 4);
  flagRange(run, 1, 0, 4);
  for (int f = 0; f < 4; ++f) {
    run.Correl(f, 0) = 0.9f;
    run.ModLoud(f, 0) = 3.0f;
    run.ModLoud(f, 1) = 1.0f;
  }
  captureStderr([&] { UseCorrelationsPerFrame(run, 0.5f, 1); });
  EXPECT_EQ(flagColumn(run, 0), (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(flagColumn(run, 1), (std::vector<int>{0, 0, 0, 0}));
}

// ---------------------------------------------------------------- what the stages read

namespace {

using Spans = std::vector<std::vector<int>>;  // {first, end} pairs

Spans asPairs(const std::vector<sFrameSpan>& spans) {
  Spans v;
  for (const sFrameSpan& s : spans) v.push_back({s.First, s.End});
  return v;
}

}  // namespace

TEST(BreathCandidates, TheClosedSpurtsOfTheirLengths) {
  // One channel, F = 1000, candidates of 50 .. 125 frames.
  struct Case {
    const char* what;
    Spans flagged, judged;
  } cases[] = {
      {"from frame 0: frame 0 counts as cleared, 50 frames left", {{0, 51}}, {{1, 51}}},
      {"from frame 0, 49 frames left", {{0, 50}}, {}},
      {"shortest", {{100, 150}}, {{100, 150}}},
      {"one too short", {{100, 149}}, {}},
      {"longest", {{100, 225}}, {{100, 225}}},
      {"one too long", {{100, 226}}, {}},
      {"open at the end", {{900, 1000}}, {}},
      {"closed at the last frame", {{900, 999}}, {{900, 999}}},
      {"two spurts one frame apart", {{100, 160}, {161, 300}}, {{100, 160}}},
      {"a single frame and a candidate", {{10, 11}, {400, 480}}, {{400, 480}}},
  };
  for (const Case& c : cases) {
    sVadScanRun run = makeRun(1, 1000, 2);
    for (const auto& s : c.flagged) flagRange(run, 0, s[0], s[1]);
    EXPECT_EQ(asPairs(BreathCandidates(run, 0, 50, 125)), c.judged) << c.what;
  }
}

TEST(JudgedJointSpurts, CountTheirFramesWhereBothAreS) {
  // Two channels, F = 200; frames of channel 1 listed in notS are P, all else S.
  struct Case {
    const char* what;
    Spans chan0, chan1, notS;
    int minLen;
    Spans judged, withOpen;
  } cases[] = {
      {"11 frames", {{20, 31}}, {{20, 31}}, {}, 10, {{20, 31}}, {{20, 31}}},
      {"10 frames: not more than MinLen", {{20, 30}}, {{20, 30}}, {}, 10, {}, {}},
      {"from frame 0: frame 0 never joint, 10 left", {{0, 11}}, {{0, 11}}, {}, 10, {}, {}},
      {"from frame 0, 11 left", {{0, 12}}, {{0, 12}}, {}, 10, {{1, 12}}, {{1, 12}}},
      {"20 frames, 10 of them P", {{50, 70}}, {{50, 70}}, {{55, 65}}, 10, {}, {}},
      {"20 frames, 9 of them P", {{50, 70}}, {{50, 70}}, {{55, 64}}, 10, {{50, 70}}, {{50, 70}}},
      {"open at the end", {{190, 200}}, {{190, 200}}, {}, 5, {}, {{190, 200}}},
      {"open at the end, too short", {{195, 200}}, {{190, 200}}, {}, 5, {}, {}},
      {"closed at the last frame", {{190, 199}}, {{190, 200}}, {}, 5, {{190, 199}}, {{190, 199}}},
      {"overlap of two spurts", {{20, 45}}, {{30, 50}}, {}, 10, {{30, 45}}, {{30, 45}}},
      {"negative MinLen: none counted", {{20, 30}}, {{20, 30}}, {{20, 30}}, -3, {}, {}},
      {"negative MinLen: one counted", {{20, 30}}, {{20, 30}}, {{21, 30}}, -3, {{20, 30}}, {{20, 30}}},
  };
  for (const Case& c : cases) {
    sVadScanRun run = makeRun(2, 200, 1);
    std::fill(run.SpeechFlag.begin(), run.SpeechFlag.end(), S);
    for (const auto& s : c.chan0) flagRange(run, 0, s[0], s[1]);
    for (const auto& s : c.chan1) flagRange(run, 1, s[0], s[1]);
    for (const auto& s : c.notS)
      for (int f = s[0]; f < s[1]; ++f) run.SpeechFlag(f, 1) = P;
    EXPECT_EQ(asPairs(JudgedJointSpurts(run, 0, 1, c.minLen)), c.judged) << c.what;
    EXPECT_EQ(asPairs(JudgedJointSpurts(run, 0, 1, c.minLen, true)), c.withOpen) << c.what;
  }
}

TEST(CorrelationStagesOf, EachStageByItsThresholdInTheOneForm) {
  using F = ERejectionForm;
  struct Case {
    float thres, pzmMin;
    bool perSpurt, perFrame;
    bool pzmWanted, crossWanted;
    F pzm, cross;
  } cases[] = {
      {1.0f, 0.0f, true, false, false, false, F::None, F::None},  // the defaults: no stage
      {0.5f, 0.0f, true, false, false, true, F::None, F::PerSpurt},
      {1.0f, 0.3f, true, false, true, false, F::PerSpurt, F::None},
      {0.5f, -0.3f, false, true, true, true, F::PerFrame, F::PerFrame},
      {0.99f, 0.3f, false, false, true, true, F::None, F::None},  // measured, judged by none
      {1.5f, 0.3f, false, true, true, false, F::PerFrame, F::None},
  };
  sVadScanSettings s;  // every case sets all four fields the stages read
  for (const Case& c : cases) {
    s.CorrelationThres = c.thres;
    s.CorrelationToPZMMin = c.pzmMin;
    s.UseCorrelPerSpurt = c.perSpurt;
    s.UseCorrelPerFrame = c.perFrame;
    const sCorrelationStages st = CorrelationStagesOf(s);
    SCOPED_TRACE(testing::Message() << c.thres << " " << c.pzmMin << " " << c.perSpurt << c.perFrame);
    EXPECT_EQ(st.PZM.Wanted, c.pzmWanted);
    EXPECT_EQ(st.Crosstalk.Wanted, c.crossWanted);
    EXPECT_EQ(st.PZM.Form, c.pzm);
    EXPECT_EQ(st.Crosstalk.Form, c.cross);
    EXPECT_EQ(st.measured(), c.pzmWanted || c.crossWanted);
  }
  // The lengths of each stage, wanted or not, from its own keys.
  sVadScanSettings lens;
  lens.BreathMinLen = 7;
  lens.BreathMaxLen = 90;
  lens.CorrelThresMinLen = 12;
  const sCorrelationStages st = CorrelationStagesOf(lens);
  EXPECT_EQ(st.PZM.MinLen, 7);
  EXPECT_EQ(st.PZM.MaxLen, 90);
  EXPECT_EQ(st.Crosstalk.MinLen, 12);
}

TEST(CCorrelationReads, EachStageSetsOnlyItsTableByItsForm) {
  // Channel 0 flagged on 10 .. 69 (a breath candidate of 60 frames), channel 1
  // on 40 .. 189 (150 frames, too long for one; joint 40 .. 69, 30 frames, all S).
  sVadScanRun run = makeRun(2, 200, 1);
  std::fill(run.SpeechFlag.begin(), run.SpeechFlag.end(), S);
  flagRange(run, 0, 10, 70);
  flagRange(run, 1, 40, 190);
  run.Set.CorrelThresMinLen = 10;
  using F = ERejectionForm;
  for (F form : {F::None, F::PerSpurt, F::PerFrame}) {
    SCOPED_TRACE(int(form));
    CCorrelationReads pzm, cross;
    pzm.readForPZMStage(run, stagesIn(run.Set, form).PZM);
    cross.readForCrosstalkStage(run, stagesIn(run.Set, form).Crosstalk);
    for (int r : {5, 20, 50, 150}) {
      const bool spanPZM = r >= 10 && r < 70, spanPair = r >= 40 && r < 70;
      EXPECT_EQ(pzm.pzm(0, r), form == F::PerFrame || (form == F::PerSpurt && spanPZM)) << r;
      EXPECT_EQ(pzm.pzm(1, r), form == F::PerFrame) << r;
      EXPECT_EQ(cross.pair(0, r), form == F::PerFrame || (form == F::PerSpurt && spanPair)) << r;
      EXPECT_TRUE(pzm.pair(0, r)) << "the pairs stay as made: all read";
      EXPECT_TRUE(cross.pzm(0, r)) << "the table microphones stay as made: all read";
    }
  }
}

namespace {

// Seeded values in [0, 1).
struct Uniform {
  explicit Uniform(uint32_t seed) : Rng(seed) {}
  float next() { return Rng.unit(); }
  vadtest::SeededNoise Rng;
};

// Four channels, two microphones, F frames of spurts of 1 .. 160 frames with
// gaps of 1 .. 150 (many breath candidates, chains of them, and joint spurts of
// every length), mostly S, and ModLoud, Correl and CorrelPZM at random where
// the pass would measure them; CorrelPZM about a level of its own per spurt.
sVadScanRun randomRun(uint32_t seed, int F) {
  const int N = 4, M = 2;
  sVadScanRun run = makeRun(N, F, M);
  run.Correl.assign(F, run.pairs(), 0.0f);
  run.CorrelPZM.assign(F, N * M, 0.0f);
  Uniform u{seed};
  for (int c = 0; c < N; ++c) {
    int f = int(u.next() * 50.0f);
    while (f < F) {
      const int end = std::min(f + 1 + int(u.next() * 160.0f), F);
      const float level = 0.6f * u.next();
      flagRange(run, c, f, end);
      for (int k = f; k < end; ++k)
        for (int q = 0; q < M; ++q) run.correlPZM(k, c, q) = level + 0.1f * u.next();
      f = end + 1 + int(u.next() * 150.0f);
    }
  }
  for (int f = 0; f < F; ++f) {
    for (int c = 0; c <= N; ++c) {
      run.SpeechFlag(f, c) = u.next() < 0.85f ? S : P;
      run.ModLoud(f, c) = u.next();
    }
    int p = 0;
    for (int i = 0; i < N; ++i)
      for (int j = i + 1; j < N; ++j, ++p)
        if (run.OverlapFlag(f, i) && run.OverlapFlag(f, j)) run.Correl(f, p) = u.next();
  }
  return run;
}

// The per-spurt stages as the run calls them.
void perSpurtStages(sVadScanRun& run) {
  captureStderr([&] {
    UseCorrelationsWithPZM(run, 0.35f, 50, 125, 150, 500, 3);
    UseCorrelations(run, 0.5f, 10);
  });
}

}  // namespace

// The stages on the whole tables against the same stages on tables whose cells
// outside the spans hold 0.0 (as the pass leaves them) or other values: the
// same flags, so no cell outside the spans is read.
TEST(CCorrelationReads, StagesReadNothingOutsideTheSpans) {
  const int F = 4000;
  long skipped = 0, read = 0, pzmSkipped = 0, pzmRead = 0, breathCleared = 0, crossCleared = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    sVadScanRun whole = randomRun(seed, F);
    whole.Set.CorrelThresMinLen = 10;
    CCorrelationReads reads;
    reads.readForCrosstalkStage(whole, stagesIn(whole.Set, ERejectionForm::PerSpurt).Crosstalk);
    reads.readForPZMStage(whole, stagesIn(whole.Set, ERejectionForm::PerSpurt).PZM);
    const std::vector<int> flags = whole.OverlapFlag.cells();
    {  // what each stage clears, for the count below
      sVadScanRun pzmOnly = randomRun(seed, F);
      captureStderr([&] { UseCorrelationsWithPZM(pzmOnly, 0.35f, 50, 125, 150, 500, 3); });
      for (size_t k = 0; k < flags.size(); ++k) breathCleared += flags[k] - pzmOnly.OverlapFlag.cells()[k];
    }
    perSpurtStages(whole);
    for (size_t k = 0; k < flags.size(); ++k) crossCleared += flags[k] - whole.OverlapFlag.cells()[k];
    for (bool zero : {true, false}) {
      SCOPED_TRACE(zero ? "0.0 outside" : "other values outside");
      sVadScanRun part = randomRun(seed, F);
      Uniform other{seed + 1000u};
      for (int f = 0; f < F; ++f) {
        for (int p = 0; p < part.pairs(); ++p) {
          if (part.Correl(f, p) == 0.0f) continue;
          if (reads.pair(p, f)) {
            ++read;
            continue;
          }
          ++skipped;
          part.Correl(f, p) = zero ? 0.0f : other.next();
        }
        for (int c = 0; c < 4; ++c) {
          for (int q = 0; q < 2; ++q) {
            if (part.correlPZM(f, c, q) == 0.0f) continue;
            if (reads.pzm(c, f)) {
              ++pzmRead;
              continue;
            }
            ++pzmSkipped;
            part.correlPZM(f, c, q) = zero ? 0.0f : other.next();
          }
        }
      }
      perSpurtStages(part);
      EXPECT_TRUE(part.OverlapFlag.cells() == whole.OverlapFlag.cells());
    }
  }
  // The cases are there: cells left out, and flags cleared by both stages.
  EXPECT_GT(skipped, 1000);
  EXPECT_GT(read, 1000);
  EXPECT_GT(pzmSkipped, 1000);
  EXPECT_GT(pzmRead, 1000);
  EXPECT_GT(breathCleared, 500);
  EXPECT_GT(crossCleared - breathCleared, 500);
}
