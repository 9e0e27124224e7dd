// End to end: the built vadscan on posterior files as a classifier writes them
// (float softmax, rows an ulp outside 0 .. 1), and the VAD_THREADS warning.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pfile.h"
#include "seeded_noise.h"
#include "testsupport.h"
#include "../common/threads_fixture.h"
#include "vadscan_fixture.h"

namespace {

// One posterior file three ways: as the classifier stored it, rounded into
// 0 .. 1, and with its rounded rows spoilt well beyond the bounds.
struct Posteriors {
  std::vector<float> Si, Sp;                // as stored (some rows just outside)
  std::vector<float> SiClamped, SpClamped;  // each value moved into 0 .. 1
  std::vector<float> SiSpoilt, SpSpoilt;    // the outside rows at -0.5 / 1.5
  long Outside = 0;                         // rows with a value outside 0 .. 1
};

float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// A single-precision softmax of seeded logits that follow the channel's script
// (some frames ambiguous); about one row in twelve gets the rounding a softmax
// may give at its extremes: the winner 1 + 1 or 2 ulp, 1 or 1 - 1 ulp, the
// loser a tiny negative, 0 or a tiny positive.
Posteriors classifierPosteriors(int chan, int nChan, int rows, uint32_t seed) {
  vadtest::SeededNoise rng(seed);
  auto next = [&rng]() { return rng.unit(); };
  const float above = std::nextafter(1.0f, 2.0f);  // 1.00000012
  const float extremes[][2] = {{above, -1e-7f},
                               {above, 0.0f},
                               {1.0f, -6e-8f},
                               {above, 1e-8f},
                               {std::nextafter(above, 2.0f), -std::nextafter(0.0f, 1.0f)},
                               {std::nextafter(1.0f, 0.0f), -6e-8f}};
  Posteriors p;
  for (int f = 0; f < rows; ++f) {
    const bool on = chan == nChan ? (f / vadfix::kTurnFrames) % (nChan + 1) != nChan : vadfix::speaks(chan, f, nChan);
    const float u = next();
    float d = (on ? 1.0f : -1.0f) * (2.0f + 14.0f * next());  // speech logit minus silence logit
    if (u < 0.1f) d = 2.0f * next() - 1.0f;
    const float m = d > 0.0f ? d : 0.0f;
    const float eSi = std::exp(0.0f - m), eSp = std::exp(d - m), sum = eSi + eSp;
    float si = eSi / sum, sp = eSp / sum;
    if (u > 11.0f / 12.0f) {
      const float* e = extremes[size_t(next() * 6.0f) % 6];
      (on ? sp : si) = e[0];
      (on ? si : sp) = e[1];
    }
    const bool outside = si != clamp01(si) || sp != clamp01(sp);
    p.Outside += outside;
    p.Si.push_back(si);
    p.Sp.push_back(sp);
    p.SiClamped.push_back(clamp01(si));
    p.SpClamped.push_back(clamp01(sp));
    p.SiSpoilt.push_back(outside ? (on ? -0.5f : 1.5f) : si);
    p.SpSpoilt.push_back(outside ? (on ? 1.5f : -0.5f) : sp);
  }
  return p;
}

using Image = threadfix::sRunImage;

Image runVadscan(const vadfix::Meeting& m, const std::string& outDir) {
  return threadfix::runImage(vadtest::binPath("vadscan"), m.args(), outDir);
}

// Oracle: the same meeting with its posterior files rounded into the range, as
// a stored 0 or 1 is taken. Guard: the rows that differ matter, since the same
// rows refused (well outside) give other transcripts.
TEST(VadScanCliPosteriors, ClassifierRoundingGivesTheTranscriptsOfTheRoundedFiles) {
  vadtest::TempDir dir;
  vadfix::MeetingPlan plan;
  plan.ChanNames = {"spk1.sph", "spk2.sph", "spk3.sph"};
  plan.Frames = 3000;
  vadfix::Meeting m = vadfix::writeMeeting(dir, plan);
  const std::string outDir = dir.file("out");
  m.Out = outDir + "/meeting";

  std::vector<std::string> files = m.Chans;
  files.push_back(m.Mix);
  std::vector<Posteriors> post;
  for (size_t i = 0; i < files.size(); ++i)
    post.push_back(classifierPosteriors(int(i), int(m.Chans.size()), plan.Frames, uint32_t(17 + i)));
  auto write = [&](std::vector<float> Posteriors::*si, std::vector<float> Posteriors::*sp) {
    for (size_t i = 0; i < files.size(); ++i) {
      const Posteriors& p = post[i];
      ASSERT_EQ(pfileWritePosteriors((files[i] + ".apost").c_str(), (p.*si).data(), (p.*sp).data(), long(plan.Frames)),
                0);
    }
  };
  for (const Posteriors& p : post) EXPECT_GT(p.Outside, 50);

  ASSERT_NO_FATAL_FAILURE(write(&Posteriors::Si, &Posteriors::Sp));
  const Image stored = runVadscan(m, outDir);
  ASSERT_NO_FATAL_FAILURE(write(&Posteriors::SiClamped, &Posteriors::SpClamped));
  const Image clamped = runVadscan(m, outDir);
  ASSERT_NO_FATAL_FAILURE(write(&Posteriors::SiSpoilt, &Posteriors::SpSpoilt));
  const Image spoilt = runVadscan(m, outDir);

  EXPECT_EQ(clamped.Status, 0) << clamped.Err;
  EXPECT_EQ(stored.Status, clamped.Status);
  EXPECT_EQ(stored.Out, clamped.Out);
  EXPECT_EQ(stored.Err, clamped.Err);
  EXPECT_EQ(stored.Err.find("are no probabilities"), std::string::npos) << stored.Err;
  ASSERT_EQ(stored.Files.size(), clamped.Files.size());
  ASSERT_GE(clamped.Files.count("meeting"), 1u);
  for (const auto& kv : clamped.Files) {
    auto it = stored.Files.find(kv.first);
    ASSERT_NE(it, stored.Files.end()) << kv.first;
    EXPECT_TRUE(it->second == kv.second) << kv.first << " differs";
  }

  EXPECT_NE(spoilt.Err.find("-th frame: posteriors -0.5 and 1.5 are no probabilities\n"), std::string::npos)
      << spoilt.Err;
  EXPECT_NE(spoilt.Files, clamped.Files) << "the rows outside 0 .. 1 do not matter to this meeting";
}

// The warning of a VAD_THREADS the pool cannot take; an empty one is unset.
TEST(VadScanCliPosteriors, VadThreadsEmptyUnsetOrInvalid) {
  vadtest::TempDir dir;
  vadfix::Meeting m = vadfix::writeMeeting(dir, vadfix::MeetingPlan());
  const std::string outDir = dir.file("out");
  m.Out = outDir + "/meeting";
  const std::string head = "!Warn thread_pool   10, VAD_THREADS is ";
  struct Case {
    const char* value;  // null: unset
    std::string warning;
  } cases[] = {
      {nullptr, ""},
      {"", ""},
      {"2", ""},
      {"0", head + "not a positive number, all cores used: 0\n"},
      {"-3", head + "not a positive number, all cores used: -3\n"},
      {"abc", head + "not a number, all cores used: abc\n"},
      {"99999999999999999999", head + "out of range, all cores used: 99999999999999999999\n"},
  };
  ::unsetenv("VAD_THREADS");
  const Image unset = runVadscan(m, outDir);
  ASSERT_EQ(unset.Status, 0) << unset.Err;
  EXPECT_EQ(unset.Err.find("thread_pool"), std::string::npos) << unset.Err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? std::string("'") + c.value + "'" : std::string("unset"));
    if (c.value)
      ::setenv("VAD_THREADS", c.value, 1);
    else
      ::unsetenv("VAD_THREADS");
    const Image img = runVadscan(m, outDir);
    ::unsetenv("VAD_THREADS");
    EXPECT_EQ(img.Status, 0);
    // The warning comes once; the rest of the run is unchanged.
    std::string err = img.Err;
    if (!c.warning.empty()) {
      const size_t at = err.find(c.warning);
      ASSERT_NE(at, std::string::npos) << err;
      err.erase(at, c.warning.size());
    }
    EXPECT_EQ(err, unset.Err);
    EXPECT_EQ(img.Out, unset.Out);
    EXPECT_EQ(img.Files, unset.Files);
  }
}

}  // namespace
