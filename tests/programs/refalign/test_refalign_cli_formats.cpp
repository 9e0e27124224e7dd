// End to end: refalign refuses a channel or table microphone whose header sox
// wrote for another sample format, as a signal that cannot be opened, and
// leaves no correlation file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audiofiles.h"
#include "sox_headers.h"
#include "controlled_run.h"
#include "testsupport.h"

namespace {

TEST(RefAlignCliFormats, OtherSampleFormatsAreRefusedLikeAnUnopenedSignal) {
  vadtest::TempDir dir;
  vadtest::writeAudioFile(dir.file("c.F.sph"), vadtest::AudioFormat::NIST, vadtest::makeTestSignal(8000, 2));
  const std::string body = vadtest::sampleBytes(vadtest::makeTestSignal(8000, 3), vadtest::ByteOrder::Big);
  const std::string bin = vadtest::binPath("refalign");
  const std::string heads = "chan: 0, Id: F, skew: 0\nchan: 1, Id: F, skew: 0\n";
  struct Case {
    const soxhdr::SSphere* hdr;
    bool asChannel;    // the refused file is the channel, else the table microphone
    std::string line;  // the file name follows
  } cases[] = {
      {&soxhdr::kSphereStereo, false,
       "ERROR siginput     373, 'CSigInputFileNIST' startRead: channel_count 2, wanted 1, in: "},
      {&soxhdr::kSphere8, false,
       "ERROR siginput     372, 'CSigInputFileNIST' startRead: sample_n_bytes 1, wanted 2, in: "},
      {&soxhdr::kSphereULaw, true,
       "ERROR siginput     371, 'CSigInputFileNIST' startRead: sample_coding ulaw, wanted pcm, in: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hdr->Name);
    vadtest::writeFile(dir.file("x.F.sph"), soxhdr::sphereHeader(*c.hdr) + body);
    const std::vector<std::string> args =
        c.asChannel ? std::vector<std::string>{"x.F.sph", "400", "160", "40", "0.5", "c.F.sph", "1"}
                    : std::vector<std::string>{"c.F.sph", "400", "160", "40", "0.5", "x.F.sph", "1"};
    const vadtest::RunResult r = vadtest::runProgram(bin, args, dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, heads + c.line + "x.F.sph\nERROR refalign      61, can't open signal file: x.F.sph\n" +
                         vadtest::kNotWritten);
    EXPECT_FALSE(vadtest::fileExists(dir.file("c.correl")));
    EXPECT_FALSE(vadtest::fileExists(dir.file("x.correl")));
  }
}

}  // namespace
