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
  const std::string bin = vadtest::binPath("vadscan");
  // After its skew the signal holds 800 samples: the front-end's ring of 640
  // fills, the window buffer's of 960 (768-sample windows) does not.
  struct Case {
    const char* what;
    std::string file;  // in the generated meeting
    int skewSamples;
    std::string before;  // the start lines up to the buffer's
  } cases[] = {
      {"table microphone", m.PZMFiles[0], 320,
       "Start Ohrwerk of all 1 PZMfiles ...\nStart FramerBuffer of all 1 PZMfiles ... \n"},
      {"channel 1", m.ChanFiles[1], 896, "Start FramerBuffer of all 3 channels ... \n... 0\n... 1\n"},
  };
  for (const contfix::sContainer& c : contfix::containers()) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(c.What) + ", " + k.what);
      const std::string folder = dir.file(std::string("short-") + (c.Ending + 1));
      const std::vector<std::string> copied = contfix::copyRun(args, dir.file("gen/out/meeting"), folder, c);
      const contfix::sImage whole = contfix::runIn(bin, copied, folder);
      ASSERT_EQ(whole.Status, 0) << whole.Err;

      const std::string name = contfix::withEnding(contfix::baseName(k.file), c.Ending);
      std::vector<int16_t> samples;
      ASSERT_TRUE(contfix::sphereSamples(k.file, samples));
      samples.resize(size_t(k.skewSamples) + 800);
      vadtest::writeAudioFile(folder + "/" + name, c.Format, samples, 16000, c.Order);
      const contfix::sImage r = contfix::runIn(bin, copied, folder);
      EXPECT_EQ(r.Status, 255);
      EXPECT_EQ(r.Out, "");
      const size_t at = whole.Err.find(k.before);
      ASSERT_NE(at, std::string::npos) << whole.Err;
      EXPECT_EQ(r.Err, whole.Err.substr(0, at) + k.before +
                           "ERROR framer       160, 'CFramerBuffer' can't get first signal-window from: " + name +
                           "\nERROR " + kMod + " 3750, can't start correlation window buffer on: " + name +
                           "\nERROR: Could not start acoustic preprocessing of all channels!\n");
      EXPECT_TRUE(r.Files.empty()) << r.Files.begin()->first;
    }
  }
}

}  // namespace
