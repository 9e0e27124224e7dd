// vadone end to end: the statistics pass when a signal ends early. The pass
// takes every channel and then the mix frame by frame and stops at the first
// record missing, so the signals read before that one in the frame have taken
// the frame as well. The expected report comes from the records of a front-end
// of the test's own over the frames each signal takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audiofiles.h"
#include "cli_fixture.h"
#include "gen2001.h"
#include "seeded_noise.h"
#include "testsupport.h"

namespace {

using namespace onecli;

// Frame 198 is the first frame that 2 s of samples lack (100 reads: 198 frames).
constexpr int kShortSeconds = 2;
constexpr int kExtraFrame = 198;
constexpr double kPi = 3.14159265358979323846;

// Low seeded noise, and over samples 160·198 + 96 .. 160·198 + 255, which of
// frames 0 .. 198 only frame 198 holds, a loud 7 kHz tone when burst: the
// frame's loudness and zero crossings above those of every frame before it.
std::vector<int16_t> noiseWithBurst(size_t n, uint32_t seed, bool burst) {
  std::vector<int16_t> s(n);
  vadtest::SeededNoise rng(seed);
  for (size_t i = 0; i < n; ++i) s[i] = int16_t(rng.within(20));
  if (burst)
    for (size_t i = 160 * kExtraFrame + 96; i < 160 * kExtraFrame + 256 && i < n; ++i)
      s[i] = int16_t(s[i] + std::lround(20000.0 * std::sin(2.0 * kPi * 7000.0 * double(i) / 16000.0)));
  return s;
}

struct sStats {
  float energymin = 1e30f, sumloudmax = -1e30f, modloudmax = -1e30f, zcratemax = -1e30f;
};

// Every record of a signal as the program's front-end computes it.
std::vector<gen2001::sPreFeature> recordsOf(const std::string& cfg, const std::string& name) {
  FILE* f = std::fopen(cfg.c_str(), "r");
  gen2001::CLeanFront fe(f);
  std::fclose(f);
  std::vector<gen2001::sPreFeature> out;
  if (fe.startOhrwerk(name.c_str()) == 0)
    while (gen2001::sPreFeature* r = fe.getNextPre()) out.push_back(*r);
  fe.clearOhrwerk();
  return out;
}

// Minimum energy and the maxima over frames 0 .. frames-1.
sStats statsOf(const std::vector<gen2001::sPreFeature>& r, int frames) {
  sStats s;
  for (int f = 0; f < frames; ++f) {
    s.energymin = std::min(s.energymin, r[size_t(f)].TotalEnergy);
    s.sumloudmax = std::max(s.sumloudmax, r[size_t(f)].SumLoud);
    s.modloudmax = std::max(s.modloudmax, r[size_t(f)].ModLoud);
    s.zcratemax = std::max(s.zcratemax, r[size_t(f)].ZCRate);
  }
  return s;
}

std::string statLines(const std::string& who, const sStats& s) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%s: Min energy: %f\n%s: Max sumloud: %f\n%s: Max modloud: %f\n%s: Max zcrate: %f\n",
                who.c_str(), double(s.energymin), who.c_str(), double(s.sumloudmax), who.c_str(),
                double(s.modloudmax), who.c_str(), double(s.zcratemax));
  return buf;
}

TEST(VadOneCliStats, SignalsBeforeTheFirstThatEndsTakeItsFrame) {
  struct Case {
    const char* what;
    int shortSignal;       // 1: channel 1, 2: the mix
    std::vector<int> take;  // frames of channel 0, channel 1, the mix that feed the statistics
  } cases[] = {
      // Channel 0 comes before channel 1 in the frame; the mix after it.
      {"channel 1 ends", 1, {kExtraFrame + 1, kExtraFrame, kExtraFrame}},
      // Both channels come before the mix.
      {"the mix ends", 2, {kExtraFrame + 1, kExtraFrame + 1, kExtraFrame}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Meeting m("FrameWise");
    const std::vector<std::string> files = {m.Chan[0], m.Chan[1], m.Mix};
    for (int s = 0; s < 3; ++s) {
      const size_t n = size_t(s == c.shortSignal ? kShortSeconds : kSeconds) * 16000;
      // Every signal that still has frame 198 holds a burst there.
      vadtest::writeAudioFile(files[size_t(s)], vadtest::AudioFormat::NIST,
                              noiseWithBurst(n, uint32_t(7 + s), s != c.shortSignal));
    }
    std::string want = "Determine minima and maxima of special features ...\n... DONE\n\n";
    std::vector<sStats> st;
    for (int s = 0; s < 3; ++s) {
      const std::vector<gen2001::sPreFeature> r = recordsOf(m.Dir.file("ohrwerk.cfg"), files[size_t(s)]);
      ASSERT_EQ(int(r.size()), s == c.shortSignal ? kExtraFrame : kFrames);
      st.push_back(statsOf(r, c.take[size_t(s)]));
      if (s == c.shortSignal) continue;
      // The fixture: frame 198 shows in the report whether it is taken or not.
      const sStats before = statsOf(r, kExtraFrame);
      EXPECT_GT(r[kExtraFrame].SumLoud, before.sumloudmax) << s;
      EXPECT_GT(r[kExtraFrame].ZCRate, before.zcratemax) << s;
    }
    want += statLines("channel 0", st[0]) + statLines("channel 1", st[1]) + statLines("mixfile", st[2]);
    want += "Determine length of signal-files ...\n";
    const RunResult r = m.run();
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t at = r.err.find("Determine minima and maxima");
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(at, want.size()), want);
  }
}

}  // namespace
