// End-to-end runs of the built netcheck on posterior files the tests write.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "pfile.h"
#include "seeded_noise.h"
#include "testsupport.h"
#include "vocsel.h"

using vadtest::RunResult;
using vadtest::TempDir;

namespace {

const char* const kSettings =
    "VadDet.Speech.Threshold = 0.5\nVadDet.Silent.Threshold = 0.5\n"
    "VadDet.Speech.MinTime = 0.05\nVadDet.Silent.MinTime = 0.1\n"
    "VadDet.Speech.Prior = 0.5\nVadDet.Silent.Prior = 0.5\n";

RunResult netcheck(const std::vector<std::string>& args) {
  return vadtest::runProgram(vadtest::binPath("netcheck"), args);
}

// Seeded runs of 1 to 30 frames of speech and silence with some ambiguous
// frames: speech posteriors 0.4 to 1 in speech, 0 to 0.6 in silence.
const vadtest::PosteriorRuns kRuns = {30, 0.4f, 0.6f};
const uint32_t kRunSeed = 5;

// The settings and a posterior file of 250 seeded frames.
void writeInputs(const std::string& par, const std::string& apost) {
  vadtest::writeFile(par, kSettings);
  std::vector<float> si, sp;
  vadtest::appendPosteriorRuns(250, kRunSeed, kRuns, &si, &sp);
  ASSERT_EQ(pfileWritePosteriors(apost.c_str(), si.data(), sp.data(), 250), 0);
}

// The header of a posterior file announcing nrow rows, with one row of data.
std::string writeAnnouncing(const TempDir& dir, const std::string& name, long nrow) {
  vadtest::Bytes b;
  b.str(pfileHeaderText(nrow, 2, 0, "2dff")).padTo(32768).be32(0).be32(0).beFloat(.5f).beFloat(.5f);
  vadtest::writeFile(dir.file(name), b.data());
  return dir.file(name);
}

}  // namespace

// Oracle: the detector itself, run in the test with the same settings (frame
// period 0.01 s) over the same file.
TEST(NetCheckCli, PrintsOneDecisionPerFrame) {
  TempDir dir;
  const std::string par = dir.file("vad.cfg"), apost = dir.file("chan1.wav.apost");
  ASSERT_NO_FATAL_FAILURE(writeInputs(par, apost));

  std::string want;
  {
    FILE* f = std::fopen(par.c_str(), "r");
    CSpeechNonSpeechANN det(0.01, f);
    ASSERT_EQ(det.start(apost.c_str()), 1);
    for (ESpeechFlag fl = det.detect(); fl != INVALID; fl = det.detect()) want += std::to_string(int(fl)) + "\n";
    std::fclose(f);
  }
  const RunResult r = netcheck({par, apost});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, want);
  size_t lines = 0;
  for (char c : r.out) lines += c == '\n';
  EXPECT_EQ(lines, 250u);
  // Both decisions occur: 2 (P) and 13 (S).
  EXPECT_NE(r.out.find("\n2\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n13\n"), std::string::npos);
}

TEST(NetCheckCli, MissingSettingsKeepTheirDefaults) {
  TempDir dir;
  const std::string par = dir.file("empty.cfg");
  vadtest::writeFile(par, "// nothing of the detector\n");
  std::vector<float> si(30, 0.9f), sp(30, 0.1f);
  const std::string apost = dir.file("p.apost");
  ASSERT_EQ(pfileWritePosteriors(apost.c_str(), si.data(), sp.data(), 30), 0);
  const RunResult r = netcheck({par, apost});
  EXPECT_EQ(r.status, 1);
  std::string want;
  for (int i = 0; i < 30; ++i) want += "2\n";
  EXPECT_EQ(r.out, want);
  EXPECT_NE(r.err.find("VadDet.Speech.MinTime"), std::string::npos) << r.err;
}

TEST(NetCheckCli, FailuresAndEmptyFilesPrintNoDecisions) {
  TempDir dir;
  const std::string par = dir.file("vad.cfg");
  vadtest::writeFile(par, kSettings);
  const std::string missing = dir.file("none.apost");
  const std::string zero = writeAnnouncing(dir, "zero.apost", 0);
  const std::string threeFeatures = dir.file("three.apost");
  vadtest::writeFile(threeFeatures, pfileHeaderText(5, 3, 0, "2dfff"));

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{}, 255, "usage: netcheck <vadcfg-file> <apost-file>\n"},
      {{par}, 255, "usage: netcheck <vadcfg-file> <apost-file>\n"},
      {{dir.file("no.cfg"), missing}, 255,
       "ERROR netcheck      41, can't open vadcfg-file; " + dir.file("no.cfg") + ": No such file or directory\n"},
      {{par, missing}, 255,
       "CSpeechNonSpeechANN::start: Can't open file '" + missing + "'\n" +
           "ERROR netcheck      42, can't open apost-file; " + missing + ": No such file or directory\n"},
      // A readable header the detector rejects for another reason.
      {{par, threeFeatures}, 255,
       "CSpeechNonSpeechANN::start: File should contain two 'features' (prob for 'sil' and prob for 'speech')\n"},
      // A file announcing no frame: the detector says so, the run prints nothing and is complete.
      {{par, zero}, 1, "CSpeechNonSpeechANN::start: File should contain data for at least one frame\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = netcheck(c.args);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }

  // A negative count is accepted by the detector: nothing to print, a completed run.
  const RunResult r = netcheck({par, writeAnnouncing(dir, "neg.apost", -2)});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// Decisions that cannot be written fail the run with the system's reason.
TEST(NetCheckCli, FullStandardOutputIsAnError) {
  TempDir dir;
  const std::string par = dir.file("vad.cfg"), apost = dir.file("chan1.wav.apost");
  ASSERT_NO_FATAL_FAILURE(writeInputs(par, apost));
  const RunResult r = vadtest::runProgram(
      "/bin/sh", {"-c", "exec \"$0\" \"$1\" \"$2\" > /dev/full", vadtest::binPath("netcheck"), par, apost});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "ERROR netcheck      45, can't write result file; standard output: No space left on device\n");
}

// Oracle: the same file with its values moved into 0 .. 1 by hand. Guard: the
// same rows well outside are refused (with their lines) and decide otherwise.
TEST(NetCheckCli, RoundingJustOutsideTheRangeDecidesAsTheBound) {
  TempDir dir;
  const std::string par = dir.file("vad.cfg");
  vadtest::writeFile(par, kSettings);
  std::vector<float> si, sp;
  vadtest::appendPosteriorRuns(400, kRunSeed, kRuns, &si, &sp);
  std::vector<float> siNear = si, spNear = sp, siBound = si, spBound = sp, siFar = si, spFar = sp;
  const float above = std::nextafter(1.0f, 2.0f);  // 1.0000001
  std::string refused;
  for (size_t f = 3; f < si.size(); f += 13) {
    const bool speech = sp[f] > 0.5f;
    (speech ? spNear : siNear)[f] = above;
    (speech ? siNear : spNear)[f] = -1e-7f;
    (speech ? spBound : siBound)[f] = 1.0f;
    (speech ? siBound : spBound)[f] = 0.0f;
    (speech ? spFar : siFar)[f] = 1.5f;
    (speech ? siFar : spFar)[f] = -0.5f;
    refused += "CSpeechNonSpeechANN::Read: " + std::to_string(f) + "-th frame: posteriors " +
               (speech ? "-0.5 and 1.5" : "1.5 and -0.5") + " are no probabilities\n";
  }
  auto run = [&](const char* name, const std::vector<float>& a, const std::vector<float>& b) {
    const std::string apost = dir.file(name);
    EXPECT_EQ(pfileWritePosteriors(apost.c_str(), a.data(), b.data(), long(a.size())), 0);
    return netcheck({par, apost});
  };
  const RunResult near = run("near.apost", siNear, spNear);
  const RunResult bound = run("bound.apost", siBound, spBound);
  const RunResult far = run("far.apost", siFar, spFar);
  EXPECT_EQ(bound.status, 1);
  EXPECT_EQ(bound.err, "");
  EXPECT_EQ(near.status, 1);
  EXPECT_EQ(near.err, "");
  EXPECT_EQ(near.out, bound.out);
  EXPECT_EQ(far.status, 1);
  EXPECT_EQ(far.err, refused);
  EXPECT_NE(far.out, bound.out);
}

TEST(NetCheckCli, DirectoryAsSettingsIsRefused) {
  TempDir dir;
  const RunResult r = netcheck({dir.path(), dir.file("x.apost")});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "ERROR netcheck      41, can't open vadcfg-file; " + dir.path() + ": Is a directory\n");
  EXPECT_EQ(r.out, "");
}
