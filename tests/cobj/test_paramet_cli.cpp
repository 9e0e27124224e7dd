// End-to-end: a number glued to other text in a parameter file, read by a
// built program (netcheck, whose detector settings are floats).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pfile.h"
#include "seeded_noise.h"
#include "testsupport.h"

using vadtest::RunResult;
using vadtest::TempDir;

namespace {

// The detector's settings with MinTime given as minTime ("" leaves the key out).
std::string settings(const std::string& minTime) {
  std::string s = "VadDet.Speech.Threshold = 0.5\nVadDet.Silent.Threshold = 0.5\n";
  if (!minTime.empty()) s += "VadDet.Speech.MinTime = " + minTime + "\n";
  return s + "VadDet.Silent.MinTime = 0.05\nVadDet.Speech.Prior = 0.5\nVadDet.Silent.Prior = 0.5\n";
}

// Seeded runs of 1 to 30 frames of speech and silence: speech posteriors 0.55
// to 1 in speech, 0 to 0.45 in silence.
const vadtest::PosteriorRuns kRuns = {30, 0.55f, 0.45f};

}  // namespace

// Oracle: a glued value reads as a missing one, so the run equals the run whose
// file lacks the key: the same ERROR line, the same decisions.
TEST(ParametCli, GluedNumberKeepsTheDefaultWithItsErrorLine) {
  TempDir dir;
  const std::string apost = dir.file("chan1.wav.apost");
  std::vector<float> si, sp;
  vadtest::appendPosteriorRuns(300, 11, kRuns, &si, &sp);
  ASSERT_EQ(pfileWritePosteriors(apost.c_str(), si.data(), sp.data(), 300), 0);
  auto run = [&](const std::string& name, const std::string& minTime) {
    vadtest::writeFile(dir.file(name), settings(minTime));
    return vadtest::runProgram(vadtest::binPath("netcheck"), {dir.file(name), apost});
  };
  const std::string errorLine = "ERROR paramet      254, 'CParFloat' can't read value for: VadDet.Speech.MinTime\n";

  const RunResult missing = run("missing.cfg", "");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, errorLine);
  // Guard: the digits before the comma, as the glued value once read, decide otherwise.
  const RunResult zero = run("zero.cfg", "0");
  EXPECT_EQ(zero.err, "");
  EXPECT_NE(zero.out, missing.out);

  for (const char* glued : {"0,3", "0.3s", "0.3VadDet.Silent.MinTime"}) {
    const RunResult r = run("glued.cfg", glued);
    EXPECT_EQ(r.status, 1) << glued;
    EXPECT_EQ(r.err, errorLine) << glued;
    EXPECT_EQ(r.out, missing.out) << glued;
  }

  // Text after a blank is not the number's.
  const RunResult plain = run("plain.cfg", "0.3");
  const RunResult rest = run("rest.cfg", "0.3 seconds");
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(rest.status, 1);
  EXPECT_EQ(rest.err, "");
  EXPECT_EQ(rest.out, plain.out);
  EXPECT_NE(plain.out, missing.out);
}
