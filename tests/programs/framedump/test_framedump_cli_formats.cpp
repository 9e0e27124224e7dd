// End to end: a channel of a generated meeting given the header sox writes for
// another sample format or rate is refused when framedump opens it, as a
// channel that cannot be opened is; a little-endian copy of the channel gives
// the same feature and label files, byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "meetgen.h"
#include "sox_headers.h"
#include "testsupport.h"

namespace {

const char kCfg[] =
    "Ohrwerk.Device = FileNIST\nOhrwerk.SampleShift = 0\nOhrwerk.Preemphase = 0.0\n"
    "Tools.Label.InputMode = ZAR\nTools.Label.Keyword = LAB\n"
    "Tools.NrSiLabel = 1\nTools.Label.SilentName.0 = sil\nTools.NrSpLabel = 1\nTools.Label.SpeechName.0 = speech\n"
    "Tools.ChanFeatFileOut = Yes\nTools.ChanLabFileOut = Yes\nTools.MixFeatFileOut = Yes\n"
    "Tools.MixLabFileOut = Yes\nTools.PzmFeatFileOut = Yes\nTools.PzmLabFileOut = Yes\n";

struct sRun {
  vadtest::RunResult R;
  std::map<std::string, std::string> Files;  // name in dump/ -> bytes
};

class FrameDumpCliFormats : public ::testing::Test {
 protected:
  vadtest::TempDir Dir;
  meetgen::sMeeting M;

  void SetUp() override {
    meetgen::sMeetingPlan plan;
    plan.Seconds = 8.0;
    plan.NrChannels = 2;
    plan.CrosstalkSeat = false;
    ASSERT_EQ(meetgen::WriteMeeting(Dir.path(), plan, M), 0);
    ASSERT_EQ(meetgen::WriteLabels(M, "LAB"), 0);
    vadtest::writeFile(Dir.file("dump.cfg"), kCfg);
  }

  // Runs framedump in the meeting's directory on its files named relatively,
  // the outputs in a fresh dump/.
  sRun run() {
    namespace fs = std::filesystem;
    fs::remove_all(Dir.file("dump"));
    fs::create_directories(Dir.file("dump"));
    std::vector<std::string> a = {"dump.cfg", "dump"};
    auto rel = [&](const std::string& p) { return p.substr(Dir.path().size() + 1); };
    for (const std::string& c : M.ChanFiles) a.push_back(rel(c));
    for (const std::string& l : M.ChanLabFiles) a.push_back(rel(l));
    a.push_back(rel(M.MixFile));
    for (const std::string& p : M.PZMFiles) a.push_back(rel(p));
    a.push_back(std::to_string(M.PZMFiles.size()));
    sRun out;
    out.R = vadtest::runProgram(vadtest::binPath("framedump"), a, Dir.path());
    for (const fs::directory_entry& e : fs::directory_iterator(Dir.file("dump")))
      out.Files[e.path().filename().string()] = vadtest::readFile(e.path().string());
    return out;
  }

  std::string chan1() const { return M.ChanFiles[1].substr(Dir.path().size() + 1); }
};

TEST_F(FrameDumpCliFormats, OtherSampleFormatsAndRatesAreRefusedLikeAMissingChannel) {
  const std::string path = M.ChanFiles[1];
  const std::string original = vadtest::readFile(path);
  ASSERT_EQ(std::remove(path.c_str()), 0);
  const sRun missing = run();
  const std::string missingLine = "'CSigInputFileNIST' startRead: can't open file " + chan1() + "\n";
  ASSERT_NE(missing.R.err.find(missingLine), std::string::npos) << missing.R.err;
  ASSERT_NE(missing.R.status, 0);

  for (const soxhdr::SSphereRefusal& c : soxhdr::kSphereRefusals) {
    SCOPED_TRACE(c.Hdr->Name);
    vadtest::writeFile(path, soxhdr::sphereHeader(*c.Hdr) + original.substr(1024));
    const sRun r = run();
    EXPECT_EQ(r.R.status, missing.R.status);
    EXPECT_EQ(r.R.status, 255);
    std::string want = missing.R.err;
    want.replace(want.find(missingLine), missingLine.size(), std::string(c.Line) + chan1() + "\n");
    EXPECT_EQ(r.R.err, want);
    EXPECT_EQ(r.R.out, missing.R.out);
  }
  // The rate is the front-end's to refuse.
  vadtest::writeFile(path, soxhdr::sphereHeader(soxhdr::kSphere8k) + original.substr(1024));
  const sRun r = run();
  EXPECT_EQ(r.R.status, 255);
  const std::string rateLine =
      "ERROR leanfront     98, 'COhrwerk' startOhrwerk: sampling frq. of " + chan1() + " is 8000 Hz, wanted 16000 Hz\n";
  // It stands in place of the front-end's ERROR 96 as well.
  const std::string missingLines = missingLine + "ERROR leanfront     96, 'COhrwerk' startOhrwerk failed\n";
  std::string want = missing.R.err;
  ASSERT_NE(want.find(missingLines), std::string::npos) << want;
  want.replace(want.find(missingLines), missingLines.size(), rateLine);
  EXPECT_EQ(r.R.err, want);
}

TEST_F(FrameDumpCliFormats, ALittleEndianCopyOfAChannelGivesTheSameFiles) {
  const sRun original = run();
  ASSERT_EQ(original.R.status, 0) << original.R.err;
  ASSERT_EQ(original.Files.size(), 8u);  // feature and label files of 2 channels, mix and table microphone
  std::string body = vadtest::readFile(M.ChanFiles[1]).substr(1024);
  const long n = long(body.size() / 2);
  for (size_t i = 0; i + 1 < body.size(); i += 2) std::swap(body[i], body[i + 1]);
  // sox's header of a little-endian 16-bit mono file, its count set to the samples.
  vadtest::writeFile(M.ChanFiles[1], soxhdr::sphereHeader(soxhdr::kSphereLE, n) + body);
  const sRun copy = run();
  EXPECT_EQ(copy.R.status, 0);
  EXPECT_EQ(copy.R.out, original.R.out);
  EXPECT_EQ(copy.R.err, original.R.err);
  ASSERT_EQ(copy.Files.size(), original.Files.size());
  for (const auto& kv : original.Files) {
    auto it = copy.Files.find(kv.first);
    ASSERT_NE(it, copy.Files.end()) << kv.first;
    EXPECT_TRUE(it->second == kv.second) << kv.first << " differs";
    EXPECT_GT(kv.second.size(), 32768u) << kv.first << " holds rows";
  }
}

}  // namespace
