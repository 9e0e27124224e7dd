// End-to-end runs of the built lagestim on NIST SPHERE files the tests write.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "audiofiles.h"
#include "seeded_noise.h"
#include "testsupport.h"

using vadtest::RunResult;
using vadtest::TempDir;

namespace {

RunResult lagestim(const std::vector<std::string>& args) {
  return vadtest::runProgram(vadtest::binPath("lagestim"), args);
}

// The histogram lines as (lag, count); checks the layout "%d\t%d\n".
std::vector<std::pair<int, long>> parse(const std::string& out) {
  std::vector<std::pair<int, long>> h;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    EXPECT_NE(tab, std::string::npos) << line;
    h.emplace_back(std::stoi(line.substr(0, tab)), std::stol(line.substr(tab + 1)));
  }
  return h;
}

// Windows of W samples at 160-sample steps that n samples hold whole.
long windows(long n, int W) { return n < W ? 0 : (n - W) / 160 + 1; }

}  // namespace

TEST(LagEstimCli, IdenticalAndDelayedFiles) {
  TempDir dir;
  const std::vector<int16_t> sig = vadtest::makeTestSignal(16000, 4);
  const std::string a = dir.file("a.sph"), b = dir.file("b.sph"), c = dir.file("c.sph");
  vadtest::writeAudioFile(a, vadtest::AudioFormat::NIST, sig);
  vadtest::writeAudioFile(b, vadtest::AudioFormat::NIST, sig);
  // c: the signal delayed by 9 samples.
  std::vector<int16_t> delayed(9, 0);
  delayed.insert(delayed.end(), sig.begin(), sig.end() - 9);
  vadtest::writeAudioFile(c, vadtest::AudioFormat::NIST, delayed);

  for (int d : {0, 9}) {
    const RunResult r = lagestim({a, d == 0 ? b : c, "400", "160", "20"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    const std::vector<std::pair<int, long>> h = parse(r.out);
    ASSERT_EQ(h.size(), 41u);
    long total = 0;
    for (size_t i = 0; i < h.size(); ++i) {
      EXPECT_EQ(h[i].first, int(i) - 20);
      total += h[i].second;
    }
    // Every window pair at lag -d; lag +20 is never examined.
    EXPECT_EQ(h[size_t(20 - d)].second, total) << "d " << d;
    EXPECT_LE(total, windows(16000, 400));
    EXPECT_GE(total, windows(16000, 400) - 3);
    EXPECT_EQ(h.back().second, 0);
  }

  // No lag examined: one line, lag 0 counted never.
  const RunResult r = lagestim({a, b, "400", "160", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "0\t0\n");

  // Silent files: no lag improves on -1.0, so every pair is recorded at lag 0;
  // it counts there only with a minimum below -1.
  const std::string z = dir.file("z.sph");
  vadtest::writeAudioFile(z, vadtest::AudioFormat::NIST, std::vector<int16_t>(8000, 0));
  const RunResult silent = lagestim({z, z, "400", "160", "8"});
  EXPECT_EQ(silent.status, 1);
  std::string zeros;
  for (int lag = -8; lag <= 8; ++lag) zeros += std::to_string(lag) + "\t0\n";
  EXPECT_EQ(silent.out, zeros);
  const RunResult below = lagestim({z, z, "400", "160", "8", "-2"});
  EXPECT_EQ(below.status, 1);
  const std::vector<std::pair<int, long>> hb = parse(below.out);
  ASSERT_EQ(hb.size(), 17u);
  long pairs = 0;
  for (const auto& e : hb) pairs += e.second;
  EXPECT_EQ(hb[8].first, 0);
  EXPECT_EQ(hb[8].second, pairs);
  EXPECT_LE(pairs, windows(8000, 400));
  EXPECT_GE(pairs, windows(8000, 400) - 3);
  // No lag examined at all: the same pairs, at lag 0.
  const RunResult noLag = lagestim({z, z, "400", "160", "0", "-2"});
  EXPECT_EQ(noLag.status, 1);
  EXPECT_EQ(noLag.out, "0\t" + std::to_string(pairs) + "\n");

  // Only pairs above the minimum count: against an unrelated file nothing passes 0.9.
  const std::string u = dir.file("u.sph");
  // (makeTestSignal shares its sines across seeds: plain seeded noise instead.)
  std::vector<int16_t> other(16000);
  vadtest::SeededNoise rng(77);
  for (int16_t& v : other) v = int16_t(int(rng.bits(16)) - 32768);
  vadtest::writeAudioFile(u, vadtest::AudioFormat::NIST, other);
  const RunResult strict = lagestim({a, u, "400", "160", "20", "0.9"});
  EXPECT_EQ(strict.status, 1);
  for (const auto& e : parse(strict.out)) EXPECT_EQ(e.second, 0) << "lag " << e.first;
}

// A signal of period 5 (mean 0 over every window of 400 samples, so the mean
// removal changes nothing) correlates with itself equally at the lags -10, -5,
// 0, 5 and 10 within the range of 12: every pair counts at the earliest, -10.
TEST(LagEstimCli, PeriodicSignalCountsAtTheEarliestTiedLag) {
  TempDir dir;
  const int16_t period[5] = {3, 1, -4, 1, -1};
  std::vector<int16_t> sig(8000);
  for (size_t i = 0; i < sig.size(); ++i) sig[i] = period[i % 5];
  const std::string a = dir.file("p.sph");
  vadtest::writeAudioFile(a, vadtest::AudioFormat::NIST, sig);
  const RunResult r = lagestim({a, a, "400", "160", "12"});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::pair<int, long>> h = parse(r.out);
  ASSERT_EQ(h.size(), 25u);
  long total = 0;
  for (const auto& e : h) total += e.second;
  EXPECT_GE(total, windows(8000, 400) - 3);
  EXPECT_EQ(h[2].first, -10);
  EXPECT_EQ(h[2].second, total);
}

TEST(LagEstimCli, Failures) {
  TempDir dir;
  const std::string prog = vadtest::binPath("lagestim");
  const std::string a = dir.file("a.sph");
  vadtest::writeAudioFile(a, vadtest::AudioFormat::NIST, vadtest::makeTestSignal(4000, 1));
  RunResult r = lagestim({a, a, "400", "160"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, prog + " <chan1.wav> <chan2.wav> <winlen> <windowshift> <maxcorrelshift> [crosscorrelmin]\n");
  EXPECT_EQ(r.out, "");

  r = lagestim({a, a, "400", "160", "-2"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "ERROR lagestim      61, bad window settings: winlen 400, windowshift 160, maxcorrelshift -2\n");

  // A file that cannot be read is reported by its window buffer; no histogram.
  r = lagestim({a, dir.file("missing.sph"), "400", "160", "20"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("missing.sph"), std::string::npos) << r.err;
}

// A histogram that cannot be written fails the run with the system's reason.
TEST(LagEstimCli, FullStandardOutputIsAnError) {
  TempDir dir;
  const std::string a = dir.file("a.sph");
  vadtest::writeAudioFile(a, vadtest::AudioFormat::NIST, vadtest::makeTestSignal(16000, 4));
  const RunResult r = vadtest::runProgram(
      "/bin/sh", {"-c", "exec \"$0\" \"$1\" \"$1\" 400 160 20 > /dev/full", vadtest::binPath("lagestim"), a});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "ERROR lagestim      65, can't write result file; standard output: No space left on device\n");
}
