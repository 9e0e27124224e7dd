// End to end: a signal of a generated meeting given the header sox writes for
// another sample format or rate is refused when vadscan opens it, as a signal
// that cannot be opened is; a little-endian copy of a channel gives the same
// run, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../common/threads_fixture.h"
#include "meetgen.h"
#include "sox_headers.h"
#include "testsupport.h"

namespace {

const std::string kMod = "vadscan-multiwav-mix-norm-pzm-correl-pfile";

// seconds: 580 gives the energy minima their frames 50,001 to 55,998, so the
// transcripts hold speech.
meetgen::sMeetingPlan smallPlan(double seconds) {
  meetgen::sMeetingPlan plan;
  plan.Seconds = seconds;
  plan.NrChannels = 2;
  plan.CrosstalkSeat = false;
  return plan;
}

// The samples of a file meetgen wrote (a 1024-byte big-endian SPHERE header).
std::string samplesOf(const std::string& path) { return vadtest::readFile(path).substr(1024); }

// line with its "%s" replaced by name.
std::string named(std::string line, const std::string& name) { return line.replace(line.find("%s"), 2, name); }

std::string swapped(std::string bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

TEST(VadScanCliFormats, OtherSampleFormatsAndRatesAreRefusedLikeAMissingSignal) {
  vadtest::TempDir dir;
  meetgen::sMeeting m;
  ASSERT_EQ(meetgen::WriteMeeting(dir.path(), smallPlan(8.0), m), 0);
  const std::string out = dir.file("out/meeting");
  const std::vector<std::string> args = meetgen::VadscanArgs(m, out);

  struct Case {
    const soxhdr::SSphere* hdr;
    bool pzm;          // the table microphone instead of channel 1
    std::string line;  // the reader's or the front-end's line, "%s" the file name
    bool rate;         // the front-end's refusal, which stands in place of its own ERROR 96 too
  } cases[] = {
      {&soxhdr::kSphereStereo, false,
       "ERROR siginput     373, 'CSigInputFileNIST' startRead: channel_count 2, wanted 1, in: %s\n", false},
      {&soxhdr::kSphere24, false,
       "ERROR siginput     372, 'CSigInputFileNIST' startRead: sample_n_bytes 3, wanted 2, in: %s\n", false},
      {&soxhdr::kSphere8, false,
       "ERROR siginput     372, 'CSigInputFileNIST' startRead: sample_n_bytes 1, wanted 2, in: %s\n", false},
      {&soxhdr::kSphereULaw, false,
       "ERROR siginput     371, 'CSigInputFileNIST' startRead: sample_coding ulaw, wanted pcm, in: %s\n", false},
      {&soxhdr::kSphereULaw, true,
       "ERROR siginput     371, 'CSigInputFileNIST' startRead: sample_coding ulaw, wanted pcm, in: %s\n", false},
      {&soxhdr::kSphere8k, false,
       "ERROR leanfront     98, 'COhrwerk' startOhrwerk: sampling frq. of %s is 8000 Hz, wanted 16000 Hz\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hdr->Name) + (c.pzm ? " as the table microphone" : " as channel 1"));
    const std::string signal = c.pzm ? m.PZMFiles[0] : m.ChanFiles[1];
    const std::string original = vadtest::readFile(signal);
    // Today's run without the signal: the status and report of an unreadable one.
    ASSERT_EQ(std::remove(signal.c_str()), 0);
    const threadfix::sRunImage missing = threadfix::runImage(vadtest::binPath("vadscan"), args, dir.file("out"));
    const std::string missingLine = "'CSigInputFileNIST' startRead: can't open file " + signal + "\n" +
                                    (c.rate ? "ERROR leanfront     96, 'COhrwerk' startOhrwerk failed\n" : "");
    ASSERT_NE(missing.Err.find(missingLine), std::string::npos) << missing.Err;
    EXPECT_NE(missing.Status, 0);

    vadtest::writeFile(signal, soxhdr::sphereHeader(*c.hdr) + original.substr(1024));
    const threadfix::sRunImage r = threadfix::runImage(vadtest::binPath("vadscan"), args, dir.file("out"));
    vadtest::writeFile(signal, original);
    EXPECT_EQ(r.Status, missing.Status);
    EXPECT_EQ(r.Status, 255);
    // The same report, the reader's reason in place of the missing file's.
    std::string want = missing.Err;
    want.replace(want.find(missingLine), missingLine.size(), named(c.line, signal));
    EXPECT_EQ(r.Err, want);
    EXPECT_EQ(r.Out, missing.Out);
  }
}

TEST(VadScanCliFormats, ALittleEndianCopyOfAChannelGivesTheSameRun) {
  vadtest::TempDir dir;
  meetgen::sMeeting m;
  ASSERT_EQ(meetgen::WriteMeeting(dir.path(), smallPlan(580.0), m), 0);
  const std::string out = dir.file("out/meeting");
  const std::vector<std::string> args = meetgen::VadscanArgs(m, out);
  const threadfix::sRunImage original = threadfix::runImage(vadtest::binPath("vadscan"), args, dir.file("out"));
  ASSERT_EQ(original.Status, 0) << original.Err;
  ASSERT_FALSE(original.Files.empty());

  // sox's header of a little-endian 16-bit mono file, its count set to the samples.
  const std::string body = samplesOf(m.ChanFiles[1]);
  vadtest::writeFile(m.ChanFiles[1], soxhdr::sphereHeader(soxhdr::kSphereLE, long(body.size() / 2)) + swapped(body));
  const threadfix::sRunImage copy = threadfix::runImage(vadtest::binPath("vadscan"), args, dir.file("out"));
  EXPECT_EQ(copy.Status, original.Status);
  EXPECT_EQ(copy.Out, original.Out);
  EXPECT_EQ(copy.Err, original.Err);
  ASSERT_EQ(copy.Files.size(), original.Files.size());
  for (const auto& kv : original.Files) {
    auto it = copy.Files.find(kv.first);
    ASSERT_NE(it, copy.Files.end()) << kv.first;
    EXPECT_TRUE(it->second == kv.second) << kv.first << " differs";
  }
  // The transcripts hold speech: the comparison is not of empty files.
  EXPECT_NE(original.Files.at("meeting.1.trs").find("\nspeech\n"), std::string::npos);
}

}  // namespace
