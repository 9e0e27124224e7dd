// Frames per second of CLeanFront on a generated 16 kHz signal, and the cost of
// its two kernels (one transform pair, one feature record).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "byteorder.h"
#include "featcalc.h"
#include "framer.h"
#include "leanfront.h"
#include "ripp.h"

namespace {

// Sets the signal length: 60 s at 16 kHz is 960000 samples, which with the 24-byte header makes a
// file of 1920024 bytes, built in memory and written in one call.
const unsigned kSeconds = 60;  // 6000 frames per pass

// A Sun audio file (24-byte big-endian header) of speech-like test signal.
std::string writeSignal() {
  // mkstemp replaces the trailing XXXXXX in place, so path ends up holding the name of the file it
  // created and opened.
  char path[] = "/tmp/bench_leanfront_XXXXXX";
  int fd = mkstemp(path);
  // Every benchmark but the transform and record ones needs this file, so a failure aborts the
  // whole run.
  if (fd < 0) std::abort();
  const unsigned n = kSeconds * 16000;
  std::vector<unsigned char> bytes(24 + 2 * size_t(n));
  // The third field is the sample data's byte count at 2 bytes a sample, 1920000 here.
  const uint32_t hdr[6] = {0x2e736e64u, 24u, 2u * n, 3u, 16000u, 1u};
  for (int i = 0; i < 6; i++) writeBE32(&bytes[4 * i], hdr[i]);
  std::mt19937 gen(1);
  std::normal_distribution<double> noise(0.0, 300.0);
  for (unsigned i = 0; i < n; i++) {
    double t = i / 16000.0;
    // The envelope swings between 0 and 1 three times a second, so the two tones (peaks 6000 and
    // 2500) fade in and out over a stretch of noise.
    double env = 0.5 + 0.5 * std::sin(2.0 * M_PI * 3.0 * t);
    double v = env * (6000.0 * std::sin(2.0 * M_PI * 220.0 * t) + 2500.0 * std::sin(2.0 * M_PI * 1870.0 * t)) +
               noise(gen);
    // Each sample goes big-endian right after the header, at byte 24 + 2i, as the header's data
    // offset says.
    writeBE16(&bytes[24 + 2 * size_t(i)], uint16_t(int16_t(std::lround(v))));
  }
  // A short write aborts, so no benchmark runs on a cut-off signal.
  if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
  close(fd);
  // The caller owns the file and removes it when done.
  return path;
}

std::string writeConfig() {
  char path[] = "/tmp/bench_leanfront_cfg_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) std::abort();
  const char text[] = "Ohrwerk.Device = AudioFile\nOhrwerk.SampleShift = 0\nOhrwerk.Preemphase = 0.0\n";
  // sizeof text - 1 leaves out the terminating NUL of the literal.
  if (write(fd, text, sizeof text - 1) != ssize_t(sizeof text - 1)) std::abort();
  close(fd);
  return path;
}

void BM_LeanFrontFrames(benchmark::State& state) {
  std::string sig = writeSignal(), cfgPath = writeConfig();
  FILE* cfg = std::fopen(cfgPath.c_str(), "r");
  CLeanFront lf(cfg);
  long frames = 0;
  for (auto _ : state) {
    // Each iteration reopens the signal from its start, so one iteration is one full pass over all
    // its frames; a failed start skips the benchmark and leaves the loop.
    if (lf.startOhrwerk(sig.c_str(), 0) != 0) {
      state.SkipWithError("start failed");
      break;
    }
    // The loop ends when getNextPre gives a null pointer; frames counts over all iterations,
    // matching the items and counter below.
    while (sPreFeature* r = lf.getNextPre()) {
      benchmark::DoNotOptimize(r);
      frames++;
    }
    // Closes the pass so the next startOhrwerk opens the signal afresh.
    lf.clearOhrwerk();
  }
  state.SetItemsProcessed(frames);
  // kIsRate divides the frame count by the elapsed time and kInvert turns that into time per
  // frame.
  state.counters["ns_per_frame"] =
      benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  std::fclose(cfg);
  std::remove(sig.c_str());
  std::remove(cfgPath.c_str());
}
BENCHMARK(BM_LeanFrontFrames)->Unit(benchmark::kMillisecond);

// The frame values alone (no band logs), as vadscan's statistics pass reads them.
void BM_LeanFrontValues(benchmark::State& state) {
  std::string sig = writeSignal(), cfgPath = writeConfig();
  FILE* cfg = std::fopen(cfgPath.c_str(), "r");
  CLeanFront lf(cfg);
  long frames = 0;
  for (auto _ : state) {
    if (lf.startOhrwerk(sig.c_str(), 0) != 0) {
      state.SkipWithError("start failed");
      break;
    }
    while (sPreFeature* r = lf.getNextPreValues()) {
      benchmark::DoNotOptimize(r);
      frames++;
    }
    lf.clearOhrwerk();
  }
  state.SetItemsProcessed(frames);
  state.counters["ns_per_frame"] =
      benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  std::fclose(cfg);
  std::remove(sig.c_str());
  std::remove(cfgPath.c_str());
}
BENCHMARK(BM_LeanFrontValues)->Unit(benchmark::kMillisecond);

// Frames read and counted without being computed (vadscan's frame count).
void BM_LeanFrontPass(benchmark::State& state) {
  std::string sig = writeSignal(), cfgPath = writeConfig();
  FILE* cfg = std::fopen(cfgPath.c_str(), "r");
  CLeanFront lf(cfg);
  long frames = 0;
  for (auto _ : state) {
    if (lf.startOhrwerk(sig.c_str(), 0) != 0) {
      state.SkipWithError("start failed");
      break;
    }
    while (lf.passFrames(1) == 0) frames++;
    lf.clearOhrwerk();
  }
  state.SetItemsProcessed(frames);
  state.counters["ns_per_frame"] =
      benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  std::fclose(cfg);
  std::remove(sig.c_str());
  std::remove(cfgPath.c_str());
}
BENCHMARK(BM_LeanFrontPass)->Unit(benchmark::kMillisecond);

// The window buffer alone (reads, ring, mean removal): the part of a frame
// before the spectrum.
void BM_FramerWindows(benchmark::State& state) {
  std::string sig = writeSignal();
  CFramerBuffer buf(160, 256, "AudioFile", 0, 0.0f);
  std::vector<float> win(256);
  long windows = 0;
  for (auto _ : state) {
    if (buf.startBuf(sig.c_str(), 0) != 0) {
      state.SkipWithError("start failed");
      break;
    }
    // getWin gives 0 while it filled win with a window; any other value ends the pass.
    while (buf.getWin(win.data()) == 0) {
      benchmark::DoNotOptimize(win[3]);
      windows++;
    }
    buf.clearBuf();
  }
  state.SetItemsProcessed(windows);
  state.counters["ns_per_window"] =
      benchmark::Counter(double(windows), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  std::remove(sig.c_str());
}
BENCHMARK(BM_FramerWindows)->Unit(benchmark::kMillisecond);

// One complex transform for two windows (the spectral half of two frames).
void BM_DoubleSpectrum(benchmark::State& state) {
  CRippleBuf rb(256, 256);
  std::mt19937 gen(2);
  std::uniform_real_distribution<float> d(-3000.0f, 3000.0f);
  std::vector<float> w0(256), w1(256);
  for (unsigned i = 0; i < 256; i++) {
    w0[i] = d(gen);
    w1[i] = d(gen);
  }
  for (auto _ : state) {
    // Both windows are copied in again every round, so each transform gets the same inputs
    // whatever calcDoubleSpec leaves in the buffers.
    std::copy(w0.begin(), w0.end(), rb.getBuffer(0));
    std::copy(w1.begin(), w1.end(), rb.getBuffer(1));
    rb.calcDoubleSpec();
    benchmark::DoNotOptimize(rb.getBuffer(0)[5]);
  }
}
BENCHMARK(BM_DoubleSpectrum);

// Bark bank and record arithmetic of one frame.
void BM_FrameRecord(benchmark::State& state) {
  CPreFeature pre(128, 16000.0);
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> d(0.0f, 1e-3f);
  std::vector<float> p(256);
  // Power values lie in 0 to 1e-3.
  for (float& v : p) v = d(gen);
  sPreFeature rec;
  for (auto _ : state) {
    // postPreSpec runs after convPowSpec on the same record, each round from the same spectrum.
    pre.convPowSpec(p.data(), 12.0f, &rec);
    pre.postPreSpec(&rec);
    benchmark::DoNotOptimize(rec.TotalEnergy);
  }
}
BENCHMARK(BM_FrameRecord);

}  // namespace
