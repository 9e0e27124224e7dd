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
  const std::string heads = "chan: 0, Id: F, skew: 0\nchan: 1, Id: F, skew: 0\n";
  const std::string noNist = "'CSigInputFileNIST::readHeader: can'tfind 'NIST' keyword in first line\n";
  struct Case {
    std::string chan, pzm, refused;
  };
  // A table microphone in every container but SPHERE, then a channel in the first of them.
  std::vector<Case> cases;
  for (const vadtest::AudioContainer& c : vadtest::audioContainers()) {
    if (c.Format == vadtest::AudioFormat::NIST) continue;
    const std::string pzm = std::string("p.F") + c.Ending;
    vadtest::writeAudioFile(dir.file(pzm), c.Format, sig, 16000, c.Order);
    cases.push_back({"c.F.sph", pzm, pzm});
  }
  ASSERT_EQ(cases.size(), 2u);
  const vadtest::AudioContainer& first = vadtest::audioContainers()[1];
  const std::string chan = std::string("x.F") + first.Ending;
  vadtest::writeAudioFile(dir.file(chan), first.Format, sig, 16000, first.Order);
  cases.push_back({chan, "c.F.sph", chan});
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
