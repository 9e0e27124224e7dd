// End-to-end: settings that size a buffer, a table or a loop are refused before
// any pass, with the ERROR line naming the key, its value and what it may be.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "testsupport.h"
#include "vadscan_fixture.h"

namespace {

const std::string kMod = "vadscan-multiwav-mix-norm-pzm-correl-pfile";

using vadtest::endsWith;

long fileBytes(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

}  // namespace

TEST(VadScanCliSettings, HostileSizesAreRefusedBeforeAnyPass) {
  // The correlation window cannot be longer than the smallest signal file the
  // window buffers read has bytes (a file holds no more samples than bytes).
  vadtest::TempDir probe;
  vadfix::Meeting pm = vadfix::writeMeeting(probe, vadfix::MeetingPlan());
  long smallest = -1;
  for (const std::vector<std::string>* v : {&pm.Chans, &pm.PZMs})
    for (const std::string& n : *v)
      if (smallest < 0 || fileBytes(n) < smallest) smallest = fileBytes(n);
  ASSERT_GT(smallest, 768);
  const std::string win = std::to_string(smallest);

  struct Case {
    const char* key;
    std::string value;
    std::string allowed;  // as the line shows it
  } cases[] = {
      // a negative window taken as a size would ask for about 17 GB per buffer
      {"Tools.CorrelationWinLen", "-1", "1 .. " + win},
      {"Tools.CorrelationWinLen", "0", "1 .. " + win},
      {"Tools.CorrelationWinLen", std::to_string(smallest + 1), "1 .. " + win},
      {"Tools.CorrelationWinLen", "2147483647", "1 .. " + win},
      // half windows beyond the 1,080,001 frames of the longest recording
      {"Tools.CorrelationSmoothLen", "1080002", "1 .. 1080001"},
      {"Tools.CorrelationSmoothLen", "2147483647", "1 .. 1080001"},
      {"Tools.Result.SmoothEnergyDelta", "-1", "0 .. 1080001"},
      // 2d + 1 overflowed and the smoothing never ended
      {"Tools.Result.SmoothEnergyDelta", "2147483647", "0 .. 1080001"},
      {"Tools.ModLoudThresMinLen", "-1", "0 .. 2147483647"},
      {"Tools.ModLoudThresSaturationLen", "-2147483648", "0 .. 2147483647"},
      {"Tools.NormSpecialFeatChanPerc", "101", "0 .. 100"},
      {"Tools.NormSpecialFeatChanPerc", "-0.5", "0 .. 100"},
      {"Tools.NormSpecialFeatChanPercIndiv.Chan2", "1e30", "0 .. 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    vadtest::TempDir dir;
    vadfix::MeetingPlan plan;
    plan.Tools = {{c.key, c.value}};
    vadfix::Meeting m = vadfix::writeMeeting(dir, plan);
    vadtest::RunResult r = vadtest::runProgram(vadtest::binPath("vadscan"), m.args());
    EXPECT_EQ(r.status, 255);
    std::string shown = c.value == "1e30" ? "1e+30" : c.value;
    std::string line = "ERROR " + kMod + " 3480, setting out of range: " + c.key + " = " + shown + " (allowed " +
                       c.allowed + ")\n";
    EXPECT_TRUE(endsWith(r.err, line)) << r.err;
    EXPECT_EQ(r.err.find("Initializing Ohrwerk"), std::string::npos);
    EXPECT_FALSE(vadtest::fileExists(m.Out));
    EXPECT_FALSE(vadtest::fileExists(m.Out + ".log"));
  }
}

TEST(VadScanCliSettings, LargestAcceptedValuesRun) {
  // The bounds themselves are accepted: the widest smoothings (not run here:
  // their cost grows with the width), lengths of 0 and the 100th percentile.
  vadtest::TempDir dir;
  vadfix::MeetingPlan plan;
  plan.Frames = 200;
  plan.Tools = {{"Tools.Result.SmoothEnergyDelta", "1080001"},
                {"Tools.CorrelationSmoothLen", "1080001"},
                {"Tools.NormSpecialFeatChanPerc", "100"}};
  vadfix::Meeting m = vadfix::writeMeeting(dir, plan);
  vadtest::RunResult r = vadtest::runProgram(vadtest::binPath("vadscan"), m.args());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(vadtest::fileExists(m.Out + ".log"));
}
