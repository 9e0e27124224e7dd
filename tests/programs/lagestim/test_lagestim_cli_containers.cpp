// End to end: lagestim reads SPHERE files only; a signal in another container,
// one that cannot be opened and one too short for a window (whose bytes cannot
// hold its samples, or whose samples do not fill the window buffer) are each
// refused with a line naming the file, and no histogram.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audiofiles.h"
#include "testsupport.h"

namespace {

const std::string kNoNist = "'CSigInputFileNIST::readHeader: can'tfind 'NIST' keyword in first line\n";
const std::string kRefused = "ERROR lagestim      63, can't open signal file: ";
// The line for a file too short for a window of 400 samples in steps of 160.
std::string tooShort(const std::string& name, long samples) {
  return "ERROR lagestim      62, signal file too short for the window: " + name + " holds at most " +
         std::to_string(samples) + " samples, winlen 400, windowshift 160\n";
}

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
  // 4 bytes, and 798 bytes (more bytes than the window has samples, fewer samples)
  vadtest::writeFile(dir.file("tiny.sph"), "NIST");
  vadtest::writeFile(dir.file("b798.sph"), std::string(798, 'x'));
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
      // A file that cannot hold one window is named before anything is read.
      {"a.sph", "tiny.sph", tooShort("tiny.sph", 2)},
      {"tiny.sph", "a.sph", tooShort("tiny.sph", 2)},
      {"b798.sph", "a.sph", tooShort("b798.sph", 399)},
      {"b798.sph", "tiny.sph", tooShort("tiny.sph", 2)},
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
