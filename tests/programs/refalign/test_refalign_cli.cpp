// End-to-end runs of the built refalign on NIST SPHERE files the tests write.
// Oracle: the windows cut from the generated samples in the test (start skew,
// 160-sample steps, mean removed as the window buffer does), measured with the
// tested per-window function, and the file laid out field by field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "audiofiles.h"
#include "controlled_run.h"
#include "pfile.h"
#include "refalign.h"
#include "testsupport.h"

using vadtest::RunResult;
using vadtest::TempDir;

namespace {

const int kShift = 160;

struct sSignal {
  std::string Name;
  std::vector<int16_t> Samples;
  int SkewBytes;
};

// Window k of a signal: W samples from skew/2 + 160 k, minus their float mean.
std::vector<float> cutWindow(const sSignal& s, long k, int W) {
  std::vector<float> w(static_cast<size_t>(W));
  const size_t from = size_t(s.SkewBytes / 2) + size_t(k) * kShift;
  float sum = 0.0f;
  for (int i = 0; i < W; ++i) sum += w[size_t(i)] = float(s.Samples[from + size_t(i)]);
  const float mean = sum / float(W);
  for (float& v : w) v -= mean;
  return w;
}

// Windows every signal can give whole.
long windowsAvailable(const std::vector<sSignal>& sig, int W) {
  long n = -1;
  for (const sSignal& s : sig) {
    const long len = long(s.Samples.size()) - s.SkewBytes / 2;
    const long k = len < W ? 0 : (len - W) / kShift + 1;
    n = n < 0 ? k : std::min(n, k);
  }
  return n;
}

std::string expectedFile(const std::vector<sSignal>& sig, long n, int W, int M, int NrPad) {
  sRefAlignTables t(int(sig.size()) - 1);
  int maxSkew = 0;
  for (const sSignal& s : sig) maxSkew = std::max(maxSkew, s.SkewBytes);
  for (long k = 0; k < n; ++k) {
    const std::vector<float> x = cutWindow(sig[0], k, W);
    std::vector<std::vector<float>> y;
    std::vector<const float*> yp;
    for (size_t i = 1; i < sig.size(); ++i) y.push_back(cutWindow(sig[i], k, W));
    for (const std::vector<float>& v : y) yp.push_back(v.data());
    RefAlignAddWindow(t, x.data(), yp, W, M);
  }
  const std::vector<sCorrelRow> rows = RefAlignRows(t, NrPad, maxSkew);
  vadtest::Bytes b;
  b.str(pfileHeaderText(long(rows.size()), 2, 0, "2dff")).padTo(32768);
  for (size_t r = 0; r < rows.size(); ++r) b.be32(0).be32(uint32_t(r)).beFloat(rows[r].Correl).beFloat(rows[r].MeanLagChange);
  return b.data();
}

// Rows of a correlation file (header count, then the two floats of each row).
long headerRows(const std::string& bytes) {
  const size_t at = bytes.find("-num_frames ");
  return at == std::string::npos ? -1 : std::stol(bytes.substr(at + 12));
}
float rowValue(const std::string& bytes, long row, int col) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 32768 + 16 * row + 8 + 4 * col;
  const uint32_t u = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

RunResult refalign(const TempDir& dir, const std::vector<std::string>& args) {
  return vadtest::runProgram(vadtest::binPath("refalign"), args, dir.path());
}

}  // namespace

// rec.8.sph (skew 896 bytes = 448 samples) and pzm.A.sph (640 bytes = 320
// samples) whose samples are the channel's 128 samples earlier: every window
// pair is the same signal, 1 at lag 0, no lag change. NrPad = 400 / 160 = 2 and
// 2 * (895 / 640) = 2: one leading row, n window rows, two trailing rows.
TEST(RefAlignCli, AlignedMicrophoneMatchesEveryWindow) {
  TempDir dir;
  const std::vector<int16_t> chan = vadtest::makeTestSignal(16000, 3);
  const std::vector<int16_t> pzm(chan.begin() + 128, chan.end());
  vadtest::writeAudioFile(dir.file("rec.8.sph"), vadtest::AudioFormat::NIST, chan);
  vadtest::writeAudioFile(dir.file("pzm.A.sph"), vadtest::AudioFormat::NIST, pzm);
  const RunResult r = refalign(dir, {"rec.8.sph", "400", "160", "40", "0.7", "pzm.A.sph", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "chan: 0, Id: 8, skew: 896\nchan: 1, Id: A, skew: 640\n");
  EXPECT_EQ(r.out, "");
  const std::string bytes = vadtest::readFile(dir.file("rec.correl"));
  const long rows = headerRows(bytes);
  const std::vector<sSignal> sig = {{"rec.8.sph", chan, 896}, {"pzm.A.sph", pzm, 640}};
  const long n = rows - 3;
  EXPECT_LE(n, windowsAvailable(sig, 400));
  EXPECT_GE(n, windowsAvailable(sig, 400) - 3) << "only the samples after the last whole request are lost";
  ASSERT_EQ(long(bytes.size()), 32768 + 16 * rows);
  for (long row = 0; row < rows; ++row) {
    EXPECT_NEAR(rowValue(bytes, row, 0), 1.0f, 1e-5f) << "row " << row;
    EXPECT_EQ(rowValue(bytes, row, 1), 0.0f) << "row " << row;
  }
  EXPECT_EQ(bytes, expectedFile(sig, n, 400, 40, 2));
}

// Two microphones of different skews against noisy copies of the channel; the
// output name is the channel name up to its first '.'.
TEST(RefAlignCli, TwoMicrophonesAgainstTheWindowOracle) {
  TempDir dir;
  const std::vector<int16_t> chan = vadtest::makeTestSignal(20000, 5);
  const std::vector<int16_t> n1 = vadtest::makeTestSignal(20000, 8), n2 = vadtest::makeTestSignal(20000, 9);
  // spk3.01.sph: id '1', skew 1792 bytes (896 samples); m.F.sph skew 0; n.3.sph
  // skew 1536 (768 samples). Each microphone carries the channel near alignment
  // with a drifting offset, plus its own noise.
  std::vector<int16_t> a(chan.size()), b(chan.size() - 200);
  for (size_t i = 0; i < a.size(); ++i) {
    const size_t src = i + 896 + (i / 3000) * 2;
    a[i] = int16_t((src < chan.size() ? chan[src] / 2 : 0) + n1[i] / 4);
  }
  for (size_t i = 0; i < b.size(); ++i) {
    const size_t src = i + 128 + 7;
    b[i] = int16_t((src < chan.size() ? chan[src] / 3 : 0) + n2[i] / 3);
  }
  vadtest::writeAudioFile(dir.file("spk3.01.sph"), vadtest::AudioFormat::NIST, chan);
  vadtest::writeAudioFile(dir.file("m.F.sph"), vadtest::AudioFormat::NIST, a);
  vadtest::writeAudioFile(dir.file("n.3.sph"), vadtest::AudioFormat::NIST, b);
  const RunResult r = refalign(dir, {"spk3.01.sph", "400", "160", "30", "0", "m.F.sph", "n.3.sph", "2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "chan: 0, Id: 1, skew: 1792\nchan: 1, Id: F, skew: 0\nchan: 2, Id: 3, skew: 1536\n");
  const std::string bytes = vadtest::readFile(dir.file("spk3.correl"));
  // One leading row; trailing 2 - 1 + 2 * (1791 / 640) - 1 = 4.
  const long n = headerRows(bytes) - 5;
  const std::vector<sSignal> sig = {{"spk3.01.sph", chan, 1792}, {"m.F.sph", a, 0}, {"n.3.sph", b, 1536}};
  EXPECT_LE(n, windowsAvailable(sig, 400));
  EXPECT_GE(n, windowsAvailable(sig, 400) - 3);
  EXPECT_EQ(bytes, expectedFile(sig, n, 400, 30, 2));
  // The drift shows as lag changes somewhere.
  bool moved = false;
  for (long row = 0; row < n; ++row) moved = moved || rowValue(bytes, row, 1) > 0.0f;
  EXPECT_TRUE(moved);
}

TEST(RefAlignCli, Failures) {
  TempDir dir;
  const std::string prog = vadtest::binPath("refalign");
  const std::string usage = prog +
                            " <chan1.wav> <winlen> <windowshift> <maxcorrelshift> <crosscorrelmin> <pzm1.wav> ... "
                            "<pzmN.wav> <N>\n";
  vadtest::writeAudioFile(dir.file("c.F.sph"), vadtest::AudioFormat::NIST, vadtest::makeTestSignal(8000, 2));
  vadtest::writeFile(dir.file("t.F.sph"), "NIST");               // 4 bytes
  vadtest::writeFile(dir.file("b.F.sph"), std::string(798, 'x'));  // more bytes than 400, fewer samples
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"c.F.sph", "400", "160", "40", "0.5"}, usage},
      {{"c.F.sph", "400", "160", "40", "0.5", "p.F.sph", "2"}, usage},
      {{"c.F.sph", "400", "0", "40", "0.5", "p.F.sph", "1"},
       "ERROR refalign      52, bad window settings: winlen 400, windowshift 0, maxcorrelshift 40\n"},
      // a signal whose bytes cannot hold a window's or a step's samples
      {{"c.F.sph", "320", "160", "40", "0.5", "t.F.sph", "1"},
       "ERROR refalign      53, signal file too short for the window: t.F.sph holds at most 2 samples, winlen 320, "
       "windowshift 160\n"},
      {{"b.F.sph", "400", "160", "40", "0.5", "c.F.sph", "1"},
       "ERROR refalign      53, signal file too short for the window: b.F.sph holds at most 399 samples, winlen 400, "
       "windowshift 160\n"},
      {{"c.F.sph", "100", "500", "40", "0.5", "b.F.sph", "1"},
       "ERROR refalign      53, signal file too short for the window: b.F.sph holds at most 399 samples, winlen 100, "
       "windowshift 500\n"},
      {{"nodir/c.F.sph", "400", "160", "40", "0.5", "c.F.sph", "1"},
       "chan: 0, Id: F, skew: 0\nchan: 1, Id: F, skew: 0\nCan't open outfile 'nodir/c.correl'\n" +
           std::string(vadtest::kNotWritten)},
      {{"c.F.sph", "400", "160", "40", "0.5", "c.correl", "1"},
       "chan: 0, Id: F, skew: 0\nchan: 1, Id: c, skew: 0\n"
       "ERROR refalign      71, two files would be one: 'c.correl' and 'c.correl'\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = refalign(dir, c.args);
    EXPECT_EQ(r.status, 255) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(vadtest::fileExists(dir.file("c.correl"))) << c.err;
    EXPECT_FALSE(vadtest::fileExists(dir.file("b.correl"))) << c.err;
  }

  // A signal that cannot be opened ends the run without a file; one too short for
  // a first window yields none, and the file holds only the padding row (0, 0).
  vadtest::writeAudioFile(dir.file("s.F.sph"), vadtest::AudioFormat::NIST, vadtest::makeTestSignal(100, 4));
  // long enough for the window bound, so the header is what fails
  vadtest::writeFile(dir.file("g.F.sph"), "not a sphere header\n" + std::string(1000, 'x'));
  struct SignalCase {
    std::vector<std::string> args;
    int status;
    const char* errorLine;  // the last line on standard error; none when null
  };
  const std::vector<SignalCase> signalCases = {
      {{"c.F.sph", "400", "160", "40", "0.5", "missing.F.sph", "1"}, 255,
       "ERROR refalign      61, can't open signal file: missing.F.sph\n"},
      {{"c.F.sph", "400", "160", "40", "0.5", "s.F.sph", "missing.F.sph", "2"}, 255,
       "ERROR refalign      61, can't open signal file: missing.F.sph\n"},
      {{"c.F.sph", "400", "160", "40", "0.5", "g.F.sph", "1"}, 255,
       "ERROR refalign      61, can't open signal file: g.F.sph\n"},
      {{"nochan.F.sph", "400", "160", "40", "0.5", "c.F.sph", "1"}, 255,
       "ERROR refalign      61, can't open signal file: nochan.F.sph\n"},
      {{"c.F.sph", "400", "160", "40", "0.5", "s.F.sph", "1"}, 1, nullptr},
  };
  for (const SignalCase& c : signalCases) {
    std::remove(dir.file("c.correl").c_str());
    std::remove(dir.file("nochan.correl").c_str());
    const RunResult r = refalign(dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.args[5];
    if (c.errorLine) {
      const std::string line = c.errorLine;
      ASSERT_GE(r.err.size(), line.size()) << r.err;
      EXPECT_EQ(vadtest::lineBeforeNotWritten(r.err) + "\n", line) << r.err;
      EXPECT_FALSE(vadtest::fileExists(dir.file("c.correl")));
      EXPECT_FALSE(vadtest::fileExists(dir.file("nochan.correl")));
      continue;
    }
    const std::string bytes = vadtest::readFile(dir.file("c.correl"));
    ASSERT_EQ(headerRows(bytes), 1);
    ASSERT_EQ(bytes.size(), 32768u + 16u);
    EXPECT_EQ(rowValue(bytes, 0, 0), 0.0f);
    EXPECT_EQ(rowValue(bytes, 0, 1), 0.0f);
  }
}

// A run that fails leaves an earlier correlation file of its output's name as
// it was, and no other file.
TEST(RefAlignCli, AFailedRunKeepsTheEarlierFile) {
  TempDir dir;
  vadtest::writeAudioFile(dir.file("c.F.sph"), vadtest::AudioFormat::NIST, vadtest::makeTestSignal(8000, 2));
  vadtest::writeFile(dir.file("c.correl"), "earlier correlations");
  const auto before = vadtest::folderImage(dir.path());
  const RunResult r = refalign(dir, {"c.F.sph", "400", "160", "40", "0.5", "missing.F.sph", "1"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(vadtest::lineBeforeNotWritten(r.err), "ERROR refalign      61, can't open signal file: missing.F.sph");
  EXPECT_EQ(vadtest::changedEntries(before, dir.path()), std::vector<std::string>());
}

// The output name keeps the channel's directory, dots and all, so channels of
// two such directories never share one file.
TEST(RefAlignCli, OutputBesideTheChannelInDottedDirectories) {
  TempDir dir;
  for (const char* d : {"d.x", "run.v1", "run.v2"}) ASSERT_EQ(0, ::mkdir(dir.file(d).c_str(), 0755));
  vadtest::writeAudioFile(dir.file("p.F.sph"), vadtest::AudioFormat::NIST, vadtest::makeTestSignal(8000, 2));
  struct Case {
    std::string chan, out;
    uint32_t seed;
  } cases[] = {{"d.x/rec.8.sph", "d.x/rec.correl", 3}, {"run.v1/rec.F.sph", "run.v1/rec.correl", 4},
               {"run.v2/rec.F.sph", "run.v2/rec.correl", 5}};
  for (const Case& c : cases) {
    vadtest::writeAudioFile(dir.file(c.chan), vadtest::AudioFormat::NIST, vadtest::makeTestSignal(8000, c.seed));
    const RunResult r = refalign(dir, {c.chan, "400", "160", "40", "0.5", "p.F.sph", "1"});
    EXPECT_EQ(r.status, 1) << r.err;
  }
  for (const Case& c : cases) EXPECT_GT(headerRows(vadtest::readFile(dir.file(c.out))), 1) << c.out;
  // the two runs measured different channels, so their files differ
  EXPECT_NE(vadtest::readFile(dir.file("run.v1/rec.correl")), vadtest::readFile(dir.file("run.v2/rec.correl")));
  for (const char* stray : {"d.correl", "run.correl"}) EXPECT_FALSE(vadtest::fileExists(dir.file(stray))) << stray;
}

// A result that cannot be written ends the run with the system's reason.
TEST(RefAlignCli, FullDiskIsAnError) {
  TempDir dir;
  vadtest::writeAudioFile(dir.file("c.F.sph"), vadtest::AudioFormat::NIST, vadtest::makeTestSignal(8000, 2));
  vadtest::writeAudioFile(dir.file("p.F.sph"), vadtest::AudioFormat::NIST, vadtest::makeTestSignal(8000, 3));
  ASSERT_EQ(0, ::symlink("/dev/full", dir.file("c.correl").c_str()));
  const RunResult r = refalign(dir, {"c.F.sph", "400", "160", "40", "0.5", "p.F.sph", "1"});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("ERROR refalign      98, can't write outfile; c.correl: No space left on device\n"),
            std::string::npos)
      << r.err;
}
