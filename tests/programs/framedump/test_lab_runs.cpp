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
  // 25000 runs, far more than a real recording has; the last speech must survive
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

// Label lists whose times do not run forward, answered as the label list does:
// the first label in list order starting at or after `from`, skipping "sil",
// the run running over the following non-"sil" labels, stop = last end + 2.
struct LabelRows {
  struct L {
    long Beg, End;
    bool Sil;
  };
  std::vector<L> Rows;
  long Calls = 0;
  int operator()(long from, long& start, long& stop) {
    Calls++;
    size_t k = 0;
    while (k < Rows.size() && Rows[k].Beg < from) k++;
    while (k < Rows.size() && Rows[k].Sil) k++;
    if (k == Rows.size()) {
      start = stop = -1;
      return -1;
    }
    start = Rows[k].Beg;
    size_t last = k;
    while (last + 1 < Rows.size() && !Rows[last + 1].Sil) last++;
    stop = Rows[last].End + 2;
    return 0;
  }
};

TEST(framedump_Runs, LabelTimesThatDoNotRunForwardEndTheSearch) {
  struct Case {
    const char* what;
    std::vector<LabelRows::L> rows;
    std::vector<sRun> want;
  } cases[] = {
      // a pause that ends before it begins sits first: every query from 202 on
      // finds it again and answers the run at 100 once more
      {"pause ending before its begin", {{500, 99, true}, {100, 200, false}, {201, 300, true}}, {{100, 202}, {100, 202}}},
      // Sync times out of order: 1e9 s typed for one time
      {"one huge time", {{0, 99, true}, {2000000000, 149, false}, {150, 300, true}, {301, 400, false}},
       {{2000000000, 151}}},
      // a speech label ending before it begins: stop below start
      {"speech ending before its begin", {{0, 99, true}, {100, 50, false}, {51, 300, true}}, {{100, 52}}},
      {"times running forward", {{0, 99, true}, {100, 200, false}, {201, 300, true}, {301, 350, false}},
       {{100, 202}, {301, 352}}},
  };
  for (const Case& c : cases) {
    LabelRows list{c.rows};
    auto runs = FindSpeechRuns(std::ref(list));
    ASSERT_EQ(c.want.size(), runs.size()) << c.what;
    for (size_t k = 0; k < runs.size(); k++) {
      EXPECT_EQ(c.want[k].Start, runs[k].Start) << c.what << " run " << k;
      EXPECT_EQ(c.want[k].Stop, runs[k].Stop) << c.what << " run " << k;
    }
    EXPECT_LE(list.Calls, long(c.rows.size()) + 1) << c.what;
  }
}
