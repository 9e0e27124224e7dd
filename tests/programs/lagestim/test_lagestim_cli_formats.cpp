// End to end: lagestim refuses a file whose header sox wrote for another sample
// format, and reads a little-endian 16-bit copy as the original.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audiofiles.h"
#include "sox_headers.h"
#include "testsupport.h"

namespace {

// The input a.sph is compared with itself on every run, so the output can only change through b.
TEST(LagEstimCliFormats, OtherSampleFormatsAreRefusedAndByteOrderIsRead) {
  vadtest::TempDir dir;
  const std::vector<int16_t> sig = vadtest::makeTestSignal(8000, 4);
  const std::string a = dir.file("a.sph"), b = dir.file("b.sph");
  vadtest::writeAudioFile(a, vadtest::AudioFormat::NIST, sig);
  // Every refused header is followed by these same big-endian bytes, so the header is the only
  // thing that differs between cases.
  const std::string big = vadtest::sampleBytes(sig, vadtest::ByteOrder::Big);
  const std::string bin = vadtest::binPath("lagestim");
  // A file compared with itself gives the reference run: status 1 and its output, which the
  // little-endian copy must reproduce at the end.
  const vadtest::RunResult same = vadtest::runProgram(bin, {a, a, "400", "160", "20"});
  ASSERT_EQ(same.status, 1) << same.err;

  for (const soxhdr::SSphereRefusal& c : soxhdr::kSphereRefusals) {
    SCOPED_TRACE(c.Hdr->Name);
    vadtest::writeFile(b, soxhdr::sphereHeader(*c.Hdr) + big);
    const vadtest::RunResult r = vadtest::runProgram(bin, {a, b, "400", "160", "20"});
    EXPECT_EQ(r.status, 255);
    // The header reader's line ends with the file name, and lagestim then adds its own refusal
    // (error 63) naming the same file.
    EXPECT_EQ(r.err, std::string(c.Line) + b + "\nERROR lagestim      63, can't open signal file: " + b + "\n");
    EXPECT_EQ(r.out, "");
  }
  // The little-endian header carries the sample count, and the output matches the reference run,
  // so these samples are read as the original ones.
  vadtest::writeFile(b, soxhdr::sphereHeader(soxhdr::kSphereLE, long(sig.size())) +
                            vadtest::sampleBytes(sig, vadtest::ByteOrder::Little));
  const vadtest::RunResult le = vadtest::runProgram(bin, {a, b, "400", "160", "20"});
  EXPECT_EQ(le.status, same.status);
  EXPECT_EQ(le.err, same.err);
  EXPECT_EQ(le.out, same.out);
}

}  // namespace
