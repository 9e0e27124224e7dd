// The counting steps of scorecmp against frame tables marked in the test, the
// list reader and the command line.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scorecmp.h"
#include "testsupport.h"

namespace {

// Frame tables over 0 .. kTable - 1, marked run by run (ends included).
constexpr long long kTable = 300;
// Builds a 0/1 table with one entry per frame. A run whose Beg exceeds its End marks nothing, and
// frames outside 0 .. kTable - 1 are dropped, so {-5, 3} marks only frames 0 to 3.
std::vector<int> Mark(const std::vector<sFrameRun>& runs) {
  std::vector<int> t(kTable, 0);
  for (const sFrameRun& r : runs)
    for (long long f = r.Beg; f <= r.End; ++f)
      if (f >= 0 && f < kTable) t[size_t(f)] = 1;
  return t;
}

// Gives 0 to 6 runs. Beg lies in -20 .. 239 and End is Beg - 5 .. Beg + 34, so every End stays
// below kTable while a Beg can be negative.
std::vector<sFrameRun> RandomRuns(std::mt19937& rng) {
  std::vector<sFrameRun> runs(rng() % 7);
  for (sFrameRun& r : runs) {
    r.Beg = (long long)(rng() % 260) - 20;
    r.End = r.Beg + (long long)(rng() % 40) - 5;  // some reversed: nothing marked
  }
  return runs;
}

TEST(ScoreCmpCount, MatchesFrameTables) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<sFrameRun> ref = RandomRuns(rng), hyp = RandomRuns(rng);
    // start lies in -10 .. 109 and end in 0 .. 299. An end at or below start must give all counts
    // zero.
    long long start = (long long)(rng() % 120) - 10, end = (long long)(rng() % 300);
    std::vector<int> tr = Mark(ref), th = Mark(hyp);
    long long nrref = 0, nrdet = 0, nrcor = 0;
    // The expected counts come straight from the tables: a negative start counts from frame 0, and
    // end is not counted. Since end < 300, every index stays inside the tables.
    for (long long f = std::max(start, 0LL); f < end; ++f) {
      nrref += tr[size_t(f)];
      nrdet += th[size_t(f)];
      nrcor += tr[size_t(f)] & th[size_t(f)];
    }
    // MergeRuns must mark exactly the frames the raw runs marked.
    std::vector<sFrameRun> mr = MergeRuns(ref), mh = MergeRuns(hyp);
    EXPECT_EQ(tr, Mark(mr));
    // Merged runs must be sorted and neither overlap nor touch: {0,4} and {5,9} must come out as
    // one run.
    for (size_t i = 1; i < mr.size(); ++i) EXPECT_LT(mr[i - 1].End + 1, mr[i].Beg);
    sScore s = ScoreRuns(mr, mh, start, end);
    ASSERT_EQ(nrref, s.NrRef) << trial;
    ASSERT_EQ(nrdet, s.NrDet) << trial;
    ASSERT_EQ(nrcor, s.NrDetCor) << trial;
    // Precision is correct over detected frames, -1 when nothing was detected: 3 of 4 gives 0.75.
    // Recall divides by the reference count in the same way.
    EXPECT_FLOAT_EQ(nrdet ? float(nrcor) / float(nrdet) : -1.0f, s.Precision);
    EXPECT_FLOAT_EQ(nrref ? float(nrcor) / float(nrref) : -1.0f, s.Recall);
  }
}

TEST(ScoreCmpList, ReadsMatchingLines) {
  vadtest::TempDir dir;
  vadtest::writeFile(dir.file("l.lst"),
                     "A 100 199\n"
                     "\n"
                     "B x y\n"          // another channel: not examined
                     "AA 5 6\n"         // exact name comparison
                     "A\t1.5\t2.9 tail\n"  // fractions dropped, extra words ignored
                     "A 300 350");      // no line end
  FILE* f = std::fopen(dir.file("l.lst").c_str(), "r");
  ASSERT_NE(nullptr, f);
  sSegList l;
  // The third argument scales the whole seconds: with 100, "A 100 199" gives 10000 .. 19900 and "A
  // 1.5 2.9" gives 100 .. 200. LastEnd keeps the largest end.
  ASSERT_EQ(0, ReadSegList(f, "A", 100, &l));
  std::fclose(f);
  // The blank line and the "B" and "AA" lines add no run.
  ASSERT_EQ(3u, l.Runs.size());
  EXPECT_EQ(10000, l.Runs[0].Beg);
  EXPECT_EQ(19900, l.Runs[0].End);
  EXPECT_EQ(100, l.Runs[1].Beg);
  EXPECT_EQ(200, l.Runs[1].End);
  EXPECT_EQ(35000, l.Runs[2].End);
  EXPECT_EQ(35000, l.LastEnd);

  // A missing end, a non-number, trailing characters and a leading dot each make the reader return
  // -1.
  for (const char* bad : {"A 100\n", "A x 5\n", "A 1 2x\n", "A .5 7\n"}) {
    vadtest::writeFile(dir.file("b.lst"), bad);
    f = std::fopen(dir.file("b.lst").c_str(), "r");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(-1, ReadSegList(f, "A", 1, &l)) << bad;
    std::fclose(f);
  }
}

// s= and e= count in either order; an unknown key such as x= is skipped. Without e= the end is
// 1000000 and EndGiven stays false.
TEST(ScoreCmpArgs, Table) {
  struct Case {
    std::vector<const char*> argv;
    int rc;
    long long start, end;
    bool endGiven;
  } cases[] = {
      {{"p", "r", "h", "A", "B"}, 0, 0, 1000000, false},
      {{"p", "r", "h", "A", "B", "e=150"}, 0, 0, 150, true},
      {{"p", "r", "h", "A", "B", "s=150", "e=200"}, 0, 150, 200, true},
      {{"p", "r", "h", "A", "B", "e=200", "s=150"}, 0, 150, 200, true},
      {{"p", "r", "h", "A", "B", "x=3", "e=7"}, 0, 0, 7, true},
      {{"p", "r", "h", "A", "B", "s=1", "e=2", "e=3"}, 0, 0, 1000000, false},  // seven: not examined
      {{"p", "r", "h", "A", "B", "e=2000000"}, 0, 0, 2000000, true},
      {{"p", "r", "h", "A"}, -1, 0, 0, false},
      {{"p", "r", "h", "A", "B", "e=abc"}, -1, 0, 0, false},
      {{"p", "r", "h", "A", "B", "s="}, -1, 0, 0, false},
  };
  for (const Case& c : cases) {
    sScoreCmpArgs a;
    ASSERT_EQ(c.rc, ParseScoreCmpArgs(int(c.argv.size()), c.argv.data(), &a)) << c.argv.size();
    // After a failed parse the fields are not checked.
    if (c.rc != 0) continue;
    EXPECT_EQ(c.start, a.StartFrame);
    EXPECT_EQ(c.end, a.EndFrame);
    EXPECT_EQ(c.endGiven, a.EndGiven);
  }
}

TEST(ScoreCmpRange, EndFromListsOrArgument) {
  sScoreCmpArgs a;
  sSegList ref, hyp;
  // Without e=, the end is the larger LastEnd of the two lists, and 0 when both lists are empty.
  EXPECT_EQ(0, RangeEnd(a, ref, hyp));  // nothing matched: an empty range
  ref.LastEnd = 199;
  hyp.LastEnd = 200;
  EXPECT_EQ(200, RangeEnd(a, ref, hyp));
  // An "e=" below the tables' length N ends the range; one that reaches N (the
  // tables grow to a larger "e=") counts as not given.
  struct Case {
    long long e, end;
  } cases[] = {{150, 150}, {999999, 999999}, {-3, -3}, {1000000, 200}, {2000000, 200}};
  for (const Case& c : cases) {
    // The same sScoreCmpArgs is reused across cases, so EndGiven is set again each time.
    a.EndGiven = true;
    a.EndFrame = c.e;
    EXPECT_EQ(c.end, RangeEnd(a, ref, hyp)) << c.e;
  }
}

}  // namespace
