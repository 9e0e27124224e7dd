// CSigAnalyse on generated files: spectra against windows cut here, pair counts,
// wrong call orders.
#include "specrun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "audiofiles.h"
#include "testsupport.h"

namespace {

using vadtest::AudioFormat;

// Window k of the samples as the window buffer cuts it: 256 samples from 160 k,
// mean (float sum in order) removed.
std::vector<float> cutWindow(const std::vector<int16_t>& s, unsigned k) {
  // The window needs s to hold at least 160 k + 256 samples; for k = 9 the last index read is
  // 1695.
  std::vector<float> w(256);
  // The sum runs in float, adding the samples in order, so the mean is rounded the same way as in
  // the cut the existing comment describes.
  float sum = 0.0f;
  for (unsigned i = 0; i < 256; i++) sum += float(s[160 * k + i]);
  float mean = sum / 256.0f;
  for (unsigned i = 0; i < 256; i++) w[i] = float(s[160 * k + i]) - mean;
  return w;
}

// 4 |X[k]|^2 of the window weighted by the Hamming table of scale 0.5 * norm.
std::vector<double> naivePowerSpec(const std::vector<float>& x, double norm) {
  std::vector<double> out(128, 0.0);
  // Bin 0 is never filled and stays 0, since the test checks the analyser's bin 0 against 0 on its
  // own.
  for (unsigned k = 1; k < 128; k++) {
    std::complex<double> sum(0.0, 0.0);
    for (unsigned t = 0; t < 256; t++) {
      // This is a symmetric Hamming weight over 256 points: t = 0 and t = 255 both give 0.08 times
      // 0.5 norm.
      double w = 0.5 * norm * (0.54 - 0.46 * std::cos(2.0 * M_PI * t / 255.0));
      // Reducing k t modulo 256 before scaling keeps the angle below 2 pi; the product reaches 127
      // * 255 = 32385 unreduced.
      double a = -2.0 * M_PI * double((k * t) % 256) / 256.0;
      sum += w * x[t] * std::complex<double>(std::cos(a), std::sin(a));
    }
    out[k] = 4.0 * std::norm(sum);
  }
  return out;
}

class SigAnalyseTest : public ::testing::Test {
 protected:
  std::string makeFile(const std::vector<int16_t>& s, AudioFormat fmt = AudioFormat::NIST) {
    std::string path = Dir.file("sig" + std::to_string(Count++));
    vadtest::writeAudioFile(path, fmt, s, 16000);
    return path;
  }
  vadtest::TempDir Dir;
  // Each makeFile call takes the next number, so the files are named sig0, sig1 and so on, and
  // never overwrite each other.
  int Count = 0;
};

TEST_F(SigAnalyseTest, SpectraAreThoseOfTheWindowsCutHere) {
  // 1920 samples are 6 whole requests of 320, so 2 * 6 - 2 = 10 spectra come out, and the last
  // window ends at 160 * 9 + 256 = 1696.
  std::vector<int16_t> s = vadtest::makeTestSignal(320 * 6, 7);
  std::string path = makeFile(s);
  CSigAnalyse an(160, 256, 256, "FileNIST", 0, 0.0f);
  // The same norm goes to the analyser and to the reference, so both spectra carry the same scale.
  const double norm = 1.0 / 4194304.0;
  an.normWindow(norm);
  ASSERT_EQ(an.startAnl(path.c_str(), 0), 0);
  EXPECT_EQ(an.getFrqSamp(), 16000u);
  for (unsigned k = 0; k < 10; k++) {
    float zc = -1.0f;
    float* spec = an.getNextSpec(&zc);
    ASSERT_NE(spec, nullptr) << k;
    std::vector<float> win = cutWindow(s, k);
    EXPECT_EQ(zc, hamming::countZC(win.data(), 256)) << k;
    std::vector<double> ref = naivePowerSpec(win, norm);
    double maxRef = 0.0;
    for (double r : ref) maxRef = std::max(maxRef, r);
    EXPECT_EQ(spec[0], 0.0f);
    // The tolerance scales with the window's largest bin, so weak bins get the same absolute slack
    // as strong ones.
    for (unsigned b = 1; b < 128; b++) EXPECT_NEAR(spec[b], ref[b], 2e-5 * maxRef) << k << " bin " << b;
  }
  EXPECT_EQ(an.getNextSpec(), nullptr);
}

TEST_F(SigAnalyseTest, WholeReadsGiveTwoSpectraPerReadLessTwo) {
  // R whole requests of 320 samples give 2R - 1 windows and 2R - 2 spectra; a
  // partial last request is never analysed.
  for (unsigned r : {2u, 3u, 4u, 7u, 50u}) {
    for (unsigned extra : {0u, 1u, 319u}) {
      std::string path = makeFile(vadtest::makeTestSignal(320 * r + extra, r), AudioFormat::ILS);
      CSigAnalyse an(160, 256, 256, "FileILS", 0, 0.0f);
      ASSERT_EQ(an.startAnl(path.c_str(), 0), 0);
      unsigned n = 0;
      while (an.getNextSpec()) n++;
      // For example r = 2 with extra = 319 gives 959 samples: the last 319 never form a request,
      // and 2 spectra come out.
      EXPECT_EQ(n, 2 * r - 2) << "R " << r << " + " << extra;
      EXPECT_EQ(an.getNextSpec(), nullptr);  // and it stays at the end
      EXPECT_EQ(an.getNextSpec(), nullptr);
    }
  }
}

TEST_F(SigAnalyseTest, OneTransformServesTwoCalls) {
  std::string path = makeFile(vadtest::makeTestSignal(320 * 4, 3));
  CSigAnalyse an(160, 256, 256, "FileNIST", 0, 0.0f);
  ASSERT_EQ(an.startAnl(path.c_str(), 0), 0);
  // Windows are counted in pairs: the first call transforms two windows, and the second returns
  // the other half of the pair without reading more.
  EXPECT_EQ(an.getWindowAnz(), 0u);
  float* first = an.getNextSpec();
  EXPECT_EQ(an.getWindowAnz(), 2u);
  float* second = an.getNextSpec();
  EXPECT_EQ(an.getWindowAnz(), 2u);
  EXPECT_NE(first, second);
  an.getNextSpec();
  EXPECT_EQ(an.getWindowAnz(), 4u);
}

TEST_F(SigAnalyseTest, CallsBeforeStartReportAndReturnNull) {
  CSigAnalyse an(160, 256, 256, "FileNIST", 0, 0.0f);
  float zc = 5.0f;
  std::string err = vadtest::captureStderr([&] {
    EXPECT_EQ(an.getNextSpec(), nullptr);
    EXPECT_EQ(an.getNextSpec(&zc), nullptr);
  });
  // A call that returns null leaves the zero-crossing output untouched.
  EXPECT_EQ(zc, 5.0f);
  EXPECT_EQ(err,
            "ERROR specrun       88, 'CSigAnalyse' getNextSpec: analyse not started\n"
            "ERROR specrun      113, 'CSigAnalyse' getNextSpec: analyse not started\n");
}

TEST_F(SigAnalyseTest, FailedStartAndRestartAfterClear) {
  CSigAnalyse an(160, 256, 256, "FileNIST", 0, 0.0f);
  std::string err = vadtest::captureStderr([&] { EXPECT_EQ(an.startAnl(Dir.file("missing").c_str(), 0), -1); });
  EXPECT_FALSE(err.empty());

  std::vector<int16_t> s = vadtest::makeTestSignal(320 * 5, 11);
  std::string path = makeFile(s);
  ASSERT_EQ(an.startAnl(path.c_str(), 0), 0);
  std::vector<std::vector<float>> firstPass;
  while (float* p = an.getNextSpec()) firstPass.emplace_back(p, p + 128);
  an.clearAnl();
  ASSERT_EQ(an.startAnl(path.c_str(), 0), 0);
  std::vector<std::vector<float>> secondPass;
  while (float* p = an.getNextSpec()) secondPass.emplace_back(p, p + 128);
  // 5 whole requests give 2 * 5 - 2 = 8 spectra.
  EXPECT_EQ(firstPass.size(), 8u);
  // The exact equality requires clearAnl to leave no trace that changes the second run.
  EXPECT_EQ(firstPass, secondPass);

  // A start in the middle of a pair begins a fresh pair.
  ASSERT_EQ(an.startAnl(path.c_str(), 0), 0);
  ASSERT_NE(an.getNextSpec(), nullptr);
  // Stopping after one spectrum leaves the second half of the pair unread; the restart must not
  // return it.
  an.stopAnl();
  ASSERT_EQ(an.startAnl(path.c_str(), 0), 0);
  float* p = an.getNextSpec();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::vector<float>(p, p + 128), firstPass[0]);
}

}  // namespace
