// End to end: the example meeting that meetgen writes, run through the built
// vadscan with the correlation stages on. The last channel is a seat without a
// speaker whose microphone carries only crosstalk from its neighbour; its
// posteriors say "speech" whenever the neighbour talks, so only the crosstalk
// rejection can clear it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "meetgen.h"
#include "testsupport.h"

namespace {

int Count(const std::vector<int>& v) {
  int n = 0;
  for (int x : v) n += x;
  return n;
}

int Syncs(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = 0; (p = text.find(what, p)) != std::string::npos; p++) n++;
  return n;
}

TEST(VadScanExample, CrosstalkSeatEndsSilentAndSpeakersAreFound) {
  vadtest::TempDir dir;
  meetgen::sMeetingPlan plan;
  plan.Seconds = 580.0;  // the energy minima need frames 50,001 to 55,998
  meetgen::sMeeting m;
  ASSERT_EQ(meetgen::WriteMeeting(dir.path(), plan, m), 0);
  const std::string out = dir.file("meeting");
  vadtest::RunResult r = vadtest::runProgram(vadtest::binPath("vadscan"), meetgen::VadscanArgs(m, out));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Use correlation-mean per spurt to reject unreliable 'speech' regions"),
            std::string::npos);

  for (const char* suffix : {"", ".log", "-BeforeMLThres.trs", "-AfterMLThresBeforeCorrel.trs",
                             "-AfterPZMCorrel.trs", "-AfterCorrelAndPZMCorrel.trs"})
    EXPECT_TRUE(vadtest::fileExists(out + suffix)) << suffix;

  const long F = m.NrFrames;
  for (int c = 0; c < 2; c++) {
    std::vector<int> truth(size_t(F), 0);
    for (const meetgen::sTurn& t : m.Script)
      if (t.Speaker == c)
        for (long f = long(t.Beg * 100); f < long(t.End * 100) && f < F; f++) truth[size_t(f)] = 1;
    std::vector<int> found = vadtest::TranscriptSpeechFrames(vadtest::readFile(out + "." + std::to_string(c) + ".trs"), F);
    int hit = 0;
    for (long f = 0; f < F; f++) hit += found[size_t(f)] & truth[size_t(f)];
    // The median smoothing fills pauses of up to 20 frames, so precision is lower than recall.
    EXPECT_GT(hit, 0.95 * Count(truth)) << "channel " << c;
    EXPECT_GT(hit, 0.85 * Count(found)) << "channel " << c;
  }

  // Before the crosstalk rejection the seat carries its neighbour's turns; after it, nothing.
  std::string before = vadtest::readFile(out + "-AfterPZMCorrel.trs");
  EXPECT_GT(Syncs(before, "<Sync chan=\"2\""), 10);
  std::string seat = vadtest::readFile(out + ".2.trs");
  EXPECT_EQ(Syncs(seat, "<Sync time="), 1);
  EXPECT_EQ(Count(vadtest::TranscriptSpeechFrames(seat, F)), 0);
  EXPECT_EQ(Syncs(vadtest::readFile(out), "<Sync chan=\"2\""), 1);
}

}  // namespace
