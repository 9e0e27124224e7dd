#include <vector>

#include <gtest/gtest.h>

#include "lab_runs.h"

namespace {

// A label query over runs given as (first frame, last frame) of speech labels,
// answering like the label list: the first run starting at or after `from`,
// stop = last frame + 2.
struct FakeList {
  std::vector<sRun> Speech;
  long Calls = 0;
  int operator()(long from, long& start, long& stop) {
    Calls++;
    for (const sRun& s : Speech)
      if (s.Start >= from) {
        start = s.Start;
        stop = s.Stop + 2;
        return 0;
      }
    start = stop = -1;
    return -1;
  }
};

}  // namespace

TEST(framedump_Runs, EveryRunIsFoundWithItsTwoExtraFrames) {
  FakeList list{{{100, 249}, {300, 399}, {500, 500}}};
  std::vector<long> seen;
  auto runs = FindSpeechRuns(std::ref(list), [&](long k, const sRun&) { seen.push_back(k); });
  ASSERT_EQ(3u, runs.size());
  EXPECT_EQ(100, runs[0].Start);
  EXPECT_EQ(251, runs[0].Stop);
  EXPECT_EQ(300, runs[1].Start);
  EXPECT_EQ(401, runs[1].Stop);
  EXPECT_EQ(502, runs[2].Stop);
  EXPECT_EQ((std::vector<long>{0, 1, 2}), seen);
}

TEST(framedump_Runs, NoCapOnTheNumberOfRuns) {
  // 25000 runs: more than the old tables held; the last speech must survive
  FakeList list;
  for (long k = 0; k < 25000; k++) list.Speech.push_back({10 * k, 10 * k + 4});
  auto runs = FindSpeechRuns(std::ref(list));
  ASSERT_EQ(25000u, runs.size());
  EXPECT_EQ(249990, runs.back().Start);
  CRunTable table(runs);
  EXPECT_EQ(1, table.covers(249996));  // last run's stop frame: 249994 + 2
  EXPECT_EQ(0, table.covers(249997));
}

TEST(framedump_Runs, ARunThatDoesNotMoveForwardEndsTheSearch) {
  // an XML list without its "<Turn" end: the last label ends at -1, stop = 1
  struct Stuck {
    long Calls = 0;
    int operator()(long, long& start, long& stop) {
      Calls++;
      start = 200;
      stop = 1;
      return 0;
    }
  } stuck;
  auto runs = FindSpeechRuns(std::ref(stuck));
  ASSERT_EQ(1u, runs.size());
  EXPECT_EQ(1, stuck.Calls);
  EXPECT_EQ(200, runs[0].Start);
  EXPECT_EQ(1, runs[0].Stop);
  CRunTable table(runs);
  for (long f : {0L, 1L, 200L, 201L}) EXPECT_EQ(0, table.covers(f)) << f;
}

TEST(framedump_Runs, EmptyListHasNoRuns) {
  FakeList list;
  EXPECT_TRUE(FindSpeechRuns(std::ref(list)).empty());
  EXPECT_EQ(1, list.Calls);
}

TEST(framedump_Runs, SkewToFramesRoundsToNearest) {
  // ids 0, 9, 8, A, F: skews 1920, 768, 896, 640, 0 bytes
  EXPECT_EQ(6, SkewBytesToFrames(1920));
  EXPECT_EQ(2, SkewBytesToFrames(768));  // 2 rest 128: down
  EXPECT_EQ(3, SkewBytesToFrames(896));  // 2 rest 256: up
  EXPECT_EQ(2, SkewBytesToFrames(640));
  EXPECT_EQ(0, SkewBytesToFrames(0));
  EXPECT_EQ(1, SkewBytesToFrames(160));  // the half rounds up
  EXPECT_EQ(0, SkewBytesToFrames(159));
}

TEST(framedump_Runs, CoversMatchesANaiveScanAfterMovingStarts) {
  std::vector<sRun> runs{{10, 21}, {22, 30}, {40, 41}, {45, 60}, {62, 62}};
  MoveRunStarts(runs, 6);  // starts move, stops stay; runs now overlap
  EXPECT_EQ(4, runs[0].Start);
  EXPECT_EQ(21, runs[0].Stop);
  CRunTable table(runs);
  for (long f = -10; f < 80; f++) {
    int naive = 0;
    for (const sRun& r : runs)
      if (r.Start <= f && f <= r.Stop) naive = 1;
    EXPECT_EQ(naive, table.covers(f)) << "frame " << f;
  }
  std::vector<sRun> first{{-2, 3}};
  MoveRunStarts(first, 0);
  EXPECT_EQ(1, CRunTable(first).covers(-2));
}
