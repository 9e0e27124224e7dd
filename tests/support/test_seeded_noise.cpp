// The tests' seeded generator against published sequences: a change to it would
// silently give every test that draws from it other data.
#include "seeded_noise.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using vadtest::SeededNoise;

// Numerical Recipes in C (2nd ed., section 7.1) prints these states of ranqd1
// from a seed of 0.
TEST(SeededNoise, NumericalRecipesStatesFromSeedZero) {
  const uint32_t want[] = {0x3C6EF35F, 0x47502932, 0xD1CCF6E9, 0xAAF95334, 0x6252E503, 0x9F2EC686,
                           0x57FE6C2D, 0xA3D95FA8, 0x81FDBEE7, 0x94F0AF1A, 0xCBF633B1};
  SeededNoise rng(0);
  for (uint32_t w : want) EXPECT_EQ(rng.next(), w);
}

// The C standard's sample rand() after srand(1): (next / 65536) % 32768.
TEST(SeededNoise, AnsiCSampleRandFromSeedOne) {
  const uint32_t want[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};
  SeededNoise rng(1, vadtest::kLcgAnsiC);
  for (uint32_t w : want) EXPECT_EQ(rng.bits(16) % 32768u, w);
}

// Each draw is one step from the same state; the ranges hold at their ends.
TEST(SeededNoise, DrawsOfOneStepInTheirRanges) {
  SeededNoise a(7), b(7);
  for (int i = 0; i < 20000; ++i) {
    const uint32_t s = a.next();
    switch (i % 4) {
      case 0: {
        const float u = b.unit();
        EXPECT_EQ(double(u), double(s >> 8) / 16777216.0);
        EXPECT_LT(u, 1.0f);
        break;
      }
      case 1:
        // the sum in double, as tests that draw doubles wrote it
        EXPECT_EQ(double(b.symmetric()), double(s >> 8) / 16777216.0 * 2.0 - 1.0);
        break;
      case 2: EXPECT_EQ(b.bits(12), s >> 20); break;
      case 3: {
        const int v = b.within(20);
        EXPECT_EQ(v, int((s >> 16) % 41u) - 20);
        EXPECT_GE(v, -20);
        EXPECT_LE(v, 20);
        break;
      }
    }
  }
  EXPECT_EQ(a.next(), b.next());
}

TEST(SeededNoise, NoiseIsTheSymmetricDraws) {
  const std::vector<float> v = vadtest::noise(100, 9);
  SeededNoise rng(9);
  ASSERT_EQ(v.size(), 100u);
  for (float x : v) EXPECT_EQ(x, rng.symmetric());
}

// Speech frames 0.6 .. 1, silence 0 .. 0.4 raised to 0.05: every row in one
// of the two, both classes present, the rows appended up to n.
TEST(SeededNoise, PosteriorRunsInTheirRanges) {
  const vadtest::PosteriorRuns shape = {7, 0.6f, 0.4f, 0.05f};
  std::vector<float> si = {0.25f}, sp = {0.75f};
  vadtest::appendPosteriorRuns(500, 3, shape, &si, &sp);
  ASSERT_EQ(sp.size(), 500u);
  ASSERT_EQ(si.size(), 500u);
  EXPECT_EQ(sp[0], 0.75f);
  int speech = 0, silence = 0;
  for (size_t i = 1; i < sp.size(); ++i) {
    EXPECT_EQ(si[i], 1.0f - sp[i]) << i;
    if (sp[i] >= 0.6f && sp[i] < 1.0f) speech++;
    else if (sp[i] >= 0.05f && sp[i] < 0.4f) silence++;
    else ADD_FAILURE() << "row " << i << ": " << sp[i];
  }
  EXPECT_GT(speech, 100);
  EXPECT_GT(silence, 100);
}

}  // namespace
