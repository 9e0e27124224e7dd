// The pure steps of segconv: times to frames, segment labels, line parsing,
// speech runs and the command line.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "segconv.h"

namespace {

TEST(SegConvTime, NearestFrame) {
  struct Case {
    double sec;
    long frame;
  } cases[] = {
      {0.0, 0},     {0.004, 0},   {0.005, 1},   {1.5, 150},  {2.0, 200},
      {1.994, 199}, {3599.99, 359999},
      // truncation toward zero: -0.006 * 100 + 0.5 = -0.1 -> 0; -0.016 -> -1.1 -> -1
      {-0.006, 0},  {-0.016, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.frame, TimeToFrame(c.sec)) << c.sec;
  // Far outside any recording the value saturates instead of overflowing.
  EXPECT_GT(TimeToFrame(1e300), 0L);
  EXPECT_LT(TimeToFrame(-1e300), 0L);
}

TEST(SegConvLabel, FillerWordsAlone) {
  using W = std::vector<std::string>;
  EXPECT_EQ(0, SegmentLabel(W{"[noise]"}));
  EXPECT_EQ(0, SegmentLabel(W{"[mouth]"}));
  EXPECT_EQ(0, SegmentLabel(W{"()"}));
  EXPECT_EQ(0, SegmentLabel(W{}));  // a tag but nothing said
  EXPECT_EQ(1, SegmentLabel(W{"[noise]", "hello"}));
  EXPECT_EQ(1, SegmentLabel(W{"[noise]", "[noise]"}));
  EXPECT_EQ(1, SegmentLabel(W{"[laugh]"}));
  EXPECT_EQ(1, SegmentLabel(W{"(noise)"}));
  EXPECT_EQ(1, SegmentLabel(W{"hello"}));
}

TEST(SegConvLine, Fields) {
  sSegLine s;
  ASSERT_EQ(0, ParseSegLine("f1 0 spk 1.50 2.00 <tag> hello world", &s));
  EXPECT_EQ(0, s.Channel);
  EXPECT_EQ(150, s.BegFrame);
  EXPECT_EQ(200, s.EndFrame);
  EXPECT_EQ(1, s.Label);

  ASSERT_EQ(0, ParseSegLine("\tf1\t3  spk\t0.005 0.5 t [noise]\r", &s));
  EXPECT_EQ(3, s.Channel);
  EXPECT_EQ(1, s.BegFrame);
  EXPECT_EQ(50, s.EndFrame);
  EXPECT_EQ(0, s.Label);  // the CR is no part of the word

  ASSERT_EQ(0, ParseSegLine("f1 2 spk 1 2 tag", &s));
  EXPECT_EQ(0, s.Label);
}

TEST(SegConvLine, ShortOrBadLinesKeepWhatWasRead) {
  // -1: a field is missing (even where a number is bad too); -2: all six fields
  // are there but the channel or a time is not a number.
  struct Case {
    const char* line;
    int rc;
    int chan;
    long beg, end;
  } cases[] = {
      {"", -1, 0, 0, 0},
      {"f1", -1, 0, 0, 0},
      {"f1 4 spk", -1, 4, 0, 0},
      {"f1 4 spk 1.5", -1, 4, 150, 0},
      {"f1 4 spk 1.5 2.0", -1, 4, 150, 200},  // *BAD* no tag
      {"f1 A spk 1.5", -1, 0, 0, 0},          // *BAD* no tag, channel not a number
      {"f1 A spk 1.5 2.0 t w", -2, 0, 0, 0},  // *BAD* channel not a number
      {"f1 4 spk x 2.0 t w", -2, 4, 0, 0},    // *BAD* begin not a number
      {"f1 4 spk 1.5 nan t", -2, 4, 150, 0},  // *BAD* end not a number
  };
  for (const Case& c : cases) {
    sSegLine s;
    EXPECT_EQ(c.rc, ParseSegLine(c.line, &s)) << c.line;
    EXPECT_EQ(c.chan, s.Channel) << c.line;
    EXPECT_EQ(c.beg, s.BegFrame) << c.line;
    EXPECT_EQ(c.end, s.EndFrame) << c.line;
  }
}

// The runs against a frame table marked segment by segment.
TEST(SegConvRuns, MatchFrameTable) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<sSegLine> segs(rng() % 8);
    std::vector<int> table(160, 0);  // frames -10 .. 149
    for (sSegLine& s : segs) {
      s.BegFrame = long(rng() % 110) - 5;
      s.EndFrame = s.BegFrame + long(rng() % 20) - 3;  // some empty or reversed
      s.Label = int(rng() % 3 != 0);
      for (long f = s.BegFrame; f < s.EndFrame; ++f)
        if (s.Label) table[size_t(f + 10)] = 1;
    }
    std::vector<std::pair<long, long>> runs = SpeechRuns(segs);
    std::vector<int> got(160, 0);
    for (size_t i = 0; i < runs.size(); ++i) {
      ASSERT_LT(runs[i].first, runs[i].second);
      if (i > 0) {
        ASSERT_LT(runs[i - 1].second, runs[i].first);  // disjoint, not touching
      }
      for (long f = runs[i].first; f < runs[i].second; ++f) got[size_t(f + 10)] = 1;
    }
    EXPECT_EQ(table, got) << "trial " << trial;
  }
}

TEST(SegConvArgs, Table) {
  struct Case {
    std::vector<const char*> argv;
    int rc;
  } cases[] = {
      {{"segconv", "a.stm", "out", "2", "100", "399"}, 0},
      {{"segconv", "a.stm", "out", "2", "100", "399", "extra"}, 0},
      {{"segconv", "a.stm", "out", "0", "5", "4"}, 0},   // empty range
      {{"segconv", "a.stm", "out", "2", "100"}, -1},     // too few
      {{"segconv", "a.stm", "out", "2x", "100", "399"}, -1},
      {{"segconv", "a.stm", "out", "2", "", "399"}, -1},
      {{"segconv", "a.stm", "out", "2", "100", "98"}, -1},  // end before start
      {{"segconv", "a.stm", "out", "2", "0", "99999999999"}, -1},
      // at most the 1,080,001 frames of the longest recording
      {{"segconv", "a.stm", "out", "2", "0", "1080000"}, 0},
      {{"segconv", "a.stm", "out", "2", "0", "1080001"}, -1},
      {{"segconv", "a.stm", "out", "2", "-2147483648", "2147483647"}, -1},
      {{"segconv", "a.stm", "out", "-1", "100", "399"}, -1},
  };
  for (const Case& c : cases) {
    sSegConvArgs a;
    EXPECT_EQ(c.rc, ParseSegConvArgs(int(c.argv.size()), c.argv.data(), &a)) << c.argv.size();
  }
  sSegConvArgs a;
  const char* argv[] = {"segconv", "a.stm", "out/x", "3", "-5", "10"};
  ASSERT_EQ(0, ParseSegConvArgs(6, argv, &a));
  EXPECT_EQ("a.stm", a.StmFile);
  EXPECT_EQ("out/x", a.OutFile);
  EXPECT_EQ(3, a.NrChan);
  EXPECT_EQ(-5, a.StartFrame);
  EXPECT_EQ(10, a.EndFrame);
  EXPECT_EQ(16, a.nrFrame());
  EXPECT_EQ("out/x2.lab", SegConvOutName("out/x", 2));
}

}  // namespace
