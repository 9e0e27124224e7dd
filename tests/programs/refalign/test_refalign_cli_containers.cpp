// End to end: refalign reads SPHERE files only; a channel or table microphone
// in another container is refused with a line naming it, and no correlation
// file is left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audiofiles.h"
#include "controlled_run.h"
#include "testsupport.h"

namespace {

TEST(RefAlignCliContainers, ASignalInAnotherContainerIsNamedAndNothingIsWritten) {
  vadtest::TempDir dir;
  const std::vector<int16_t> sig = vadtest::makeTestSignal(8000, 2);
  vadtest::writeAudioFile(dir.file("c.F.sph"), vadtest::AudioFormat::NIST, sig);
  vadtest::writeAudioFile(dir.file("p.F.au"), vadtest::AudioFormat::Sun, sig);
  vadtest::writeAudioFile(dir.file("p.F.ils"), vadtest::AudioFormat::ILS, sig, 16000, vadtest::ByteOrder::Little);
  vadtest::writeAudioFile(dir.file("x.F.au"), vadtest::AudioFormat::Sun, sig);
  const std::string heads = "chan: 0, Id: F, skew: 0\nchan: 1, Id: F, skew: 0\n";
  const std::string noNist = "'CSigInputFileNIST::readHeader: can'tfind 'NIST' keyword in first line\n";
  struct Case {
    std::string chan, pzm, refused;
  } cases[] = {
      {"c.F.sph", "p.F.au", "p.F.au"},
      {"c.F.sph", "p.F.ils", "p.F.ils"},
      {"x.F.au", "c.F.sph", "x.F.au"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chan + " " + c.pzm);
    const vadtest::RunResult r =
        vadtest::runProgram(vadtest::binPath("refalign"), {c.chan, "400", "160", "40", "0.5", c.pzm, "1"}, dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, heads + noNist + "ERROR refalign      61, can't open signal file: " + c.refused + "\n" +
                         vadtest::kNotWritten);
    EXPECT_FALSE(vadtest::fileExists(dir.file("c.correl")));
    EXPECT_FALSE(vadtest::fileExists(dir.file("x.correl")));
  }
}

}  // namespace
