// End to end: lagestim reads SPHERE files only; a signal in another container,
// one that cannot be opened and one too short for a window are each refused
// with a line naming the file, and no histogram.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audiofiles.h"
#include "testsupport.h"

namespace {

const std::string kNoNist = "'CSigInputFileNIST::readHeader: can'tfind 'NIST' keyword in first line\n";
const std::string kRefused = "ERROR lagestim      63, can't open signal file: ";

TEST(LagEstimCliContainers, EveryRefusedSignalIsNamed) {
  vadtest::TempDir dir;
  const std::vector<int16_t> sig = vadtest::makeTestSignal(8000, 3);
  std::vector<std::string> other;  // the signal in every container but SPHERE
  for (const vadtest::AudioContainer& c : vadtest::audioContainers()) {
    const std::string name = std::string("a") + c.Ending;
    vadtest::writeAudioFile(dir.file(name), c.Format, sig, 16000, c.Order);
    if (c.Format != vadtest::AudioFormat::NIST) other.push_back(name);
  }
  ASSERT_EQ(other.size(), 2u);
  // 639 samples: one short of the ring of 4 blocks of 160 (400-sample windows).
  vadtest::writeAudioFile(dir.file("short.sph"), vadtest::AudioFormat::NIST,
                          std::vector<int16_t>(sig.begin(), sig.begin() + 639));
  struct Case {
    std::string first, second, err;
  } cases[] = {
      {"a.sph", other[0], kNoNist + kRefused + other[0] + "\n"},
      {other[1], "a.sph", kNoNist + kRefused + other[1] + "\n"},
      // Both are tried, so both are named.
      {other[0], other[1], kNoNist + kRefused + other[0] + "\n" + kNoNist + kRefused + other[1] + "\n"},
      {"a.sph", "none.sph", "'CSigInputFileNIST' startRead: can't open file none.sph\n" + kRefused + "none.sph\n"},
      // An open file without a whole first window: the window buffer names it.
      {"short.sph", "a.sph", "ERROR framer       160, 'CFramerBuffer' can't get first signal-window from: short.sph\n"},
  };
  const std::string bin = vadtest::binPath("lagestim");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " " + c.second);
    const vadtest::RunResult r = vadtest::runProgram(bin, {c.first, c.second, "400", "160", "20"}, dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  const vadtest::RunResult same = vadtest::runProgram(bin, {"a.sph", "a.sph", "400", "160", "20"}, dir.path());
  EXPECT_EQ(same.status, 1) << same.err;
  EXPECT_EQ(same.err, "");
}

}  // namespace
