// meetgen's command line, run as built: what each argument form does to the
// exit status, the two streams and the folder it writes.
#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport.h"

namespace {

const std::string kUsage =
    "USAGE: meetgen <outdir> [seconds=620] [channels=3] [pzm=1] [seed=1] [correlation=yes|no]\n"
    "       [crosstalkseat=yes|no]\n";
const std::string kRange = "meetgen: need 1..16 channels, 1..6 table microphones and a positive length\n";

// Names in dir, sorted.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

vadtest::RunResult RunMeetgen(const vadtest::TempDir& cwd, const std::vector<std::string>& args) {
  return vadtest::runProgram(vadtest::binPath("meetgen"), args, cwd.path());
}

// Arguments that write nothing: help, options, bad keys and values, counts out of range.
TEST(MeetgenCli, RefusedAndHelpArgumentsWriteNothing) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{}, 2, "", kUsage},
      {{"--help"}, 0, kUsage, ""},
      {{"-h"}, 0, kUsage, ""},
      {{"m", "seconds=5", "--help"}, 0, kUsage, ""},
      {{"m", "-h", "-x"}, 0, kUsage, ""},  // help wins over a refused option
      {{"-x"}, 2, "", "meetgen: unknown option '-x'\n" + kUsage},
      {{"--seconds=5"}, 2, "", "meetgen: unknown option '--seconds=5'\n" + kUsage},
      {{"m", "-v"}, 2, "", "meetgen: unknown option '-v'\n" + kUsage},
      {{"-"}, 2, "", "meetgen: unknown option '-'\n" + kUsage},
      {{"m", "bogus=1"}, 2, "", "meetgen: bad argument 'bogus=1'\n" + kUsage},
      {{"m", "seconds"}, 2, "", "meetgen: bad argument 'seconds'\n" + kUsage},
      {{"m", "seconds="}, 2, "", "meetgen: bad argument 'seconds='\n" + kUsage},
      {{"m", "seconds=12s"}, 2, "", "meetgen: bad argument 'seconds=12s'\n" + kUsage},
      {{"m", "channels=two"}, 2, "", "meetgen: bad argument 'channels=two'\n" + kUsage},
      {{"m", "pzm=1.5"}, 2, "", "meetgen: bad argument 'pzm=1.5'\n" + kUsage},
      {{"m", "seed=x"}, 2, "", "meetgen: bad argument 'seed=x'\n" + kUsage},
      {{"m", "correlation=maybe"}, 2, "", "meetgen: bad argument 'correlation=maybe'\n" + kUsage},
      {{"m", "crosstalkseat=1"}, 2, "", "meetgen: bad argument 'crosstalkseat=1'\n" + kUsage},
      {{"m", "seconds=0"}, 2, "", kRange},
      {{"m", "seconds=-5"}, 2, "", kRange},
      {{"m", "seconds=nan"}, 2, "", kRange},
      {{"m", "seconds=inf"}, 2, "", kRange},
      {{"m", "channels=0"}, 2, "", kRange},
      {{"m", "channels=17"}, 2, "", kRange},
      {{"m", "pzm=0"}, 2, "", kRange},
      {{"m", "pzm=7"}, 2, "", kRange},
  };
  for (const auto& c : cases) {
    vadtest::TempDir cwd;
    std::string shown;
    for (const std::string& a : c.args) shown += " " + a;
    vadtest::RunResult r = RunMeetgen(cwd, c.args);
    EXPECT_EQ(r.status, c.status) << shown;
    EXPECT_EQ(r.out, c.out) << shown;
    EXPECT_EQ(r.err, c.err) << shown;
    EXPECT_TRUE(Entries(cwd.path()).empty()) << shown;
  }
}

// The sample count of a NIST header ("sample_count -i <n>"), -1 when missing.
long SampleCount(const std::string& file) {
  const std::string head = vadtest::readFile(file).substr(0, 1024);
  size_t at = head.find("sample_count -i ");
  return at == std::string::npos ? -1 : std::stol(head.substr(at + 16));
}

// Every key takes effect: the files of the counts asked for, the length in
// samples, the seat and the correlation stages as asked.
TEST(MeetgenCli, EveryKeyShapesTheMeeting) {
  vadtest::TempDir cwd;
  vadtest::RunResult r =
      RunMeetgen(cwd, {"m", "seconds=30", "channels=2", "pzm=2", "seed=3", "correlation=no", "crosstalkseat=no"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // 30 s = 480,000 samples = 1500 reads of 320 samples, 2 x 1500 - 2 frames.
  EXPECT_EQ(r.err.rfind("meetgen: 2 channels, 2 table microphones, 30 s (2998 frames), ", 0), 0u) << r.err;
  const std::vector<std::string> want = {"chan0.lab",    "chan0.sph",       "chan0.sph.apost",  "chan1.lab",
                                         "chan1.sph",    "chan1.sph.apost", "mix.sph",          "mix.sph.apost",
                                         "ohrwerk.cfg",  "pzmA.sph",        "pzmB.sph",         "script.txt",
                                         "vadscan.args", "vocsel-chan.cfg", "vocsel-chan2.cfg", "vocsel-mix.cfg"};
  std::vector<std::string> got = Entries(cwd.file("m"));
  std::sort(got.begin(), got.end());
  std::vector<std::string> sorted = want;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(got, sorted);
  // Channel id c starts (15 - c) x 64 samples late; the mix has no skew, pzmA (id 10) 5 x 64.
  EXPECT_EQ(SampleCount(cwd.file("m/chan0.sph")), 480000 + 15 * 64);
  EXPECT_EQ(SampleCount(cwd.file("m/chan1.sph")), 480000 + 14 * 64);
  EXPECT_EQ(SampleCount(cwd.file("m/mix.sph")), 480000);
  EXPECT_EQ(SampleCount(cwd.file("m/pzmA.sph")), 480000 + 5 * 64);
  // crosstalkseat=no: both channels have a speaker of their own.
  const std::string script = vadtest::readFile(cwd.file("m/script.txt"));
  EXPECT_NE(script.find("\n0 "), std::string::npos);
  EXPECT_NE(script.find("\n1 "), std::string::npos);
  // correlation=no: the thresholds that switch both correlation stages off.
  const std::string cfg = vadtest::readFile(cwd.file("m/ohrwerk.cfg"));
  EXPECT_NE(cfg.find("Tools.CorrelationThres = 1.0\n"), std::string::npos);
  EXPECT_NE(cfg.find("Tools.CorrelationToPZMMin = 0.0\n"), std::string::npos);

  // The seed alone changes the script; the defaults give the seat.
  vadtest::TempDir other;
  ASSERT_EQ(
      RunMeetgen(other, {"m", "seconds=30", "channels=2", "pzm=2", "seed=4", "correlation=no", "crosstalkseat=no"})
          .status,
      0);
  EXPECT_NE(vadtest::readFile(other.file("m/script.txt")), script);
  vadtest::TempDir seat;
  ASSERT_EQ(RunMeetgen(seat, {"m", "seconds=12"}).status, 0);
  const std::string seatScript = vadtest::readFile(seat.file("m/script.txt"));
  EXPECT_EQ(seatScript.find("\n2 "), std::string::npos) << "channel 2 is the seat without a speaker";
  EXPECT_NE(vadtest::readFile(seat.file("m/ohrwerk.cfg")).find("Tools.CorrelationThres = 0.5\n"), std::string::npos);
  EXPECT_EQ(Entries(seat.file("m")).size(), want.size() + 3 - 1);  // chan2: .sph, .apost, .lab; one PZM
}

}  // namespace
