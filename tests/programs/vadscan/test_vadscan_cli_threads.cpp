// End to end: the built vadscan on small generated meetings under 1, 2 and 8
// threads. Every file, both streams and the exit status are the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../common/threads_fixture.h"
#include "meetgen.h"
#include "testsupport.h"

namespace {

struct Case {
  const char* what;
  std::function<void(const meetgen::sMeeting&)> change;  // the meeting's files changed before the runs
  int status;
  const char* line;  // a line of standard error that shows the case was run
  double seconds = 8.0;
};

// Refused rows in two channels and the mix at the same frames, in every round
// of the detection pass, rows out of step from one frame on in one channel, and
// a file that ends early: each posterior detector prints, the lines of one
// frame in detector order.
void spoilPosteriors(const meetgen::sMeeting& m) {
  // The speech posterior tells the files apart in the lines.
  const std::pair<std::string, float> files[] = {
      {m.ChanFiles[0] + ".apost", 0.25f}, {m.ChanFiles[2] + ".apost", 0.5f}, {m.MixFile + ".apost", 0.75f}};
  for (const auto& f : files)
    for (long r : {5L, 1023L, 1024L, 2101L})
      ASSERT_TRUE(vadtest::setPosteriorRow(f.first, r, {int32_t(r), 2.0f, f.second})) << f.first;
  ASSERT_TRUE(vadtest::setPosteriorRow(m.ChanFiles[1] + ".apost", 1500, {1507, 0.5f, 0.5f}));
  threadfix::cutFile(m.ChanFiles[3] + ".apost", 0.97);
}

TEST(VadScanThreads, SameBytesForEveryThreadCount) {
  const Case cases[] = {
      {"per spurt, dumps and channel percentiles",
       [](const meetgen::sMeeting& m) {
         threadfix::editFile(m.OhrwerkCfg, "Tools.Ctrl.Output = No", "Tools.Ctrl.Output = Yes");
         threadfix::editFile(m.OhrwerkCfg, "Tools.NormSpecialFeatChanPerc = 0.0", "Tools.NormSpecialFeatChanPerc = 1.0");
       },
       0, "Use correlation-mean per spurt to reject unreliable 'speech' regions"},
      {"per frame",
       [](const meetgen::sMeeting& m) {
         threadfix::editFile(m.OhrwerkCfg, "Tools.UseCorrelPerFrame = No", "Tools.UseCorrelPerFrame = Yes");
         threadfix::editFile(m.OhrwerkCfg, "Tools.UseCorrelPerSpurt = Yes", "Tools.UseCorrelPerSpurt = No");
       },
       0, "correlations (per frame) to reject unreliable 'speech' regions"},
      {"pre-emphasis on",
       [](const meetgen::sMeeting& m) {
         threadfix::editFile(m.OhrwerkCfg, "Ohrwerk.Preemphase = 0.0", "Ohrwerk.Preemphase = 0.97");
       },
       0, "Use correlation-mean per spurt"},
      {"a channel that ends early",
       [](const meetgen::sMeeting& m) { threadfix::cutFile(m.ChanFiles[1], 0.6); }, 0,
       "Unexpected EOF reached for file '"},
      {"a channel that ends early, pre-emphasis on",
       [](const meetgen::sMeeting& m) {
         threadfix::editFile(m.OhrwerkCfg, "Ohrwerk.Preemphase = 0.0", "Ohrwerk.Preemphase = 0.97");
         threadfix::cutFile(m.ChanFiles[2], 0.7);
       },
       0, "Unexpected EOF reached for file '"},
      {"a short posterior file and a short table microphone",
       [](const meetgen::sMeeting& m) {
         threadfix::cutFile(m.ChanFiles[3] + ".apost", 0.5);
         threadfix::cutFile(m.PZMFiles[1], 0.8);
       },
       0, "CSpeechNonSpeechANN::Read: file '"},
      {"posterior rows out of step and refused in several detectors", spoilPosteriors, 0,
       // Frame 2101 of a single-threaded pass: both detectors of channel 0, of
       // channel 1 (out of step since frame 1500) and of channel 2, then the mix.
       "CSpeechNonSpeechANN::Read: 2101-th frame: posteriors 2 and 0.25 are no probabilities\n"
       "CSpeechNonSpeechANN::Read: 2101-th frame: posteriors 2 and 0.25 are no probabilities\n"
       "CSpeechNonSpeechANN::Read: 1500-th frame expected, but 2101-th frame read\n"
       "CSpeechNonSpeechANN::Read: 1500-th frame expected, but 2101-th frame read\n"
       "CSpeechNonSpeechANN::Read: 2101-th frame: posteriors 2 and 0.5 are no probabilities\n"
       "CSpeechNonSpeechANN::Read: 2101-th frame: posteriors 2 and 0.5 are no probabilities\n"
       "CSpeechNonSpeechANN::Read: 2101-th frame: posteriors 2 and 0.75 are no probabilities\n"
       "CSpeechNonSpeechANN::Read: 1500-th frame expected, but 2102-th frame read\n",
       25.0},
      {"a failed start", [](const meetgen::sMeeting& m) { std::remove((m.ChanFiles[1] + ".apost").c_str()); }, 255,
       "ERROR: Could not start vocsel of all channels!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vadtest::TempDir dir;
    meetgen::sMeetingPlan plan;
    plan.Seconds = c.seconds;
    plan.NrChannels = 4;
    plan.NrPZM = 2;
    meetgen::sMeeting m;
    ASSERT_EQ(meetgen::WriteMeeting(dir.path(), plan, m), 0);
    c.change(m);
    const std::string outDir = dir.file("out");
    threadfix::sRunImage one = threadfix::expectSameForThreadCounts(
        vadtest::binPath("vadscan"), meetgen::VadscanArgs(m, outDir + "/meeting"), outDir);
    EXPECT_EQ(one.Status, c.status) << one.Err;
    EXPECT_NE(one.Err.find(c.line), std::string::npos) << one.Err;
  }
}

}  // namespace
