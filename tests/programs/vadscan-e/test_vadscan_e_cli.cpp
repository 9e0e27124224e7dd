// End to end: the built vadscan-e on a small meeting written here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "older_fixture.h"
#include "testsupport.h"

namespace {

// vadscan-e reports its errors under this longer module name, with error numbers of its own.
const std::string kMod = "vadscan-multiwav-withmix-withnorm-withpzm-withcorrel-simple-withdelta";

vadtest::RunResult run(const std::vector<std::string>& args) {
  return vadtest::runProgram(vadtest::binPath("vadscan-e"), args);
}

TEST(VadScanECli, RefusedCommandLines) {
  vadtest::TempDir dir;
  // The meeting is written with the manual statistics flag off.
  olderfix::sOlderMeeting o = olderfix::writeMeeting(dir, false, 2.0);
  const meetgen::sMeeting& m = o.Meet;
  const std::string none = dir.file("none.cfg");
  // The same usage text as vadscan-c, expected after the PZM message when the count is 0.
  const std::string usage =
      "USAGE: vadscan <ohrwerk-cfg-file> <vocsel-chan-cfg-file> <vocsel-chan-cfg-file-secondpass> "
      "<vocsel-mix-cfg-file> <wavfile1> <wavfile2> ... <wavfileN> <mixfile> <outfile> <pzmfile1> ... "
      "<pzmfileN> <nrpzm>\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"no arguments", {}, usage},
      {"M = 0", {o.Cfg, o.VocChan, o.VocChan2, o.VocMix, m.ChanFiles[0], m.MixFile, o.Out, "0"},
       "ERROR: atleast one PZM-file is requiered for this version\n" + usage},
      {"missing ohrwerk-cfg-file",
       {none, o.VocChan, o.VocChan2, o.VocMix, m.ChanFiles[0], m.MixFile, o.Out, m.PZMFiles[0], "1"},
       "ERROR " + kMod + " 2149, can't open ohrwerk-cfg-file: " + none + "\n"},
      {"missing first detector file",
       {o.Cfg, none, o.VocChan2, o.VocMix, m.ChanFiles[0], m.MixFile, o.Out, m.PZMFiles[0], "1"},
       "ERROR " + kMod + " 2151, can't open first channel-specific vocsel-cfg-file: " + none + "\n"},
      {"missing second detector file",
       {o.Cfg, o.VocChan, none, o.VocMix, m.ChanFiles[0], m.MixFile, o.Out, m.PZMFiles[0], "1"},
       "ERROR " + kMod + " 2153, can't open second channel-specific vocsel-cfg-file: " + none + "\n"},
      {"missing mix detector file",
       {o.Cfg, o.VocChan, o.VocChan2, none, m.ChanFiles[0], m.MixFile, o.Out, m.PZMFiles[0], "1"},
       "ERROR " + kMod + " 2155, can't open vocsel-cfg-file: " + none + "\n"},
  };
  // Each refused command line must exit with 255 and print exactly its message; standard output is
  // not checked here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vadtest::RunResult r = run(c.args);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(VadScanECli, RunOnDeltaFeaturesFindsTheSpeakers) {
  vadtest::TempDir dir;
  // vadscan-e has no Tools.UseManualMinmax: a file with the key is read without it.
  olderfix::sOlderMeeting o = olderfix::writeMeeting(dir, false, 30.0);
  vadtest::RunResult r = run(o.args());
  ASSERT_EQ(r.status, 0) << r.err;
  // A complete run prints no ERROR line and still reaches the smoothing of the active-channel
  // information.
  EXPECT_EQ(r.err.find("ERROR"), std::string::npos);
  EXPECT_NE(r.err.find("Smoothing MaxChanInfo... \n\n"), std::string::npos);
  const std::string glob = vadtest::readFile(o.Out);
  EXPECT_NE(glob.find("<Sync time=\"0.000\" chan=\"1\"/>\n"), std::string::npos);

  // F is the meeting's frame count, the length used to read each channel transcript's flags.
  const long F = o.Meet.NrFrames;
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    const std::string trs = vadtest::readFile(o.Out + "." + std::to_string(c) + ".trs");
    const int skew = GetChanIdentity(o.Meet.ChanFiles[size_t(c)].c_str()).Skew / 2;
    std::vector<int> found = vadtest::TranscriptSpeechFrames(trs, F);
    // Same counts as for vadscan-c, but the script is looked up two frames earlier.
    int hit = 0, truth = 0, flagged = 0;
    for (long f = 0; f < F; ++f) {
      // The detectors decide frame f on the record of frame f - 2.
      const int t = olderfix::speaksAt(o.Meet.Script, c, f - 2, skew) ? 1 : 0;
      truth += t;
      flagged += found[size_t(f)];
      hit += t & found[size_t(f)];
    }
    ASSERT_GT(truth, 0);
    ASSERT_GT(flagged, 0);
    // More than 80% of scripted speech is found, and more than 80% of flagged frames are scripted
    // speech.
    EXPECT_GT(double(hit) / truth, 0.8) << hit << " of " << truth;
    EXPECT_GT(double(hit) / flagged, 0.8) << hit << " of " << flagged;
  }
}

}  // namespace
