// End to end: lagestim refuses a file whose header sox wrote for another sample
// format, and reads a little-endian 16-bit copy as the original.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../ohrwerk/sox_headers.h"
#include "audiofiles.h"
#include "testsupport.h"

namespace {

TEST(LagEstimCliFormats, OtherSampleFormatsAreRefusedAndByteOrderIsRead) {
  vadtest::TempDir dir;
  const std::vector<int16_t> sig = vadtest::makeTestSignal(8000, 4);
  const std::string a = dir.file("a.sph"), b = dir.file("b.sph");
  vadtest::writeAudioFile(a, vadtest::AudioFormat::NIST, sig);
  const std::string big = vadtest::sampleBytes(sig, vadtest::ByteOrder::Big);
  const std::string bin = vadtest::binPath("lagestim");
  const vadtest::RunResult same = vadtest::runProgram(bin, {a, a, "400", "160", "20"});
  ASSERT_EQ(same.status, 1) << same.err;

  struct Case {
    const soxhdr::SSphere* hdr;
    std::string line;  // the file name follows
  } cases[] = {
      {&soxhdr::kSphereStereo,
       "ERROR siginput     373, 'CSigInputFileNIST' startRead: channel_count 2, wanted 1, in: "},
      {&soxhdr::kSphere24, "ERROR siginput     372, 'CSigInputFileNIST' startRead: sample_n_bytes 3, wanted 2, in: "},
      {&soxhdr::kSphere8, "ERROR siginput     372, 'CSigInputFileNIST' startRead: sample_n_bytes 1, wanted 2, in: "},
      {&soxhdr::kSphereULaw,
       "ERROR siginput     371, 'CSigInputFileNIST' startRead: sample_coding ulaw, wanted pcm, in: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hdr->Name);
    vadtest::writeFile(b, soxhdr::sphereHeader(*c.hdr) + big);
    const vadtest::RunResult r = vadtest::runProgram(bin, {a, b, "400", "160", "20"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, c.line + b + "\n");
    EXPECT_EQ(r.out, "");
  }
  vadtest::writeFile(b, soxhdr::sphereHeader(soxhdr::kSphereLE, long(sig.size())) +
                            vadtest::sampleBytes(sig, vadtest::ByteOrder::Little));
  const vadtest::RunResult le = vadtest::runProgram(bin, {a, b, "400", "160", "20"});
  EXPECT_EQ(le.status, same.status);
  EXPECT_EQ(le.err, same.err);
  EXPECT_EQ(le.out, same.out);
}

}  // namespace
