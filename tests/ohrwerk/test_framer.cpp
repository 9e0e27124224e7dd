// Window buffer: windows against slices of the generated samples, window counts,
// shift and pre-emphasis against a filter run in the test, lifecycle, and the
// device table as the extension point of a library generation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "audiofiles.h"
#include "framer.h"
#include "gen1996.h"
#include "seeded_noise.h"
#include "testsupport.h"

using vadtest::AudioFormat;
using vadtest::ByteOrder;
using vadtest::captureStderr;
using vadtest::TempDir;

namespace {

// Window k of x: x[k*hop .. k*hop+len) minus its mean (mean taken in double).
std::vector<float> slice(const std::vector<double>& x, size_t k, unsigned hop, unsigned len) {
  double mean = 0;
  for (unsigned i = 0; i < len; ++i) mean += x[k * hop + i];
  mean /= len;
  std::vector<float> w(len);
  for (unsigned i = 0; i < len; ++i) w[i] = float(x[k * hop + i] - mean);
  return w;
}

std::vector<double> asDouble(const std::vector<int16_t>& s) { return std::vector<double>(s.begin(), s.end()); }

// Collects every window until getWin returns -1.
std::vector<std::vector<float>> allWindows(CFramerBuffer& fb) {
  std::vector<std::vector<float>> out;
  std::vector<float> w(fb.getWinLen());
  while (fb.getWin(w.data()) == 0) out.push_back(w);
  return out;
}

void expectNear(const std::vector<float>& got, const std::vector<float>& want, float tol) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], tol) << "sample " << i;
}

}  // namespace

TEST(FramerBuffer, WindowsAreMeanFreeSlicesAndCountFollowsWholeRequests) {
  TempDir dir;
  struct Geometry {
    unsigned hop, len, bufAnz;
  } geometries[] = {{160, 256, 4}, {80, 400, 6}, {100, 256, 4}, {160, 160, 2}, {50, 512, 12}};
  for (const Geometry& g : geometries) {
    const unsigned request = 2 * g.hop;
    EXPECT_EQ(FramerRingBlocks(FramerWindowBlocks(g.hop, g.len), 2), g.bufAnz);
    for (unsigned R : {2u, 3u, 5u, 8u, 13u}) {
      SCOPED_TRACE(testing::Message() << "hop " << g.hop << " win " << g.len << " R " << R);
      if (R * request < g.bufAnz * g.hop) {  // too short to start
        EXPECT_EQ(FramerWindowsFrom(R, g.hop, g.len, 2), 0);
        continue;
      }
      // R whole requests plus a tail that is never used.
      std::vector<int16_t> s = vadtest::makeTestSignal(R * request + g.hop / 2, R);
      std::string path = dir.file("s.ils");
      vadtest::writeAudioFile(path, AudioFormat::ILS, s);
      CFramerBuffer fb(g.hop, g.len, "FileILS", 0, 0.0f);
      EXPECT_EQ(fb.getBufAnz(), g.bufAnz);
      ASSERT_EQ(fb.startBuf(path.c_str(), 0), 0);
      auto wins = allWindows(fb);
      // Window k is delivered while it lies within the whole requests.
      const size_t expected = (R * request - g.len) / g.hop + 1;
      ASSERT_EQ(wins.size(), expected);
      EXPECT_EQ(FramerWindowsFrom(R, g.hop, g.len, 2), long(expected));
      if (g.hop == 160 && g.len == 256) {
        EXPECT_EQ(wins.size(), 2 * R - 1);
      }
      EXPECT_EQ(fb.getWindowAnz(), expected);
      for (size_t k = 0; k < wins.size(); ++k) {
        SCOPED_TRACE(k);
        expectNear(wins[k], slice(asDouble(s), k, g.hop, g.len), 0.02f);
      }
      EXPECT_EQ(fb.getSampleAnz(), s.size());
    }
  }
}

TEST(FramerBuffer, EveryReaderAndTheStartOffset) {
  TempDir dir;
  const std::vector<int16_t> s = vadtest::makeTestSignal(4000, 11);
  struct Case {
    AudioFormat format;
    ByteOrder order;
  } cases[] = {{AudioFormat::ILS, ByteOrder::Little},
               {AudioFormat::NIST, ByteOrder::Big},
               {AudioFormat::NIST, ByteOrder::Little},
               {AudioFormat::Sun, ByteOrder::Big}};
  for (const Case& c : cases) {
    SCOPED_TRACE(vadtest::audioDeviceName(c.format));
    std::string path = dir.file("s");
    vadtest::writeAudioFile(path, c.format, s, 16000, c.order);
    CFramerBuffer fb(160, 256, vadtest::audioDeviceName(c.format), 0, 0.0f);
    // A start skew of 1920 bytes moves the first window to sample 960.
    ASSERT_EQ(fb.startBuf(path.c_str(), 1920), 0);
    EXPECT_EQ(fb.getFrqSamp(), 16000u);
    std::vector<double> rest(s.begin() + 960, s.end());
    auto wins = allWindows(fb);
    ASSERT_EQ(wins.size(), 2 * ((s.size() - 960) / 320) - 1);
    for (size_t k = 0; k < wins.size(); ++k) expectNear(wins[k], slice(rest, k, 160, 256), 0.02f);
  }
}

TEST(FramerBuffer, TooShortFileAndTheWrappingWindow) {
  TempDir dir;
  std::string path = dir.file("short.ils");
  vadtest::writeAudioFile(path, AudioFormat::ILS, vadtest::makeTestSignal(639));
  CFramerBuffer fb(160, 256, "FileILS", 0, 0.0f);
  std::string err = captureStderr([&] { EXPECT_EQ(fb.startBuf(path.c_str(), 0), -1); });
  EXPECT_EQ(err, "ERROR framer       160, 'CFramerBuffer' can't get first signal-window from: " + path + "\n");

  // 960 samples: windows at 0, 160, 320, 480, 640; the fourth (480..735) wraps
  // from the end of the 640-sample ring to its start.
  std::vector<int16_t> s(960);
  for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(i);
  vadtest::writeAudioFile(path, AudioFormat::ILS, s);
  ASSERT_EQ(fb.startBuf(path.c_str(), 0), 0);
  auto wins = allWindows(fb);
  ASSERT_EQ(wins.size(), 5u);
  for (size_t k = 0; k < 5; ++k) {
    // A ramp of 256 samples from 160k has the mean 160k + 127.5.
    EXPECT_FLOAT_EQ(wins[k][0], -127.5f);
    EXPECT_FLOAT_EQ(wins[k][255], 127.5f);
    expectNear(wins[k], slice(asDouble(s), k, 160, 256), 1e-4f);
  }
}

TEST(FramerBuffer, ConstantSignalGivesZeroWindows) {
  TempDir dir;
  std::string path = dir.file("c.au");
  vadtest::writeAudioFile(path, AudioFormat::Sun, std::vector<int16_t>(1280, -1234));
  CFramerBuffer fb(160, 256, "AudioFile", 0, 0.0f);
  ASSERT_EQ(fb.startBuf(path.c_str(), 0), 0);
  for (const auto& w : allWindows(fb))
    for (float v : w) ASSERT_EQ(v, 0.0f);
}

TEST(FramerKernels, ShiftAndPreemphasis) {
  short x[] = {-5, 5, -32768, 32767, 1};
  shiftSamples(x, 5, 2);
  EXPECT_EQ(x[0], -2);
  EXPECT_EQ(x[1], 1);
  EXPECT_EQ(x[2], -8192);
  EXPECT_EQ(x[3], 8191);
  EXPECT_EQ(x[4], 0);

  short flat[4] = {100, 100, 100, 100};
  float mem = 0.0f, out[4];
  preemphasize(flat, 4, 0.97f, &mem, out);
  EXPECT_FLOAT_EQ(out[0], 100.0f);
  EXPECT_NEAR(out[1], 3.0f, 1e-4);
  EXPECT_NEAR(out[3], 3.0f, 1e-4);
  EXPECT_EQ(mem, 100.0f);
  short next[1] = {50};
  preemphasize(next, 1, 0.97f, &mem, out);
  EXPECT_NEAR(out[0], 50.0f - 0.97f * 100.0f, 1e-4);  // -47
  EXPECT_EQ(mem, 50.0f);
  preemphasize(flat, 4, 1e-33f, &mem, out);  // off
  EXPECT_EQ(out[0], 100.0f);
  EXPECT_EQ(mem, 50.0f);
}

TEST(FramerBuffer, SampleShiftIsClamped) {
  TempDir dir;
  std::vector<int16_t> s = vadtest::makeTestSignal(1280, 4);
  s[3] = -32768;
  s[4] = 32767;
  std::string path = dir.file("s.ils");
  vadtest::writeAudioFile(path, AudioFormat::ILS, s);
  struct Case {
    int given;
    int applied;
  } cases[] = {{-3, 0}, {0, 0}, {2, 2}, {15, 15}, {20, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    std::vector<double> shifted(s.size());
    for (size_t i = 0; i < s.size(); ++i) shifted[i] = std::floor(double(s[i]) / double(1 << c.applied));
    CFramerBuffer fb(160, 256, "FileILS", c.given, 0.0f);
    ASSERT_EQ(fb.startBuf(path.c_str(), 0), 0);
    auto wins = allWindows(fb);
    ASSERT_EQ(wins.size(), 7u);
    for (size_t k = 0; k < wins.size(); ++k) expectNear(wins[k], slice(shifted, k, 160, 256), 0.02f);
  }
}

// The pre-emphasis memory belongs to the process, not to a buffer: a second buffer
// filters its first sample with the last sample the first buffer refilled.
TEST(FramerBuffer, PreemphasisMemoryIsSharedByEveryBuffer) {
  TempDir dir;
  const std::vector<int16_t> a = vadtest::makeTestSignal(1600, 21), b = vadtest::makeTestSignal(1280, 22);
  std::string pa = dir.file("a.ils"), pb = dir.file("b.au");
  vadtest::writeAudioFile(pa, AudioFormat::ILS, a);
  vadtest::writeAudioFile(pb, AudioFormat::Sun, b);
  const float p = 0.97f;
  // The filter over whole requests as the test runs it, from memory m on.
  auto filtered = [p](const std::vector<int16_t>& x, size_t n, float m) {
    std::vector<double> y(n);
    for (size_t i = 0; i < n; ++i) {
      y[i] = double(float(x[i]) - p * m);
      m = float(x[i]);
    }
    return y;
  };
  CFramerBuffer fa(160, 256, "FileILS", 0, p);
  CFramerBuffer fb(160, 256, "AudioFile", 0, p);
  const float before = CFramerBuffer::getPreemphMemory();
  ASSERT_EQ(fa.startBuf(pa.c_str(), 0), 0);  // reads a[0..640)
  EXPECT_EQ(CFramerBuffer::getPreemphMemory(), float(a[639]));
  ASSERT_EQ(fb.startBuf(pb.c_str(), 0), 0);  // b[0] is filtered with a[639]
  EXPECT_EQ(CFramerBuffer::getPreemphMemory(), float(b[639]));
  std::vector<float> w(256);
  ASSERT_EQ(fb.getWin(w.data()), 0);
  expectNear(w, slice(filtered(b, 640, a[639]), 0, 160, 256), 0.05f);
  // a's remaining windows: its third request follows b's second.
  auto wa = allWindows(fa);
  ASSERT_EQ(wa.size(), 9u);
  std::vector<double> ya = filtered(a, 640, before);
  std::vector<double> ya2 = filtered(std::vector<int16_t>(a.begin() + 640, a.end()), 960, float(b[639]));
  ya.insert(ya.end(), ya2.begin(), ya2.end());
  // (the window at 480 holds samples filtered with either memory)
  for (size_t k = 0; k < wa.size(); ++k) expectNear(wa[k], slice(ya, k, 160, 256), 0.05f);
  // The end of a's data leaves the memory at a's last whole request.
  EXPECT_EQ(CFramerBuffer::getPreemphMemory(), float(a[1599]));

  // 1e-33 is off: the samples pass unfiltered and the memory is left alone.
  CFramerBuffer off(160, 256, "AudioFile", 0, 1e-33f);
  ASSERT_EQ(off.startBuf(pb.c_str(), 0), 0);
  EXPECT_EQ(CFramerBuffer::getPreemphMemory(), float(a[1599]));
  ASSERT_EQ(off.getWin(w.data()), 0);
  expectNear(w, slice(asDouble(b), 0, 160, 256), 0.02f);
}

TEST(FramerBuffer, LifecycleInWrongAndRightOrder) {
  TempDir dir;
  const std::vector<int16_t> a = vadtest::makeTestSignal(960, 31), b = vadtest::makeTestSignal(1280, 32);
  std::string pa = dir.file("a.sph"), pb = dir.file("b.sph");
  vadtest::writeAudioFile(pa, AudioFormat::NIST, a, 16000);
  vadtest::writeAudioFile(pb, AudioFormat::NIST, b, 8000);
  CFramerBuffer fb(160, 256, "FileNIST", 0, 0.0f);
  std::vector<float> w(256);
  EXPECT_EQ(fb.getWin(w.data()), -1);  // before a start
  EXPECT_EQ(fb.getFrqSamp(), 0u);

  ASSERT_EQ(fb.startBuf(pa.c_str(), 0), 0);
  EXPECT_EQ(fb.getFrqSamp(), 16000u);
  ASSERT_EQ(fb.getWin(w.data()), 0);
  ASSERT_EQ(fb.getWin(w.data()), 0);
  EXPECT_EQ(fb.getWindowAnz(), 2u);

  // clearBuf is silent; the buffer then starts on another file from its first window.
  std::string err = captureStderr([&] { fb.clearBuf(); });
  EXPECT_EQ(err, "");
  EXPECT_EQ(fb.getWindowAnz(), 0u);
  EXPECT_EQ(fb.getWin(w.data()), -1);  // after clearBuf
  ASSERT_EQ(fb.startBuf(pb.c_str(), 0), 0);
  EXPECT_EQ(fb.getFrqSamp(), 8000u);
  EXPECT_EQ(fb.getWindowAnz(), 0u);
  ASSERT_EQ(fb.getWin(w.data()), 0);
  expectNear(w, slice(asDouble(b), 0, 160, 256), 0.02f);

  // After stopBuf the ring still holds windows 1 and 2; window 3 needs a refill.
  err = captureStderr([&] {
    fb.stopBuf();
    EXPECT_EQ(fb.getWin(w.data()), 0);
    expectNear(w, slice(asDouble(b), 1, 160, 256), 0.02f);
    EXPECT_EQ(fb.getWin(w.data()), 0);
    EXPECT_EQ(fb.getWin(w.data()), -1);
    fb.stopBuf();  // already closed
  });
  EXPECT_EQ(err, "!Warn siginput     400, 'CSigInputFileNIST' stopRead: device already stoped\n");

  // A reader failure is reported by the reader alone.
  std::string missing = dir.file("missing.sph");
  err = captureStderr([&] { EXPECT_EQ(fb.startBuf(missing.c_str(), 0), -1); });
  EXPECT_EQ(err, "'CSigInputFileNIST' startRead: can't open file " + missing + "\n");
}

TEST(FramerBufferDeathTest, UnknownDeviceIsFatal) {
  EXPECT_EXIT(CFramerBuffer(160, 256, "recpump", 0, 0.0f), testing::ExitedWithCode(1),
              "^FATAL framer        73, 'CFramerBuffer' unknown audio device: recpump\n$");
}

// ---- a later generation brings its own device table ---------------------------

namespace {

// A source without a file, as the live recorder input is: a ramp, and it records
// what it was started with.
class CSigInputRamp : public CSigInput {
 public:
  explicit CSigInputRamp(unsigned blockSize) : CSigInput(blockSize, 2) {}
  int startRead(const char* name, int offset) override {
    LastName = name ? name : "";
    LastOffset = offset;
    FileDes = 99;  // "open"
    FrqSample = 16000;
    SampleAnz = 0;
    Next = 0;
    return 0;
  }
  int stopRead(EStopMode) override {
    FileDes = -1;
    FrqSample = 0;
    return 0;
  }
  int sigReadBlock(short* buf) override {
    if (FileDes < 0 || Next >= 1600) return -1;
    for (unsigned long i = 0; i < 2 * BlockSize; ++i) buf[i] = short(Next++);
    SampleAnz += 2 * BlockSize;
    return 0;
  }
  static std::string LastName;
  static int LastOffset;

 private:
  int Next = 0;
};
std::string CSigInputRamp::LastName;
int CSigInputRamp::LastOffset = -1;

CSigInput* newRamp(unsigned blockSize) { return new CSigInputRamp(blockSize); }

const SSigDevice kLiveDevices[] = {
    {"FileILS", newSigInputFileILS},
    {"recpump", newRamp},
    {"AudioFile", newSigInputAudioFile},
};
// The 1996 window buffer with a ramp in place of the recorder.
SFramerGeneration liveWithRamp() {
  SFramerGeneration g = gen1996::kFramerGeneration;
  g.Devices = kLiveDevices;
  return g;
}
const SFramerGeneration kLive = liveWithRamp();

}  // namespace

TEST(FramerGeneration, DeviceTableAndNameOnlyStart) {
  // Each name finds its own table's entry only.
  ASSERT_NE(FindSigDevice(kLive, "recpump"), nullptr);
  EXPECT_STREQ(FindSigDevice(kLive, "recpump")->Name, "recpump");
  EXPECT_EQ(FindSigDevice(kFramerCurrent, "recpump"), nullptr);
  for (const char* name : {"FileILS", "FileNIST", "AudioFile"}) {
    ASSERT_NE(FindSigDevice(kFramerCurrent, name), nullptr) << name;
    EXPECT_STREQ(FindSigDevice(kFramerCurrent, name)->Name, name);
  }
  EXPECT_EQ(FindSigDevice(kFramerCurrent, "FileNis"), nullptr);
  EXPECT_EQ(FindSigDevice(kFramerCurrent, nullptr), nullptr);
  CFramerBuffer fb(160, 256, "recpump", 0, 0.0f, kLive);
  ASSERT_EQ(fb.startBuf("ignored", 1920), 0);
  EXPECT_EQ(CSigInputRamp::LastName, "ignored");
  EXPECT_EQ(CSigInputRamp::LastOffset, 0);  // started by name only
  std::vector<double> ramp(1600);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = double(i);
  auto wins = allWindows(fb);
  ASSERT_EQ(wins.size(), 9u);  // 5 requests: 2R - 1
  for (size_t k = 0; k < wins.size(); ++k) expectNear(wins[k], slice(ramp, k, 160, 256), 1e-3f);
}

TEST(FramerGenerationDeathTest, OwnMessageNumbers) {
  // The live generation knows no "FileNIST".
  EXPECT_EXIT(CFramerBuffer(160, 256, "FileNIST", 0, 0.0f, kLive), testing::ExitedWithCode(1),
              "^FATAL framer        64, 'CFramerBuffer' unknown audio device: FileNIST\n$");
}

TEST(FramerGeneration, OwnNumberForTheFirstWindows) {
  TempDir dir;
  std::string path = dir.file("short.au");
  vadtest::writeAudioFile(path, AudioFormat::Sun, vadtest::makeTestSignal(320));
  CFramerBuffer fb(160, 256, "AudioFile", 0, 0.0f, kLive);
  std::string err = captureStderr([&] { EXPECT_EQ(fb.startBuf(path.c_str(), 0), -1); });
  EXPECT_EQ(err, "ERROR framer       151, 'CFramerBuffer' can't get first signal-window from: " + path + "\n");
}

TEST(FramerBuffer, EmptyWindowsStillEndWithTheData) {
  TempDir dir;
  std::string path = dir.file("s.ils");
  vadtest::writeAudioFile(path, AudioFormat::ILS, vadtest::makeTestSignal(960));
  CFramerBuffer fb(160, 0, "FileILS", 0, 0.0f);  // a window length taken from a bad setting
  ASSERT_EQ(fb.startBuf(path.c_str(), 0), 0);
  float unused = 0;
  int n = 0;
  while (n < 100 && fb.getWin(&unused) == 0) ++n;
  EXPECT_EQ(n, 6);  // one per block of the three whole requests
}

TEST(FramerBuffer, SteppingPastAWindowMovesOnAsReadingIt) {
  TempDir dir;
  const std::vector<int16_t> s = vadtest::makeTestSignal(13 * 320 + 80, 31);
  const std::string path = dir.file("s.ils");
  vadtest::writeAudioFile(path, AudioFormat::ILS, s);
  const size_t windows = (13 * 320 - 256) / 160 + 1;
  // Which windows are stepped past: none, every other, the first few, all.
  const std::vector<std::function<bool(size_t)>> skips = {
      [](size_t) { return false; }, [](size_t k) { return k % 2 == 1; }, [](size_t k) { return k < 5; },
      [](size_t) { return true; }};
  for (float p : {0.0f, 0.97f}) {
    // The windows and the memory after them when every window is read; a
    // first read leaves the shared memory where every later one starts.
    CFramerBuffer warm(160, 256, "FileILS", 0, p);
    ASSERT_EQ(warm.startBuf(path.c_str(), 0), 0);
    allWindows(warm);
    CFramerBuffer all(160, 256, "FileILS", 0, p);
    ASSERT_EQ(all.startBuf(path.c_str(), 0), 0);
    const std::vector<std::vector<float>> want = allWindows(all);
    ASSERT_EQ(want.size(), windows);
    const float memory = CFramerBuffer::getPreemphMemory();
    for (size_t i = 0; i < skips.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "pre-emphasis " << p << " pattern " << i);
      CFramerBuffer fb(160, 256, "FileILS", 0, p);
      ASSERT_EQ(fb.startBuf(path.c_str(), 0), 0);
      std::vector<float> w(256);
      size_t k = 0;
      for (;; ++k) {
        const bool skip = skips[i](k);
        if (fb.getWin(skip ? nullptr : w.data()) != 0) break;
        ASSERT_LT(k, windows);
        if (!skip) {
          ASSERT_EQ(w, want[k]) << "window " << k;
        }
      }
      EXPECT_EQ(k, windows);
      EXPECT_EQ(fb.getWindowAnz(), windows);
      EXPECT_EQ(CFramerBuffer::getPreemphMemory(), memory);
    }
  }
}

// Without pre-emphasis the samples of a block are converted when a window first
// needs them. Long windows (768 of blocks of 160: five blocks, the last one
// partly) stepped past in stretches, singly, or all but a few, against windows
// formed in the test from the samples: each sample shifted, the float sum of the
// window in sample order, its mean subtracted. Quiet samples give exact block
// sums; loud ones make the buffer add the window itself.
TEST(FramerBuffer, WindowsAfterUnconvertedStretchesAgainstTheSamples) {
  TempDir dir;
  const unsigned hop = 160, len = 768;
  const size_t n = 61 * 320 + 100;  // whole requests of two blocks and a tail
  const std::vector<std::function<bool(size_t)>> reads = {
      [](size_t) { return true; }, [](size_t k) { return k % 9 == 4; }, [](size_t k) { return k < 5 || k > 70; },
      [](size_t k) { return k > 110; }, [](size_t k) { return k % 2 == 0; }, [](size_t k) { return k == 0; }};
  for (int amplitude : {1000, 30000}) {
    std::vector<int16_t> s(n);
    vadtest::SeededNoise rng(77);
    for (int16_t& x : s) x = int16_t(rng.within(amplitude));
    const std::string path = dir.file("s.ils");
    vadtest::writeAudioFile(path, AudioFormat::ILS, s);
    const size_t windows = (61 * 320 - len) / hop + 1;
    for (int shift : {0, 3}) {
      auto want = [&](size_t k) {
        std::vector<float> w(len);
        float sum = 0.0f;
        for (unsigned i = 0; i < len; ++i) {
          w[i] = float(int16_t(s[k * hop + i] >> shift));
          sum += w[i];
        }
        const float mean = sum / float(len);
        for (float& v : w) v -= mean;
        return w;
      };
      for (size_t i = 0; i < reads.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "amplitude " << amplitude << " shift " << shift << " pattern " << i);
        const float memory = CFramerBuffer::getPreemphMemory();
        CFramerBuffer fb(hop, len, "FileILS", shift, 0.0f);
        ASSERT_EQ(fb.startBuf(path.c_str(), 0), 0);
        std::vector<float> w(len);
        size_t k = 0;
        for (;; ++k) {
          const bool read = reads[i](k);
          if (fb.getWin(read ? w.data() : nullptr) != 0) break;
          ASSERT_LT(k, windows);
          if (read) {
            ASSERT_EQ(w, want(k)) << "window " << k;
          }
        }
        EXPECT_EQ(k, windows);
        EXPECT_EQ(CFramerBuffer::getPreemphMemory(), memory) << "no filter, no memory";
      }
    }
  }
}
