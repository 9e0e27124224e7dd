// The stand-in recorder as built: it refuses to run without samples to play
// (and the live programs that start it then fail at once), and its generated
// signal, asked for explicitly, is what it says it is.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "live_fixture.h"
#include "recpump.h"
#include "testsupport.h"

namespace {

const std::string kNoSource =
    "recpump: a stand-in for the outside recording program, it records nothing: give it samples with "
    "RECPUMP_SOURCE=<file>[:<file>...] (RECPUMP_DEVICE=FileILS|FileNIST|AudioFile|raw) "
    "or ask for its generated signal with RECPUMP_GENERATE=yes\n";
// note: the text ends in a blank, so two stand before the program name
const std::string kTimeout = "FATAL siginput     340, 'CSigInputRecpump' (parant) timeout waiting for:  recpump\n";

const char* const kVars[] = {"RECPUMP_SOURCE", "RECPUMP_GENERATE", "RECPUMP_DEVICE", "RECPUMP_SAMPLES"};

// While it lives: the build's bin directory first on the PATH, every RECPUMP_
// setting of kVars unset unless given; all put back afterwards.
class CRecpumpEnv {
 public:
  explicit CRecpumpEnv(const std::vector<std::pair<std::string, std::string>>& given = {}) {
    for (const char* v : kVars) save(v);
    save("PATH");
    for (const char* v : kVars) unsetenv(v);
    std::string bin = vadtest::binPath("recpump");
    bin = bin.substr(0, bin.rfind('/'));
    const char* path = std::getenv("PATH");
    setenv("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    for (const auto& g : given) setenv(g.first.c_str(), g.second.c_str(), 1);
  }
  ~CRecpumpEnv() {
    for (const auto& s : Saved) {
      if (s.second.first)
        setenv(s.first.c_str(), s.second.second.c_str(), 1);
      else
        unsetenv(s.first.c_str());
    }
  }
  CRecpumpEnv(const CRecpumpEnv&) = delete;
  CRecpumpEnv& operator=(const CRecpumpEnv&) = delete;

 private:
  void save(const char* name) {
    const char* v = std::getenv(name);
    Saved.push_back({name, {v != nullptr, v ? v : ""}});
  }
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> Saved;
};

// Runs the stand-in as "recpump 320 16000" under a shell, so that a stand-in
// that wrongly goes on to signal its parent signals the shell, not this test.
vadtest::RunResult RunRecpump(const vadtest::TempDir& dir) {
  return vadtest::runProgram("/bin/sh", {"-c", "\"$0\" 320 16000; exit $?", vadtest::binPath("recpump")}, dir.path());
}

// Without samples to play, or with settings that contradict each other, it
// ends with status 1 before it signals readiness, saying why.
TEST(RecpumpCli, RefusesToRunWithoutSamples) {
  const struct {
    std::vector<std::pair<std::string, std::string>> env;
    std::string err;
  } cases[] = {
      {{}, kNoSource},
      {{{"RECPUMP_SOURCE", ""}}, kNoSource},
      {{{"RECPUMP_SOURCE", "::"}}, kNoSource},  // no file named
      {{{"RECPUMP_GENERATE", "no"}}, kNoSource},
      {{{"RECPUMP_GENERATE", ""}}, kNoSource},
      {{{"RECPUMP_DEVICE", "raw"}}, kNoSource},  // how to read, but nothing to read
      {{{"RECPUMP_GENERATE", "1"}}, "recpump: RECPUMP_GENERATE must be yes or no, not '1'\n"},
      {{{"RECPUMP_GENERATE", "yes"}, {"RECPUMP_SOURCE", "a.raw"}},
       "recpump: RECPUMP_SOURCE and RECPUMP_GENERATE=yes given together: choose one\n"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& e : c.env) shown += " " + e.first + "=" + e.second;
    vadtest::TempDir dir;
    CRecpumpEnv env(c.env);
    vadtest::RunResult r = RunRecpump(dir);
    EXPECT_EQ(r.status, 1) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(r.err, c.err) << shown;
  }
  // The command line is checked first.
  vadtest::TempDir dir;
  CRecpumpEnv env;
  vadtest::RunResult r = vadtest::runProgram(vadtest::binPath("recpump"), {"320"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "usage: recpump <samples-per-request> <rate>\n");
}

// vadlive and vadlivefit with Ohrwerk.Device = recpump and the stand-in on
// the PATH without samples: the stand-in's line, then the live input's report
// of a recorder that never got ready, status 1; no result line, and the
// channel file is not written. The stand-in has ended before it was ready, so
// the program fails at once, well within 5 s, not after the 11 s wait.
TEST(RecpumpCli, LiveProgramsFailAtOnceWhenTheStandInHasNoSamples) {
  for (const char* program : {"vadlive", "vadlivefit"}) {
    vadtest::TempDir dir;
    const std::string cfg = livetest::ChannelCfg(livetest::sModel{}, "Yes", "Yes", "recpump");
    vadtest::writeFile(dir.file("chan.cfg"), cfg);
    vadtest::writeFile(dir.file("cat"), "live1 none.lab\nlive2 none.lab\n");
    CRecpumpEnv env;
    const auto start = std::chrono::steady_clock::now();
    vadtest::RunResult r =
        vadtest::runProgram(vadtest::binPath(program), {dir.file("chan.cfg"), dir.file("cat")}, dir.path());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << program;
    EXPECT_EQ(r.status, 1) << program;
    EXPECT_EQ(r.out, "") << program;
    EXPECT_EQ(r.err, kNoSource + kTimeout) << program;
    EXPECT_EQ(vadtest::readFile(dir.file("chan.cfg")), cfg) << program;
  }
}

// RECPUMP_GENERATE=yes: 48,000 samples (3 s at 16 kHz) of noise within +-20,
// with a tone of 1 kHz and amplitude 6000 added in the middle second, then
// the end: 150 whole requests of 320 samples.
TEST(RecpumpCli, GeneratedSignalWhenAskedFor) {
  CRecpumpEnv env(std::vector<std::pair<std::string, std::string>>{{"RECPUMP_GENERATE", "yes"}});
  const unsigned kRequest = 320;
  const double kPi = 3.14159265358979323846;
  CSigInputRecpump in(kRequest / 2);
  ASSERT_EQ(in.startRead("ignored"), 0);
  std::vector<short> buf(kRequest);
  long requests = 0, outside = 0, offTone = 0;
  while (in.sigReadBlock(buf.data()) == 0) {
    for (unsigned j = 0; j < kRequest; ++j) {
      const long i = requests * long(kRequest) + long(j);
      const bool tone = i >= 16000 && i < 32000;
      const double want = tone ? 6000.0 * std::sin(2.0 * kPi * 1000.0 * double(i) / 16000.0) : 0.0;
      if (std::fabs(double(buf[j]) - want) > 20.5) (tone ? offTone : outside)++;
    }
    ++requests;
    ASSERT_LE(requests, 1000) << "no end";
  }
  EXPECT_EQ(requests, 150);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(offTone, 0);
  EXPECT_EQ(in.testEnd(), 1);
}

}  // namespace
