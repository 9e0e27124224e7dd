// End to end: vadscan on the same samples in every container its readers take
// (SPHERE, Sun audio, ILS as hdrfix writes it) gives the same bytes, the
// correlation pass included; a window buffer that cannot start fails the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audiofiles.h"
#include "containers_fixture.h"
#include "meetgen.h"
#include "testsupport.h"

namespace {

const std::string kMod = "vadscan-multiwav-mix-norm-pzm-correl-pfile";

// A meeting of seconds in dir/gen and the arguments of its run.
std::vector<std::string> generate(const vadtest::TempDir& dir, double seconds, meetgen::sMeeting& m) {
  std::filesystem::create_directories(dir.file("gen"));
  meetgen::sMeetingPlan plan;
  plan.Seconds = seconds;
  EXPECT_EQ(meetgen::WriteMeeting(dir.file("gen"), plan, m), 0);
  return meetgen::VadscanArgs(m, dir.file("gen/out/meeting"));
}

TEST(VadScanCliContainers, TheSameSamplesInEveryContainerGiveTheSameRun) {
  vadtest::TempDir dir;
  meetgen::sMeeting m;
  // 580 s put the energy minima in frames that leave speech in the transcripts;
  // the crosstalk seat is cleared by the correlation stages alone.
  const std::vector<std::string> args = generate(dir, 580.0, m);
  const contfix::sImage sphere =
      contfix::expectSameInEveryContainer(vadtest::binPath("vadscan"), args, dir.file("gen/out/meeting"), dir.path());
  // The comparison covers the correlation pass: its stages changed the flags.
  ASSERT_EQ(sphere.Status, 0);
  EXPECT_NE(sphere.Files.at("meeting-AfterMLThresBeforeCorrel.trs"),
            sphere.Files.at("meeting-AfterCorrelAndPZMCorrel.trs"));
}

TEST(VadScanCliContainers, AWindowBufferThatCannotStartFailsTheRun) {
  vadtest::TempDir dir;
  meetgen::sMeeting m;
  const std::vector<std::string> args = generate(dir, 8.0, m);
  // After its skew the signal holds 800 samples: the front-end's ring of 640
  // fills, the window buffer's of 960 (768-sample windows) does not.
  contfix::expectShortSignalsFailTheRun(
      vadtest::binPath("vadscan"), args, dir.file("gen/out/meeting"), dir.path(),
      {{"table microphone (skew 640 bytes)", m.PZMFiles[0], 320 + 800,
        "Start Ohrwerk of all 1 PZMfiles ...\nStart FramerBuffer of all 1 PZMfiles ... \n"},
       {"channel 1 (skew 1792 bytes)", m.ChanFiles[1], 896 + 800,
        "Start FramerBuffer of all 3 channels ... \n... 0\n... 1\n"}},
      kMod, 3750);
}

}  // namespace
