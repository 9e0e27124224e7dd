// End to end: the built vadscan-c on a small meeting written here (refused
// command lines and settings, a complete run and the files it leaves).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "controlled_run.h"
#include "older_fixture.h"
#include "testsupport.h"

namespace {

// Module name that opens every numbered "ERROR <module> <n>," message expected from vadscan-c
// below.
const std::string kMod = "vadscan-multiwav-withmix-withnorm-withpzm-withcorrel-simple";
// The exact usage text vadscan-c prints on standard error, ending in one newline; it is the whole
// message for too few arguments and follows kPzmMsg when the PZM count is missing or zero.
const std::string kUsage =
    "USAGE: vadscan <ohrwerk-cfg-file> <vocsel-chan-cfg-file> <vocsel-chan-cfg-file-secondpass> "
    "<vocsel-mix-cfg-file> <wavfile1> <wavfile2> ... <wavfileN> <mixfile> <outfile> <pzmfile1> ... "
    "<pzmfileN> <nrpzm>\n";
// Printed just before kUsage when the command line has no PZM file, whether the list stops after
// the parameter files or the trailing count is 0.
const std::string kPzmMsg = "ERROR: atleast one PZM-file is requiered for this version\n";

// Runs the built vadscan-c with these arguments and returns its exit status and the captured
// standard output and standard error.
vadtest::RunResult run(const std::vector<std::string>& args) {
  return vadtest::runProgram(vadtest::binPath("vadscan-c"), args);
}

// Counts the places where `what` starts in `text`; the search goes on one character past each hit,
// so overlapping hits count too ("aaa" holds "aa" twice).
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = 0; (p = text.find(what, p)) != std::string::npos; p++) n++;
  return n;
}

// Every refused command line must exit with 255, print exactly the expected message, print nothing
// on standard output and create no output file.
TEST(VadScanCCli, RefusedCommandLines) {
  vadtest::TempDir dir;
  olderfix::sOlderMeeting o = olderfix::writeMeeting(dir, true, 2.0);
  const meetgen::sMeeting& m = o.Meet;
  // The four parameter files that lead every command line; `with` appends the signal files, output
  // name and counts after them.
  const std::vector<std::string> p4 = {o.Cfg, o.VocChan, o.VocChan2, o.VocMix};
  auto with = [&](std::vector<std::string> rest) {
    std::vector<std::string> a = p4;
    a.insert(a.end(), rest.begin(), rest.end());
    return a;
  };
  // A path in the temporary folder that nothing writes, so each attempt to open it fails.
  const std::string none = dir.file("none.cfg");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"no arguments", {}, kUsage},
      {"three arguments", {o.Cfg, o.VocChan, o.VocChan2}, kUsage},
      {"only the parameter files", p4, kPzmMsg + kUsage},
      {"M = 0", with({m.ChanFiles[0], m.MixFile, o.Out, "0"}), kPzmMsg + kUsage},
      // *BAD* these builds know no "skip=": it is read as the count 0
      {"skip argument", with({m.ChanFiles[0], m.MixFile, o.Out, m.PZMFiles[0], "1", "skip=4"}), kPzmMsg + kUsage},
      {"missing ohrwerk-cfg-file",
       {none, o.VocChan, o.VocChan2, o.VocMix, m.ChanFiles[0], m.MixFile, o.Out, m.PZMFiles[0], "1"},
       "ERROR " + kMod + " 2204, can't open ohrwerk-cfg-file: " + none + "\n"},
      {"missing first detector file",
       {o.Cfg, none, o.VocChan2, o.VocMix, m.ChanFiles[0], m.MixFile, o.Out, m.PZMFiles[0], "1"},
       "ERROR " + kMod + " 2206, can't open first channel-specific vocsel-cfg-file: " + none + "\n"},
      {"missing second detector file",
       {o.Cfg, o.VocChan, none, o.VocMix, m.ChanFiles[0], m.MixFile, o.Out, m.PZMFiles[0], "1"},
       "ERROR " + kMod + " 2208, can't open second channel-specific vocsel-cfg-file: " + none + "\n"},
      {"missing mix detector file",
       {o.Cfg, o.VocChan, o.VocChan2, none, m.ChanFiles[0], m.MixFile, o.Out, m.PZMFiles[0], "1"},
       "ERROR " + kMod + " 2210, can't open vocsel-cfg-file: " + none + "\n"},
  };
  // SCOPED_TRACE names the failing case in the test output, because all cases share the same three
  // checks.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vadtest::RunResult r = run(c.args);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // Checked once after every case has run, so no refused command line left the output file behind.
  EXPECT_FALSE(vadtest::fileExists(o.Out));
}

// Each case writes its own meeting with the changed settings; only the end of standard error is
// compared, because progress lines may come before the refusal.
TEST(VadScanCCli, RefusedSettingsAndStart) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> over;
    bool dropMix;
    std::string tail;
  } cases[] = {
      {"both correlation forms", {{"Tools.UseCorrelPerFrame", "Yes"}}, false,
       "Can't apply both methods for using correlations (per frame and per spurt) at the same time\n"},
      {"smoothing length 0", {{"Tools.CorrelationSmoothLen", "0"}}, false,
       "CorrelationSmoothLen must be greater than zero\n"},
      {"missing mix signal", {}, true, "ERROR: Could not start acoustic preprocessing of all channels!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vadtest::TempDir dir;
    olderfix::sOlderMeeting o = olderfix::writeMeeting(dir, true, 2.0, c.over);
    // The mix file is removed after the meeting is written, so the settings are valid and the run
    // fails only when it starts the acoustic preprocessing.
    if (c.dropMix) std::remove(o.Meet.MixFile.c_str());
    vadtest::RunResult r = run(o.args());
    EXPECT_EQ(r.status, 255);
    // Guards the substr below: if standard error were shorter than the tail, the start position
    // would exceed the size and substr would throw std::out_of_range.
    ASSERT_GE(r.err.size(), c.tail.size());
    EXPECT_EQ(r.err.substr(r.err.size() - c.tail.size()), c.tail);
    EXPECT_FALSE(vadtest::fileExists(o.Out));
  }
}

TEST(VadScanCCli, ANameNoFileCanHaveIsRefusedBeforeTheWork) {
  vadtest::TempDir dir;
  olderfix::sOlderMeeting o = olderfix::writeMeeting(dir, true, 2.0);
  // 250 bytes: the global file and its ".log" fit, "<out>.0.trs" (256) does not.
  o.Out = dir.file(std::string(250, 'x'));
  // Snapshot of the folder before the run; compared at the end to prove the refusal wrote, changed
  // and removed nothing, not even the global file or its log.
  const auto before = vadtest::folderImage(dir.path());
  vadtest::RunResult r = run(o.args());
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("ERROR " + kMod + " 2446, can't give result file its name; " + o.Out +
                       ".0.trs: File name too long\n"),
            std::string::npos)
      << r.err;
  // The frame count of the mix file is never reported, so the name was refused before any signal
  // was read.
  EXPECT_EQ(r.err.find("nr of frames in mixfile"), std::string::npos) << r.err;
  EXPECT_EQ(vadtest::changedEntries(before, dir.path()), std::vector<std::string>());
}

TEST(VadScanCCli, RunFindsTheSpeakersAndWritesTheOlderTranscripts) {
  vadtest::TempDir dir;
  olderfix::sOlderMeeting o = olderfix::writeMeeting(dir, true, 30.0);
  vadtest::RunResult r = run(o.args());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The older stage order: correlations before the detection pass, the channel
  // counts after the active channel, no rejection against the table microphones.
  const char* order[] = {"Determine minima and maxima of special features ...\n",
                         "nr of frames in mixfile: ",
                         "Calculate crosscorrelation between indiv. channels ...\n",
                         "Normalize features and collect S/NS-info...\n",
                         "\nDecide which channel is active at each timeframe ...\n",
                         "Smoothing MaxChanInfo... \n\n",
                         "\nUse threshold (0.000000) on mod. loudness to correct S/NS-info ...\n",
                         "Use correlation-mean per spurt to reject unreliable 'speech' regions (threshold: 0.600000)",
                         "Output WITH overlap\n\n",
                         "Free memory ...\n",
                         "Done\n"};
  // Each stage line is searched from where the previous one was found, so the lines must appear in
  // this order; other text may lie between them.
  size_t at = 0;
  for (const char* line : order) {
    size_t p = r.err.find(line, at);
    ASSERT_NE(p, std::string::npos) << line;
    at = p;
  }
  // Lines that must not appear anywhere on standard error in these builds.
  for (const char* absent : {"chan: ", "CorrelThres:", "'breath'", "Smoothing OverlapInfo", "ERROR"})
    EXPECT_EQ(r.err.find(absent), std::string::npos) << absent;
  // No intermediate transcripts in these builds.
  EXPECT_FALSE(vadtest::fileExists(o.Out + "-BeforeMLThres.trs"));

  // The global transcript is the output name itself; the report goes to the same name with ".log"
  // added.
  const std::string glob = vadtest::readFile(o.Out);
  const std::string log = vadtest::readFile(o.Out + ".log");
  EXPECT_NE(log.find("mixfile: Min energy: "), std::string::npos);
  EXPECT_NE(log.find("pzmfile 1: Min zcrate: "), std::string::npos);
  EXPECT_NE(log.find("#[frame] \tchan \tpzm \tcorrel \tshift \n"), std::string::npos);

  // Global body: the time before the chan attribute, the identity characters
  // (channel files chan0.sph, chan1.sph) as chan.
  EXPECT_EQ(glob.find("<Sync time=\"0.000\" chan=\"default\"/>\n"), glob.find("<Sync"));
  // Both channels open with a Sync at time 0 that carries the channel number.
  EXPECT_NE(glob.find("<Sync time=\"0.000\" chan=\"0\"/>\n"), std::string::npos);
  EXPECT_NE(glob.find("<Sync time=\"0.000\" chan=\"1\"/>\n"), std::string::npos);
  // In every Sync the time attribute comes first, so no Sync may start with chan.
  EXPECT_EQ(glob.find("<Sync chan="), std::string::npos);
  EXPECT_NE(glob.find("<!DOCTYPE Trans SYSTEM \"trans-13-vreb.dtd\">"), std::string::npos);
  const long F = o.Meet.NrFrames;
  char end[64];
  // Frames are counted at 100 per second, so the last frame ends at (F - 1) / 100 seconds, printed
  // as %.8e; for F = 3000 this is endTime="2.99900000e+01".
  std::snprintf(end, sizeof end, "endTime=\"%.8e\"", double(F - 1) / 100.0);
  EXPECT_EQ(count(glob, end), 2);

  // Each channel c has its own transcript named "<out>.c.trs", checked against the meeting's
  // script.
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    const std::string trs = vadtest::readFile(o.Out + "." + std::to_string(c) + ".trs");
    ASSERT_FALSE(trs.empty());
    EXPECT_EQ(count(trs, end), 2);
    // Every channel transcript must end with exactly these closing tags.
    const std::string foot = "</Turn>\n</Section>\n</Episode>\n</Trans>\n";
    ASSERT_GT(trs.size(), foot.size());
    EXPECT_EQ(trs.substr(trs.size() - foot.size()), foot);
    // Half the Skew that GetChanIdentity reports for the channel file, passed to speaksAt when it
    // looks up the script.
    const int skew = GetChanIdentity(o.Meet.ChanFiles[size_t(c)].c_str()).Skew / 2;
    // One speech flag per frame, 0 or 1, read back from the transcript; it is indexed for all F
    // frames.
    std::vector<int> found = vadtest::TranscriptSpeechFrames(trs, F);
    // truth counts the frames where the script says the channel speaks, flagged the frames the
    // transcript marks, and hit the frames that are both.
    int hit = 0, truth = 0, flagged = 0;
    for (long f = 0; f < F; ++f) {
      const int t = olderfix::speaksAt(o.Meet.Script, c, f, skew) ? 1 : 0;
      truth += t;
      flagged += found[size_t(f)];
      hit += t & found[size_t(f)];
    }
    // Both counts must be positive, which also keeps the two ratios below from dividing by zero.
    ASSERT_GT(truth, 0);
    ASSERT_GT(flagged, 0);
    // More than 80% of scripted speech is found, and more than 80% of flagged frames are scripted
    // speech.
    EXPECT_GT(double(hit) / truth, 0.8) << hit << " of " << truth;
    EXPECT_GT(double(hit) / flagged, 0.8) << hit << " of " << flagged;
  }
}

TEST(VadScanCCli, ManualMinmaxWithoutNormalisationChangesOnlyTheReport) {
  // With Tools.NormSpecialFeatChan No the statistics normalise nothing, so the
  // neutral statistics of Tools.UseManualMinmax give the same transcripts.
  vadtest::TempDir dir;
  olderfix::sOlderMeeting o = olderfix::writeMeeting(dir, true, 12.0);
  // First run with the default settings; its output name is kept for the comparison below.
  ASSERT_EQ(run(o.args()).status, 0);
  const std::string out = o.Out;
  o.Out = dir.file("manual");
  // Only the settings file changes, and the second run writes under a new name next to the first.
  vadtest::writeFile(o.Cfg, olderfix::cfgText(true, {{"Tools.UseManualMinmax", "Yes"}}));
  vadtest::RunResult r = run(o.args());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Use manual minima and maxima of special features ...\n"), std::string::npos);
  EXPECT_EQ(r.err.find("Determine minima and maxima"), std::string::npos);
  // The global transcript and both channel transcripts must be identical bytes to those of the
  // first run.
  for (const char* suffix : {"", ".0.trs", ".1.trs"}) EXPECT_EQ(vadtest::readFile(o.Out + suffix), vadtest::readFile(out + suffix)) << suffix;
  EXPECT_NE(vadtest::readFile(o.Out + ".log"), vadtest::readFile(out + ".log"));
  // The manual report starts with the statistics of channel 0, and its minimum energy is 0.
  EXPECT_EQ(vadtest::readFile(o.Out + ".log").find("channel 0: Min energy: 0.000000\n"), 0u);
}

TEST(VadScanCCli, DumpsInTheOlderOrderWithFlagsNumberedFromU) {
  vadtest::TempDir dir;
  // Tools.Ctrl.Output Yes makes the run print the intermediate dumps on standard error.
  olderfix::sOlderMeeting o = olderfix::writeMeeting(dir, true, 8.0, {{"Tools.Ctrl.Output", "Yes"}});
  vadtest::RunResult r = run(o.args());
  ASSERT_EQ(r.status, 0) << r.err;
  const char* titles[] = {"Correlations\n",
                          "ENERGIES before smoothing\n",
                          "ENERGIES after smoothing\n",
                          "SPEECHFLAGS before energy thresholding\n",
                          "SPEECHFLAGS after energy thresholding\n",
                          "Active CHANNEL before smoothing\n",
                          "Active OVERLAPFLAG before smoothing\n",
                          "Smoothing MaxChanInfo... \n\n",
                          "Active CHANNEL after smoothing\n",
                          "Active OVERLAPFLAG after smoothing\n",
                          "OVERLAPFLAG after revision (modloudthres for max)\n"};
  std::vector<size_t> at;
  for (const char* t : titles) {
    // Each title is searched from the previous title's position, so the dumps must appear in this
    // order.
    at.push_back(r.err.find(t, at.empty() ? 0 : at.back()));
    ASSERT_NE(at.back(), std::string::npos) << t;
  }
  // Flag dump rows: three columns of "f: flag" with 2001 numbers (S is 12), then nract.
  const std::string flags = r.err.substr(at[3], at[4] - at[3]);
  // A row repeats one frame number three times (the back-reference \1), each with a flag, and ends
  // with an nract digit from 0 to 3.
  const std::regex row("([0-9]+): ([0-9]+)\t\\1: ([0-9]+)\t\\1: ([0-9]+)\tnract: ([0-3])\n");
  int rows = 0;
  bool speech = false;
  // Only the text between the two speech-flag dumps is scanned, so the rows counted belong to the
  // first of those dumps.
  for (std::sregex_iterator it(flags.begin(), flags.end(), row), end; it != end; ++it, ++rows) {
    // Every flag is at most 12, and at least one row has a flag equal to 12.
    for (int k = 2; k <= 4; ++k) {
      EXPECT_LE(std::stoi((*it)[k]), 12);
      speech = speech || std::stoi((*it)[k]) == 12;
    }
  }
  // The dump holds exactly one row per frame of the meeting.
  EXPECT_EQ(rows, int(o.Meet.NrFrames));
  EXPECT_TRUE(speech);
}

}  // namespace

namespace {

// The older builds share vadscan's check of the run's files, with their own numbers.
TEST(VadScanCCli, OutputsNamedAsInputsAndFullDisks) {
  {
    vadtest::TempDir dir;
    olderfix::sOlderMeeting o = olderfix::writeMeeting(dir, true, 2.0);
    // An output name equal to an input (the mix signal, then the second detector file) must be
    // refused with error 2436.
    for (const std::string& in : {o.Meet.MixFile, o.VocChan2}) {
      SCOPED_TRACE(in);
      const std::string bytes = vadtest::readFile(in);
      o.Out = in;
      vadtest::RunResult r = run(o.args());
      EXPECT_EQ(r.status, 255);
      EXPECT_NE(r.err.find("ERROR " + kMod + " 2436, two files would be one: '" + in + "' and '" + in + "'\n"),
                std::string::npos)
          << r.err;
      // The input named as the output keeps its bytes, so the refusal came before any write.
      EXPECT_EQ(vadtest::readFile(in), bytes);
    }
  }
  {
    vadtest::TempDir dir;
    olderfix::sOlderMeeting o = olderfix::writeMeeting(dir, true, 2.0);
    // The report path is linked to /dev/full, where every write fails with "No space left on
    // device"; the assertion stops the test if the link can't be made.
    ASSERT_EQ(0, ::symlink("/dev/full", (o.Out + ".log").c_str()));
    vadtest::RunResult r = run(o.args());
    EXPECT_EQ(r.status, 255);
    // The failed write exits with 255 and names the report path with the system's error text.
    EXPECT_NE(r.err.find("ERROR " + kMod + " 2446, can't write result file; " + o.Out +
                         ".log: No space left on device\n"),
              std::string::npos)
        << r.err;
  }
}

}  // namespace
