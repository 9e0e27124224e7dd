// The correlation windows a run's signals must hold, and the refusal of a
// correlation pass that read fewer, on window buffers over generated files.
#include "correl_windows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audiofiles.h"
#include "correl.h"
#include "framer.h"
#include "table_fixture.h"
#include "testsupport.h"

namespace {

const std::string kMod = "vadscan-multiwav-mix-norm-pzm-correl-pfile";

// Samples a front-end reads as exactly frames frames (even): R whole reads of
// 320 samples give 2R - 2 frames.
size_t samplesForFrames(int frames) { return size_t(320) * size_t(frames / 2 + 1); }

// Windows a buffer of block 160 gives from n samples, counted by reading them.
long windowsRead(const vadtest::TempDir& dir, size_t n, int WinLen) {
  const std::string f = dir.file("count.sph");
  vadtest::writeAudioFile(f, vadtest::AudioFormat::NIST, vadtest::makeTestSignal(n, 5));
  CFramerBuffer buf(160, unsigned(WinLen), "FileNIST", 0, 0.0f);
  long k = 0;
  std::vector<float> win(static_cast<size_t>(WinLen));
  vadtest::captureStderr([&] {
    if (buf.startBuf(f.c_str(), 0) == 0)
      while (buf.getWin(win.data()) == 0) ++k;
  });
  return k;
}

TEST(CorrelationWindowsHeld, HandValuesAndTheWindowBufferAgree) {
  struct Case {
    int frames, WinLen;
    long held;  // 2R - ceil(W / 160) + 1, R = (frames + 3) / 2
  } cases[] = {
      {200, 768, 198},   // R 101, 5 blocks: every frame from the leading 2 on
      {200, 1000, 196},  // 7 blocks
      {200, 160, 202},   // a window of one block
      {201, 768, 200},   // an odd count: at least 102 requests, as for 202
      {4, 768, 2},       // 3 requests: just the ring of 6 blocks
      {2, 640, 0},       // 2 requests fill no ring of 4 + 1 blocks in whole requests
      {4, 640, 3},
      {6, 768, 4},
      {0, 768, 0},
  };
  vadtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frames) + " frames, window " + std::to_string(c.WinLen));
    EXPECT_EQ(CorrelationWindowsHeld(c.frames, c.WinLen), c.held);
    // The least signal of that many frames gives exactly those windows.
    const int even = c.frames % 2 == 0 ? c.frames : c.frames + 1;
    EXPECT_EQ(windowsRead(dir, samplesForFrames(even), c.WinLen), c.held);
  }
  EXPECT_EQ(CorrelationWindowsHeld(-1, 768), 0);
  EXPECT_EQ(CorrelationWindowsHeld(200, 0), 0);
}

// Two channels and one table microphone over files of the given frames, all
// flagged, window buffers started as the program starts them.
struct sWindowRun {
  vadtest::TempDir Dir;
  sVadScanRun Run;
  std::vector<std::unique_ptr<CFramerBuffer>> Bufs;

  sWindowRun(int F, int WinLen, const std::vector<int>& frames) : Run(vadtest::makeRun(2, F, 1)) {
    Run.Set.CorrelationWinLen = WinLen;
    Run.ChanFile = {Dir.file("c0.sph"), Dir.file("c1.sph")};
    Run.PZMFile = {Dir.file("pzmF.sph")};
    std::vector<std::string> names = Run.ChanFile;
    names.push_back(Run.PZMFile[0]);
    for (size_t k = 0; k < names.size(); ++k) {
      vadtest::writeAudioFile(names[k], vadtest::AudioFormat::NIST,
                              vadtest::makeTestSignal(samplesForFrames(frames[k]), uint32_t(k + 1)));
      Bufs.emplace_back(new CFramerBuffer(160, unsigned(WinLen), "FileNIST", 0, 0.0f));
      EXPECT_EQ(Bufs.back()->startBuf(names[k].c_str(), 0), 0);
      Run.Framer.push_back(Bufs.back().get());
    }
    vadtest::flagRange(Run, 0, 0, F);
    vadtest::flagRange(Run, 1, 0, F);
  }
};

TEST(CheckCorrelationWindows, AShortSignalEndsThePassButOnlyAnUnreadOneFailsTheRun) {
  struct Case {
    const char* what;
    int F, WinLen;
    std::vector<int> frames;  // of c0, c1, pzmF
    int pass;                 // the pass's result
    std::string passLine;     // its line ("" none)
    int check;
    std::string checkLine;
  } cases[] = {
      {"every signal as long as the run", 200, 768, {200, 200, 200}, 0, "", 0, ""},
      // Leading rows 3; the windows of the last frame reach past the signals.
      {"windows longer than the leading rows cover", 200, 1000, {200, 200, 200}, -1,
       "ERROR " + kMod + " 3850, window data ended before the last frame: 196 of 197 frames measured\n", 0, ""},
      // The run's 200 frames say every signal holds 198 windows; the microphone gives 98.
      {"a microphone that gives fewer windows than the run's frames promise", 200, 768, {200, 200, 100}, -1,
       "ERROR " + kMod + " 3850, window data ended before the last frame: 98 of 198 frames measured\n", -1,
       "ERROR " + kMod + " 3852, can't read correlation windows from: %pzmF.sph (98 of 198 frames measured)\n"},
      {"a channel likewise, the first of equal ends named", 200, 768, {200, 150, 150}, -1,
       "ERROR " + kMod + " 3850, window data ended before the last frame: 148 of 198 frames measured\n", -1,
       "ERROR " + kMod + " 3852, can't read correlation windows from: %c1.sph (148 of 198 frames measured)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sWindowRun w(c.F, c.WinLen, c.frames);
    int count = -1, pass = 0, check = 0;
    const std::string passErr = vadtest::captureStderr(
        [&] { pass = GetCorrelationsOnOverlapsAndSpeech(w.Run, count, c.WinLen, 20); });
    EXPECT_EQ(pass, c.pass);
    EXPECT_NE(passErr.find(c.passLine), std::string::npos) << passErr;
    if (c.passLine.empty()) {
      EXPECT_EQ(passErr.find("ERROR"), std::string::npos) << passErr;
    }
    const std::string checkErr = vadtest::captureStderr([&] {
      check = CheckCorrelationWindows(w.Run, CorrelationLeadingRows(c.WinLen), count, kMod.c_str(), 3852);
    });
    EXPECT_EQ(check, c.check);
    std::string line = c.checkLine;
    if (!line.empty()) line.replace(line.find('%'), 1, w.Dir.path() + "/");
    EXPECT_EQ(checkErr, line);
  }
}

TEST(CheckCorrelationWindows, FromFrameZeroAsTheOlderBuildsMeasure) {
  // 400-sample windows (3 blocks) from 101 requests: 200 windows, one per frame.
  sWindowRun w(200, 400, {200, 200, 200});
  std::string err = vadtest::captureStderr([&] { EXPECT_EQ(CheckCorrelationWindows(w.Run, 0, 200, "mod", 7), 0); });
  EXPECT_EQ(err, "");
  err = vadtest::captureStderr([&] { EXPECT_EQ(CheckCorrelationWindows(w.Run, 0, 199, "mod", 7), -1); });
  // No buffer was read: the first in reading order is named.
  EXPECT_EQ(err, "ERROR mod            7, can't read correlation windows from: " + w.Run.ChanFile[0] +
                     " (199 of 200 frames measured)\n");
}

}  // namespace
