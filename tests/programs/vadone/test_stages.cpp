// vadone's table stages: energy smoothing and correction, the active channel,
// and the channel smoothing with its overlap count against the ring it is
// defined by.
#include "one_stages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "one_fixture.h"
#include "testsupport.h"
#include "vocsel.h"

namespace {

using onetest::activeColumn;
using onetest::flagColumn;
using onetest::makeRun;
using vadtest::captureStderr;

TEST(VadOneSmoothEnergies, MeanOverAClampedWindowInPlace) {
  sVadOneRun run = makeRun(1, 3);
  const float col[3] = {0.0f, 3.0f, 6.0f};
  for (int f = 0; f < 3; ++f) run.Energy(f, 0) = col[f];
  for (int f = 0; f < 3; ++f) run.Energy(f, 1) = 2.0f;
  SmoothEnergies(run, 1);
  // In place: frame 1 sees the smoothed frame 0, frame 2 the smoothed frame 1.
  EXPECT_FLOAT_EQ(run.Energy(0, 0), 1.0f);
  EXPECT_FLOAT_EQ(run.Energy(1, 0), (1.0f + 3.0f + 6.0f) / 3.0f);
  EXPECT_FLOAT_EQ(run.Energy(2, 0), (10.0f / 3.0f + 6.0f + 6.0f) / 3.0f);
  for (int f = 0; f < 3; ++f) EXPECT_FLOAT_EQ(run.Energy(f, 1), 2.0f);

  // A window wider than the table: every frame clamps at both ends.
  sVadOneRun wide = makeRun(1, 2);
  wide.Energy(0, 0) = 0.0f;
  wide.Energy(1, 0) = 5.0f;
  SmoothEnergies(wide, 2);
  EXPECT_FLOAT_EQ(wide.Energy(0, 0), (0 + 0 + 0 + 5 + 5) / 5.0f);
  EXPECT_FLOAT_EQ(wide.Energy(1, 0), (2 + 2 + 5 + 5 + 5) / 5.0f);
}

TEST(VadOneSmoothEnergies, MatchesTheWindowSummedFrameByFrame) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-20.0f, 20.0f);
  for (int F : {1, 2, 3, 10, 57}) {
    for (int d : {1, 2, 5, 30, 200}) {
      sVadOneRun run = makeRun(2, F);
      for (float& e : run.Energy) e = u(rng);
      // The moving average as defined: in place, frame by frame, clamped indices.
      std::vector<float> want = run.Energy.cells();
      const int cols = run.cols();
      for (int f = 0; f < F; ++f)
        for (int c = 0; c < cols; ++c) {
          double sum = 0.0;
          for (int k = f - d; k <= f + d; ++k) sum += want[size_t(std::min(std::max(k, 0), F - 1) * cols + c)];
          want[size_t(f * cols + c)] = float(sum / (2 * d + 1));
        }
      SmoothEnergies(run, d);
      for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(run.Energy[i], want[i], 1e-4f) << "F " << F << " d " << d << " cell " << i;
    }
  }
  // A window of two billion frames over five: the mean leans on the end frames.
  sVadOneRun wide = makeRun(0, 5);
  const float col[5] = {1.0f, 9.0f, 9.0f, 9.0f, 3.0f};
  for (int f = 0; f < 5; ++f) wide.Energy(f, 0) = col[f];
  SmoothEnergies(wide, 1000000000);
  EXPECT_NEAR(wide.Energy(0, 0), 2.0f, 1e-5f);  // half frame 0, half frame 4
  EXPECT_NEAR(wide.Energy(4, 0), 2.5f, 1e-5f);  // half the smoothed frame 0 (2.0), half frame 4
}

TEST(VadOneSmoothEnergies, NoWidthLeavesTheTable) {
  for (int d : {0, -3}) {
    sVadOneRun run = makeRun(2, 4);
    for (int f = 0; f < 4; ++f) run.Energy(f, 0) = float(f * f);
    std::vector<float> before = run.Energy.cells();
    SmoothEnergies(run, d);
    EXPECT_EQ(run.Energy.cells(), before) << d;
  }
}

TEST(VadOneEnergyCorrection, SpeechAtOrBelowTheThresholdBecomesPause) {
  for (bool individual : {false, true}) {
    sVadOneRun run = makeRun(2, 3);
    const float e0[3] = {-5.0f, -4.9f, -7.0f};
    for (int f = 0; f < 3; ++f) {
      run.SpeechFlag(f, 0) = S;
      run.Energy(f, 0) = e0[f];
      run.SpeechFlag(f, 1) = f == 2 ? P : S;
      run.Energy(f, 1) = -6.0f;
      run.SpeechFlag(f, 2) = S;  // the mix is never changed
      run.Energy(f, 2) = -9.0f;
    }
    std::vector<float> thres(2, kEnergyThres);
    CorrectVocSelWithEnergyThres(run, individual ? 2 : 0, thres.data());
    EXPECT_EQ(flagColumn(run, 0), (std::vector<ESpeechFlag>{P, S, P}));
    EXPECT_EQ(flagColumn(run, 1), (std::vector<ESpeechFlag>{P, P, P}));
    EXPECT_EQ(flagColumn(run, 2), (std::vector<ESpeechFlag>{S, S, S}));
  }
}

TEST(VadOneEnergyCorrection, OneThresholdPerChannel) {
  sVadOneRun run = makeRun(2, 1);
  run.SpeechFlag(0, 0) = S;
  run.SpeechFlag(0, 1) = S;
  run.Energy(0, 0) = -3.0f;
  run.Energy(0, 1) = -3.0f;
  const float thres[2] = {-2.0f, -4.0f};
  CorrectVocSelWithEnergyThres(run, 2, thres);
  EXPECT_EQ(run.SpeechFlag(0, 0), P);
  EXPECT_EQ(run.SpeechFlag(0, 1), S);
}

TEST(VadOneEnergyCorrection, AnyOtherCountIsRefusedAndChangesNothing) {
  sVadOneRun run = makeRun(3, 2);
  for (int f = 0; f < 2; ++f)
    for (int c = 0; c < 3; ++c) {
      run.SpeechFlag(f, c) = S;
      run.Energy(f, c) = -10.0f;
    }
  std::vector<ESpeechFlag> before = run.SpeechFlag.cells();
  const float thres[2] = {0.0f, 0.0f};
  std::string err = captureStderr([&] { CorrectVocSelWithEnergyThres(run, 2, thres); });
  EXPECT_EQ(err,
            "Sorry, can not perform comparison with energy threshold!\n"
            "You must either use one global threshold or one threshold for each channel!\n");
  EXPECT_EQ(run.SpeechFlag.cells(), before);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(VadOneActiveChannel, TheOneSpeakerOrTheLoudestChannel) {
  // Columns: three channels and the mix; energies per channel.
  struct Case {
    ESpeechFlag c0, c1, c2, mix;
    float e0, e1, e2;
    int active;
    ESpeechFlag mixAfter;
  } cases[] = {
      {S, P, P, S, -9, 5, 1, 0, S},      // exactly one speaks: it, whatever the energies
      {P, PUS, P, S, 3, -2, 1, 1, S},    // PUS counts as speech
      {P, P, P, S, -1, 4, 2, 1, S},      // none: the loudest
      {S, S, P, S, 1, 2, 3, 2, S},       // several: the loudest of all, even a silent one
      {S, P, S, S, 2, 2, 2, 0, S},       // equal energies: the lowest index
      {S, P, P, P, 1, 2, 3, -1, P},      // a silent mix has no active channel
      {S, P, P, O, 1, 2, 3, -1, P},      // O lies below PUS: silent, set to P
      {P, P, P, PUS, 0, 0, 0, 0, PUS},
      {P, P, P, S, kNaN, kNaN, kNaN, -1, P},  // no usable energy: nobody, and the mix pauses
      {S, S, P, S, kNaN, kNaN, kNaN, -1, P},
      {P, P, P, S, kNaN, -3, kNaN, 1, S},     // the one usable energy
  };
  for (const Case& c : cases) {
    sVadOneRun run = makeRun(3, 1);
    run.SpeechFlag(0, 0) = c.c0;
    run.SpeechFlag(0, 1) = c.c1;
    run.SpeechFlag(0, 2) = c.c2;
    run.SpeechFlag(0, 3) = c.mix;
    run.Energy(0, 0) = c.e0;
    run.Energy(0, 1) = c.e1;
    run.Energy(0, 2) = c.e2;
    run.Channel.clear();
    std::string err = captureStderr([&] { GetActiveChannel(run); });
    EXPECT_EQ(err, "\nDecide which channel is active at each timeframe ...\n... DONE\n\n");
    ASSERT_EQ(run.Channel.size(), 3u);
    EXPECT_EQ(run.Channel(0, 0), c.active) << c.e0 << " " << c.e1 << " " << c.e2;
    EXPECT_EQ(run.Channel(0, 1), -1);
    EXPECT_EQ(run.Channel(0, 2), -1);
    EXPECT_EQ(run.SpeechFlag(0, 3), c.mixAfter);
  }
}

TEST(VadOneOverlapLevels, RunsOfOneTakeTheLevelAfterThem) {
  // Counts chosen to give the levels: 0 -> 0, 10 -> 1, 14 -> 2.
  auto counts = [](std::vector<int> levels) {
    for (int& v : levels) v = v == 0 ? 3 : (v == 1 ? 12 : 20);
    return levels;
  };
  struct Case {
    std::vector<int> in, out;
  } cases[] = {
      {{0, 1, 1, 2}, {0, 2, 2, 2}},
      {{0, 1, 1, 0}, {0, 0, 0, 0}},
      {{2, 1, 1, 0}, {2, 2, 2, 0}},
      {{0, 1, 1, 2, 1, 1, 0}, {0, 2, 2, 2, 0, 0, 0}},
      {{0, 0, 0, 1}, {0, 0, 0, 0}},     // a 1 in one of the last two frames
      {{0, 0, 1, 0}, {0, 0, 0, 0}},
      {{0, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},  // a run reaching the end
      {{1, 1, 2, 0, 1, 1, 1, 2, 0}, {2, 2, 2, 0, 2, 2, 2, 2, 0}},
      {{2, 0, 1, 0, 0}, {2, 0, 0, 0, 0}},
      {{1}, {0}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<int> ov = counts(c.in);
    BinariseOverlap(ov, kOverlapThres1, kOverlapThres2);
    EXPECT_EQ(ov, c.out);
  }
  std::vector<int> edges = {9, 10, 13, 14};
  BinariseOverlap(edges, kOverlapThres1, kOverlapThres2);
  // 10 and 13 are level 1, a run ending in a 2.
  EXPECT_EQ(edges, (std::vector<int>{0, 2, 2, 2}));
}

// The smoothing as the ring of ids defines it, for comparison.
struct RingResult {
  std::vector<int> counts;   // change counts before binarisation
  std::vector<int> active;   // slot 0 after smoothing
  std::vector<int> chanCount;
  std::vector<bool> mixToPause;
};

RingResult ringSmoothing(const std::vector<int>& ids, int N, int L) {
  const int F = int(ids.size());
  RingResult r;
  r.counts.assign(size_t(F), 0);
  r.active = ids;
  r.chanCount.assign(size_t(F) * size_t(N + 1), 0);
  r.mixToPause.assign(size_t(F), false);
  std::vector<int> ring(size_t(L), -1);
  int w = 0;
  const int h = L / 2;
  for (int t = 0; t < F + h; ++t) {
    ring[size_t(w)] = t < F ? ids[size_t(t)] : -1;
    w = (w + 1) % L;
    const int f = t - h;
    if (f < 0) continue;
    int changes = 0;
    for (int k = 0; k < L - 1; ++k)
      if (ring[size_t((w + k) % L)] != ring[size_t((w + k + 1) % L)]) ++changes;
    r.counts[size_t(f)] = changes;
    if (ids[size_t(f)] == -1) continue;
    int* cnt = &r.chanCount[size_t(f) * size_t(N + 1)];
    for (int v : ring) ++cnt[v + 1];
    int best = 0;
    for (int e = 1; e <= N; ++e)
      if (cnt[e] > cnt[best]) best = e;
    r.active[size_t(f)] = best - 1;
    r.mixToPause[size_t(f)] = best == 0;
  }
  return r;
}

// A run whose slot 0 holds ids and whose mix speaks where an id is set.
sVadOneRun runWithIds(const std::vector<int>& ids, int N) {
  sVadOneRun run = makeRun(N, int(ids.size()));
  for (size_t f = 0; f < ids.size(); ++f) {
    run.Channel(int(f), 0) = ids[f];
    run.SpeechFlag(int(f), N) = ids[f] == -1 ? P : S;
    run.Energy(int(f), N) = 0.5f * float(f);
  }
  return run;
}

TEST(VadOneSmoothChannel, MatchesTheRingForEveryWindowLength) {
  std::mt19937 rng(7);
  for (int N : {1, 3}) {
    for (int F : {1, 2, 7, 60}) {
      for (int L : {1, 2, 3, 4, 5, 8, 41, 2 * F + 1, 3 * F + 4}) {
        std::vector<int> ids(static_cast<size_t>(F));
        // Runs of ids and gaps, so that counts and majorities vary.
        int cur = 0;
        for (int f = 0; f < F; ++f) {
          if (rng() % 4 == 0) cur = int(rng() % unsigned(N + 1)) - 1;
          ids[size_t(f)] = cur;
        }
        sVadOneRun run = runWithIds(ids, N);
        RingResult want = ringSmoothing(ids, N, L);
        std::string err = captureStderr([&] { SmoothChannelInfo(run, L, kOverlapThres1, kOverlapThres2); });

        std::vector<int> levels = want.counts;
        BinariseOverlap(levels, kOverlapThres1, kOverlapThres2);
        const std::string where = "N " + std::to_string(N) + " F " + std::to_string(F) + " L " + std::to_string(L);
        EXPECT_EQ(run.Overlap, levels) << where;
        EXPECT_EQ(activeColumn(run), want.active) << where;
        EXPECT_EQ(run.ChanCount.cells(), want.chanCount) << where;
        for (int f = 0; f < F; ++f)
          EXPECT_EQ(run.SpeechFlag(f, N), (ids[size_t(f)] == -1 || want.mixToPause[size_t(f)]) ? P : S) << where;

        std::string lines = "Smoothing ... \n\n";
        char buf[64];
        for (int f = 0; f < F; ++f) {
          std::snprintf(buf, sizeof buf, "[%d]: %d\t%f\n", f, want.counts[size_t(f)], 0.5 * f);
          lines += buf;
        }
        lines += "Overlaparray before binarisation!\n";
        for (int v : want.counts) lines += std::to_string(v) + "\n";
        lines += "Overlaparray after binarisation!\n";
        for (int v : levels) lines += std::to_string(v) + "\n";
        lines += "... DONE\n\n";
        EXPECT_EQ(err, lines) << where;
      }
    }
  }
}

TEST(VadOneSmoothChannel, OneChangeAndAlternationsInAWindowOf41) {
  // 0 ... 0 1 ... 1: one change, level 0; each frame gets the id filling most of its window.
  std::vector<int> ids(100, 0);
  for (int f = 50; f < 100; ++f) ids[size_t(f)] = 1;
  sVadOneRun run = runWithIds(ids, 2);
  captureStderr([&] { SmoothChannelInfo(run, 41, kOverlapThres1, kOverlapThres2); });
  EXPECT_EQ(run.Overlap[49], 0);
  EXPECT_EQ(run.Channel(40, 0), 0);
  EXPECT_EQ(run.Channel(49, 0), 0);  // window 29..69: 21 frames of 0, 20 of 1
  EXPECT_EQ(run.Channel(50, 0), 1);
  EXPECT_EQ(run.ChanCount(49, 1), 21);
  EXPECT_EQ(run.ChanCount(49, 2), 20);

  // Ten and fourteen changes inside the window of frame 100.
  for (int changes : {10, 14}) {
    std::vector<int> alt(200, 0);
    for (int k = 0; k < changes; ++k)
      for (int f = 85 + 2 * k; f < 200; ++f) alt[size_t(f)] = (k % 2 == 0) ? 1 : 0;
    sVadOneRun r = runWithIds(alt, 2);
    std::string err = captureStderr([&] { SmoothChannelInfo(r, 41, kOverlapThres1, kOverlapThres2); });
    EXPECT_NE(err.find("[100]: " + std::to_string(changes) + "\t"), std::string::npos) << changes;
    // 14 changes stay level 2; level 1 of 10 changes is revised with its neighbours
    // (the level edges 10 and 14 are checked with BinariseOverlap).
    if (changes == 14) {
      EXPECT_EQ(r.Overlap[100], 2);
    }
  }
}

TEST(VadOneSmoothChannel, TheFirstFramesCountThePaddingAsNone) {
  // Frames 0..20 all channel 2: frame 0 holds 21 of 2 against 20 of -1.
  std::vector<int> ids(60, 2);
  sVadOneRun run = runWithIds(ids, 3);
  captureStderr([&] { SmoothChannelInfo(run, 41, kOverlapThres1, kOverlapThres2); });
  EXPECT_EQ(run.Channel(0, 0), 2);
  // One frame of another channel among 0..20 makes frame 0 a tie of 20 and 20: none.
  ids[20] = 1;
  sVadOneRun tie = runWithIds(ids, 3);
  captureStderr([&] { SmoothChannelInfo(tie, 41, kOverlapThres1, kOverlapThres2); });
  EXPECT_EQ(tie.Channel(0, 0), -1);
  EXPECT_EQ(tie.SpeechFlag(0, 3), P);
  EXPECT_EQ(tie.ChanCount(0, 0), 20);
  EXPECT_EQ(tie.ChanCount(0, 3), 20);
}

TEST(VadOneSmoothChannel, NoWindowLeavesTheChannelsAndZeroCounts) {
  std::vector<int> ids = {0, 1, -1, 1, 0};
  for (int L : {0, -5}) {
    sVadOneRun run = runWithIds(ids, 2);
    run.Overlap.assign(5, 7);
    std::string err = captureStderr([&] { SmoothChannelInfo(run, L, kOverlapThres1, kOverlapThres2); });
    EXPECT_EQ(err, "... DONE\n\n");
    EXPECT_EQ(activeColumn(run), ids);
    EXPECT_EQ(run.Overlap, std::vector<int>(5, 0));
    EXPECT_EQ(run.ChanCount.cells(), std::vector<int>(15, 0));
  }
}

TEST(VadOneSmoothChannel, AHugeWindowCostsNoMoreThanTheFrames) {
  // The ring would hold two billion ids; the result is the same closed form.
  std::vector<int> ids = {0, 0, 1, -1, 1};
  const int L = 2000000001;
  sVadOneRun run = runWithIds(ids, 2);
  captureStderr([&] { SmoothChannelInfo(run, L, kOverlapThres1, kOverlapThres2); });
  // Every window holds all five frames amid -1s: changes -1|0, 0|1, 1|-1, -1|1, 1|-1.
  EXPECT_EQ(run.Overlap, std::vector<int>(5, 0));
  EXPECT_EQ(run.ChanCount(0, 0), L - 4);
  EXPECT_EQ(run.ChanCount(0, 1), 2);
  EXPECT_EQ(run.ChanCount(0, 2), 2);
  EXPECT_EQ(activeColumn(run), std::vector<int>(5, -1));
}

}  // namespace
