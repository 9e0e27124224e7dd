// The files of a run: outputs named as inputs or as each other are refused
// before anything is written; results that cannot be written fail the run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "controlled_run.h"
#include "testsupport.h"
#include "vadscan_fixture.h"

namespace {

// The program's tag in its ERROR lines; the expected messages below are built as "ERROR " + kMod +
// " " + number.
const std::string kMod = "vadscan-multiwav-mix-norm-pzm-correl-pfile";

// Every file the run reads, with its bytes.
std::map<std::string, std::string> inputBytes(const vadfix::Meeting& m) {
  // Each channel adds its signal and its .apost posterior file, while the table microphones are
  // added without posterior files.
  std::vector<std::string> names = {m.Cfg, m.Voc1, m.Voc2, m.VocMix, m.Mix, m.Mix + ".apost"};
  for (const std::string& c : m.Chans) {
    names.push_back(c);
    names.push_back(c + ".apost");
  }
  names.insert(names.end(), m.PZMs.begin(), m.PZMs.end());
  std::map<std::string, std::string> bytes;
  for (const std::string& n : names) bytes[n] = vadtest::readFile(n);
  return bytes;
}

TEST(VadScanCliFiles, OutputsNamedAsInputsAreRefusedBeforeAnyWrite) {
  struct Case {
    const char* what;
    // Sets the output name (and any link) and returns the two names of the line.
    std::function<std::pair<std::string, std::string>(vadfix::Meeting&, const vadtest::TempDir&)> name;
  };
  // Each case renames m.Out or plants a symlink and returns the two names the refusal line must
  // print: first the output as the program is given it, then the input it would overwrite. In the
  // "." and ".." cases the first name is not the same string as the second, so the refusal has to
  // come from both naming one file.
  const std::vector<Case> cases = {
      {"the mix", [](vadfix::Meeting& m, const vadtest::TempDir&) { return std::make_pair(m.Out = m.Mix, m.Mix); }},
      {"the parameter file",
       [](vadfix::Meeting& m, const vadtest::TempDir&) { return std::make_pair(m.Out = m.Cfg, m.Cfg); }},
      {"a detector file through \"..\"",
       [](vadfix::Meeting& m, const vadtest::TempDir& d) {
         ::mkdir(d.file("sub").c_str(), 0755);
         return std::make_pair(m.Out = d.file("sub/../vocsel2.cfg"), m.Voc2);
       }},
      {"a channel through \".\"",
       [](vadfix::Meeting& m, const vadtest::TempDir& d) {
         return std::make_pair(m.Out = d.file("./spk2.sph"), m.Chans[1]);
       }},
      {"a table microphone", [](vadfix::Meeting& m,
                                const vadtest::TempDir&) { return std::make_pair(m.Out = m.PZMs[0], m.PZMs[0]); }},
      {"a posterior file",
       [](vadfix::Meeting& m, const vadtest::TempDir&) {
         return std::make_pair(m.Out = m.Chans[0] + ".apost", m.Chans[0] + ".apost");
       }},
      {"a report linked to the mix",
       [](vadfix::Meeting& m, const vadtest::TempDir&) {
         ::symlink(m.Mix.c_str(), (m.Out + ".log").c_str());
         return std::make_pair(m.Out + ".log", m.Mix);
       }},
      {"an intermediate transcript linked to the mix posteriors",
       [](vadfix::Meeting& m, const vadtest::TempDir&) {
         ::symlink((m.Mix + ".apost").c_str(), (m.Out + "-AfterPZMCorrel.trs").c_str());
         return std::make_pair(m.Out + "-AfterPZMCorrel.trs", m.Mix + ".apost");
       }},
      {"two outputs, one file",
       [](vadfix::Meeting& m, const vadtest::TempDir&) {
         ::symlink(m.Out.c_str(), (m.Out + ".1.trs").c_str());  // dangling until the run writes m.Out
         // The link points at the global transcript, so writing the channel 1 transcript would go
         // through it into m.Out.
         return std::make_pair(m.Out, m.Out + ".1.trs");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vadtest::TempDir dir;
    vadfix::Meeting m = vadfix::writeMeeting(dir, vadfix::MeetingPlan());
    const std::pair<std::string, std::string> pair = c.name(m, dir);
    // The inputs are read after the case has set up, so the bytes include anything the case
    // changed, and are compared again after the run.
    const std::map<std::string, std::string> before = inputBytes(m);
    const vadtest::RunResult r = vadtest::runProgram(vadtest::binPath("vadscan"), m.args());
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("ERROR " + kMod + " 3732, two files would be one: '" + pair.first + "' and '" +
                         pair.second + "'\n"),
              std::string::npos)
        << r.err;
    // No "Determine" line means the refusal came before any processing pass started.
    EXPECT_EQ(r.err.find("Determine"), std::string::npos) << "no pass may run";
    for (const auto& in : before) EXPECT_EQ(vadtest::readFile(in.first), in.second) << in.first;
    EXPECT_FALSE(vadtest::fileExists(m.Out + ".0.trs"));
  }
}

TEST(VadScanCliFiles, ResultsOnAFullDiskFailTheRun) {
  struct Case {
    const char* link;  // the output that goes to /dev/full
  } cases[] = {{""}, {".0.trs"}, {".log"}, {"-BeforeMLThres.trs"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    vadtest::TempDir dir;
    vadfix::MeetingPlan plan;
    plan.Tools = {{"Tools.Result.OutputMode", "XML_MULT"}};
    vadfix::Meeting m = vadfix::writeMeeting(dir, plan);
    const std::string full = m.Out + c.link;
    // Opening /dev/full succeeds, but every write to it fails with ENOSPC, so the message ends in
    // "No space left on device" and names the link path.
    ASSERT_EQ(0, ::symlink("/dev/full", full.c_str()));
    const vadtest::RunResult r = vadtest::runProgram(vadtest::binPath("vadscan"), m.args());
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("ERROR " + kMod + " 3748, can't write result file; " + full +
                         ": No space left on device\n"),
              std::string::npos)
        << r.err;
  }
}

TEST(VadScanCliFiles, DirectoriesAsInputsAreRefused) {
  {
    vadtest::TempDir dir;
    vadfix::Meeting m = vadfix::writeMeeting(dir, vadfix::MeetingPlan());
    // The parameter file is the temp directory itself; the whole standard error must be that one
    // line.
    m.Cfg = dir.path();
    const vadtest::RunResult r = vadtest::runProgram(vadtest::binPath("vadscan"), m.args());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR " + kMod + " 3492, can't open ohrwerk-cfg-file: " + dir.path() + "\n");
  }
  {
    vadtest::TempDir dir;
    vadfix::Meeting m = vadfix::writeMeeting(dir, vadfix::MeetingPlan());
    // A directory stands where channel 1's signal file should be; the signal reader reports it as
    // unopenable, and starting the front-end for all channels fails.
    ASSERT_EQ(0, ::mkdir(dir.file("chan1.sph").c_str(), 0755));
    m.Chans[1] = dir.file("chan1.sph");
    const vadtest::RunResult r = vadtest::runProgram(vadtest::binPath("vadscan"), m.args());
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("Can't open 1-th  sigfile '" + m.Chans[1] +
                         "'\nERROR: Could not start acoustic preprocessing of all channels!\n"),
              std::string::npos)
        << r.err;
    // Since the front-end never started, no global transcript may exist.
    EXPECT_FALSE(vadtest::fileExists(m.Out));
  }
}

}  // namespace

// A run started with a standard stream closed writes the same results as one
// with all three open: no line for standard error or output lands in a result.
TEST(VadScanCliFiles, ClosedStandardStreamsGiveTheSameResults) {
  const struct {
    const char* how;
    // Bit 1 << fd per closed stream: "2>&-" closes fd 2, giving 4; ">&-" closes fd 1, giving 2;
    // closing all three gives 1 + 2 + 4 = 7.
    unsigned closed;  // bits 1 << fd
  } cases[] = {{"2>&-", 4}, {">&-", 2}, {"<&- >&- 2>&-", 7}};
  vadtest::TempDir dir;
  vadfix::Meeting m = vadfix::writeMeeting(dir, vadfix::MeetingPlan());
  const vadtest::RunResult open = vadtest::runProgram(vadtest::binPath("vadscan"), m.args());
  ASSERT_EQ(open.status, 0) << open.err;
  // This image of the whole folder, inputs included, is taken after the run with every stream open
  // and is the reference for every case.
  const auto want = vadtest::folderImage(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    for (const auto& e : want) {
      // rfind(..., 0) tests for the prefix "out", so only the run's outputs are deleted and the
      // inputs stay for the next run.
      if (e.first.rfind("out", 0) != 0) continue;
      ASSERT_EQ(0, ::unlink(dir.file(e.first).c_str())) << e.first;
    }
    const vadtest::RunResult r = vadtest::runProgramClosing(vadtest::binPath("vadscan"), m.args(), c.closed);
    EXPECT_EQ(r.status, 0) << r.err;
    // An empty list means every entry in the folder has the bytes and presence it had after the
    // run with all streams open.
    EXPECT_EQ(vadtest::changedEntries(want, dir.path()), std::vector<std::string>());
  }
}
