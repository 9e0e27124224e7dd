// End-to-end: the built vadscan on a small meeting written here. Command lines,
// refusals, failed starts and complete runs with the files they leave.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testsupport.h"
#include "vadscan_fixture.h"

namespace {

// Prefix of the numbered error lines that vadscan writes for files it cannot open.
const std::string kMod = "vadscan-multiwav-mix-norm-pzm-correl-pfile";
const std::string kUsage =
    "USAGE: vadscan <ohrwerk-cfg-file> <vocsel-chan-cfg-file> <vocsel-chan-cfg-file-secondpass> "
    "<vocsel-mix-cfg-file> <wavfile1> <wavfile2> ... <wavfileN> <mixfile> <outfile> <pzmfile1> ... "
    "<pzmfileN> <nrpzm> [skip=skipframes]\n";
// Printed ahead of the usage text when the count of table microphones is below one. A line without
// channels gets the usage text alone.
const std::string kPzmMsg = "ERROR: at least one PZM-file is required for this version\n";

// Runs the built program and returns its exit status with the standard error and standard output
// it wrote.
vadtest::RunResult run(const std::vector<std::string>& args) {
  return vadtest::runProgram(vadtest::binPath("vadscan"), args);
}

using vadtest::endsWith;

TEST(VadScanCli, RefusedCommandLines) {
  vadtest::TempDir dir;
  vadfix::Meeting m = vadfix::writeMeeting(dir, vadfix::MeetingPlan());
  // Every command line starts with these four parameter files; "with" appends channels, mix,
  // result name, table microphones and their count.
  const std::vector<std::string> p4 = {m.Cfg, m.Voc1, m.Voc2, m.VocMix};
  auto with = [&](std::vector<std::string> rest) {
    std::vector<std::string> a = p4;
    a.insert(a.end(), rest.begin(), rest.end());
    return a;
  };
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"no arguments", {}, kUsage},
      {"four arguments", {m.Cfg, m.Voc1, m.Voc2}, kUsage},
      {"only the parameter files", p4, kPzmMsg + kUsage},
      {"M = 0", with({m.Chans[0], m.Mix, m.Out, "0"}), kPzmMsg + kUsage},
      // *BAD* a negative count and a line without channels are refused
      {"M < 0", with({m.Chans[0], m.Mix, m.Out, m.PZMs[0], "-1"}), kPzmMsg + kUsage},
      {"N < 1", with({m.Mix, m.Out, m.PZMs[0], "1"}), kUsage},
      {"missing ohrwerk-cfg-file",
       {dir.file("none.cfg"), m.Voc1, m.Voc2, m.VocMix, m.Chans[0], m.Mix, m.Out, m.PZMs[0], "1"},
       "ERROR " + kMod + " 3492, can't open ohrwerk-cfg-file: " + dir.file("none.cfg") + "\n"},
      {"missing second detector file",
       {m.Cfg, m.Voc1, dir.file("none.cfg"), m.VocMix, m.Chans[0], m.Mix, m.Out, m.PZMs[0], "1"},
       "ERROR " + kMod + " 3496, can't open second channel-specific vocsel-cfg-file: " + dir.file("none.cfg") +
           "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vadtest::RunResult r = run(c.args);
    // Every refusal exits with status 255 and writes nothing to standard output.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // None of the refused lines creates the global result file.
  EXPECT_FALSE(vadtest::fileExists(m.Out));
}

TEST(VadScanCli, MissingPosteriorOfChannelOneAfterAllStarts) {
  vadtest::TempDir dir;
  vadfix::MeetingPlan plan;
  // Only channel 1 lacks its posterior file (the channel file plus ".apost"), so channel 0 starts
  // normally before the failure.
  plan.NoPosterior = {1};
  vadfix::Meeting m = vadfix::writeMeeting(dir, plan);
  vadtest::RunResult r = run(m.args());
  EXPECT_EQ(r.status, 255);
  const std::string post = m.Chans[1] + ".apost";
  // The failure appears at the very end of standard error, after the detector of channel 1 reports
  // the file it could not open.
  EXPECT_TRUE(endsWith(r.err, "... 1\nCSpeechNonSpeechANN::start: Can't open file '" + post +
                                  "'\nCan't open 1-th  pfile '" + post +
                                  "'\nERROR: Could not start vocsel of all channels!\n"))
      << r.err;
  // Every front-end and window buffer was started before.
  EXPECT_NE(r.err.find("Start FramerBuffer of all 2 channels ... \n... 0\n... 1\n... DONE\n\n"
                       "Start VocSel of all 2 channels ... \n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(vadtest::fileExists(m.Out));
}

TEST(VadScanCli, FailedStartsAndRefusedSettings) {
  struct Case {
    const char* what;
    // plan edits the plan before the meeting is written; change edits the written meeting, for
    // paths that must point at missing or wrong places.
    std::function<void(vadfix::MeetingPlan&)> plan;
    std::function<void(vadfix::Meeting&, const vadtest::TempDir&)> change;
    // The placeholders %CHAN1%, %PZM0% and %OUT% are replaced after the meeting is written, since
    // the paths are known only then.
    std::string tail;  // how standard error must end
  };
  const std::vector<Case> cases = {
      {"both correlation forms",
       [](vadfix::MeetingPlan& s) {
         s.Tools = {{"Tools.UseCorrelPerFrame", "Yes"}, {"Tools.UseCorrelPerSpurt", "Yes"}};
       },
       nullptr, "Can't apply both methods for using correlations (per frame and per spurt) at the same time\n"},
      {"smoothing length 0", [](vadfix::MeetingPlan& s) { s.Tools = {{"Tools.CorrelationSmoothLen", "0"}}; }, nullptr,
       "CorrelationSmoothLen must be greater than zero\n"},
      {"missing channel file", nullptr,
       [](vadfix::Meeting& m, const vadtest::TempDir& d) { m.Chans[1] = d.file("none2.sph"); },
       "Can't open 1-th  sigfile '" "%CHAN1%" "'\nERROR: Could not start acoustic preprocessing of all channels!\n"},
      {"missing table microphone", nullptr,
       [](vadfix::Meeting& m, const vadtest::TempDir& d) { m.PZMs[0] = d.file("noneE.sph"); },
       "Can't open pzmfile '" "%PZM0%" "'\nERROR: Could not start acoustic preprocessing of all channels!\n"},
      // *BAD* the global result file or the report cannot be created: refused
      // before any pass, with the system's reason (a folder whose parent is a
      // file or missing fails even for root)
      {"global result file", nullptr,
       [](vadfix::Meeting& m, const vadtest::TempDir& d) {
         // A folder at the result path makes opening it for writing fail with "Is a directory".
         m.Out = d.file("outdir");
         ::mkdir(m.Out.c_str(), 0755);
       },
       "ERROR " + kMod + " 3738, can't open global outfile: " + "%OUT%" + "; Is a directory\n"},
      {"global result file under a file", nullptr,
       [](vadfix::Meeting& m, const vadtest::TempDir&) { m.Out = m.Cfg + "/meeting"; },
       "ERROR " + kMod + " 3738, can't open global outfile: " + "%OUT%" + "; Not a directory\n"},
      {"global result file in a missing folder", nullptr,
       [](vadfix::Meeting& m, const vadtest::TempDir& d) { m.Out = d.file("none/meeting"); },
       "ERROR " + kMod + " 3738, can't open global outfile: " + "%OUT%" + "; No such file or directory\n"},
      {"report", nullptr, [](vadfix::Meeting& m, const vadtest::TempDir&) { ::mkdir((m.Out + ".log").c_str(), 0755); },
       "ERROR " + kMod + " 3740, can't open min/max report: " + "%OUT%" + ".log; Is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vadtest::TempDir dir;
    vadfix::MeetingPlan plan;
    if (c.plan) c.plan(plan);
    vadfix::Meeting m = vadfix::writeMeeting(dir, plan);
    if (c.change) c.change(m, dir);
    std::string tail = c.tail;
    auto subst = [&](const std::string& key, const std::string& v) {
      size_t at = tail.find(key);
      // Only the first occurrence of each placeholder is replaced, which is enough because each
      // tail holds a placeholder at most once.
      if (at != std::string::npos) tail.replace(at, key.size(), v);
    };
    subst("%CHAN1%", m.Chans[1]);
    subst("%PZM0%", m.PZMs[0]);
    subst("%OUT%", m.Out);
    vadtest::RunResult r = run(m.args());
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(endsWith(r.err, tail)) << r.err;
    // No case reaches the statistics pass, so every setting and file is checked before any frames
    // are read.
    EXPECT_EQ(r.err.find("Determine minima"), std::string::npos);
    EXPECT_FALSE(vadtest::fileExists(m.Out + ".0.trs"));
    // The report case creates a folder named like the report itself, so the report path exists
    // there by design.
    if (std::string(c.what) != "report") {
      EXPECT_FALSE(vadtest::fileExists(m.Out + ".log"));
    }
  }
}

// The four parameter files as they were written.
std::vector<std::string> paramBytes(const vadfix::Meeting& m) {
  // Read before and after a run; equal texts show that vadscan does not rewrite its parameter
  // files.
  return {vadtest::readFile(m.Cfg), vadtest::readFile(m.Voc1), vadtest::readFile(m.Voc2),
          vadtest::readFile(m.VocMix)};
}

TEST(VadScanCli, CompleteRunLeavesItsFilesAndTheParameterFilesAlone) {
  vadtest::TempDir dir;
  vadfix::Meeting m = vadfix::writeMeeting(dir, vadfix::MeetingPlan());
  std::vector<std::string> before = paramBytes(m);
  std::vector<std::string> args = m.args();
  // The optional skip argument is accepted and leaves the outputs below unchanged.
  args.push_back("skip=40");  // accepted, changes nothing
  vadtest::RunResult r = run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(paramBytes(m), before);
  for (const char* line :
       {"chan: 0, Id: 1, skew: 1792\nchan: 1, Id: 2, skew: 1664\npzm: 0, Id: E, skew: 128\n",
        "Initializing Ohrwerk and VocSel of all 2 channels and of MixFile '",
        "NormPerc of Chan 0: 0.100000\nNormPerc of Chan 1: 0.100000\n",
        "400 frames used for finding min/max\n", "nr of frames in mixfile: 400\n",
        "Normalize features and collect S/NS-info...\n", "Free memory ...\nDone\n"}) {
    // Each expected fragment must appear somewhere in standard error; its place relative to the
    // others is not checked.
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
  }
  EXPECT_TRUE(endsWith(r.err, "Free memory ...\nDone\n"));
  EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Unexpected EOF"), std::string::npos) << r.err;
  for (const std::string& f : {m.Out, m.Out + ".0.trs", m.Out + ".1.trs", m.Out + ".log"})
    EXPECT_TRUE(vadtest::fileExists(f)) << f;
  std::string log = vadtest::readFile(m.Out + ".log");
  // Two channels, the mix and one table microphone, with six statistics each: 4 × 6 = 24 report
  // lines.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 24);
  // 400 frames are far too few for the window of frames 50,001 to 55,998.
  EXPECT_EQ(log.rfind("channel 0: Min energy: -1000000015047466219876688855040.000000\n", 0), 0u) << log;
  EXPECT_NE(log.find("pzmfile 0: Min zcrate: -1000000015047466219876688855040.000000\n"), std::string::npos);
}

TEST(VadScanCli, FrameWiseNamesAndAChannelFileThatCannotBeCreated) {
  vadtest::TempDir dir;
  vadfix::MeetingPlan plan;
  plan.Tools = {{"Tools.Result.OutputMode", "FrameWise"}};
  vadfix::Meeting m = vadfix::writeMeeting(dir, plan);
  // A folder at channel 1's result path makes that file fail to open. The run still finishes with
  // status 0 after reporting the error.
  ASSERT_EQ(::mkdir((m.Out + ".1.fwise").c_str(), 0755), 0);
  std::vector<std::string> before = paramBytes(m);
  vadtest::RunResult r = run(m.args());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("ERROR " + kMod + " 3736, can't open 1-th outfile " + m.Out + ".1.fwise!; Is a directory\n"),
            std::string::npos)
      << r.err;
  // FrameWise mode names the channel files ".fwise" instead of ".trs".
  EXPECT_TRUE(vadtest::fileExists(m.Out + ".0.fwise"));
  EXPECT_FALSE(vadtest::fileExists(m.Out + ".0.trs"));
  // Channel 1 writes to standard error, which survives the end of the run.
  EXPECT_TRUE(endsWith(r.err, "Free memory ...\nDone\n")) << r.err;
  EXPECT_EQ(paramBytes(m), before);
}

}  // namespace
