// Hamming table and hysteresis zero crossings.
#include "hamming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

TEST(HammingWindow, TableOf256WithNormHalf) {
  CHammingWindow w(256, 0.5);
  const float* t = w.getTable();
  // 0.5 * (0.54 - 0.46) at both ends.
  EXPECT_FLOAT_EQ(t[0], 0.04f);
  EXPECT_FLOAT_EQ(t[255], 0.04f);
  unsigned argmax = 0;
  for (unsigned i = 0; i < 256; i++) {
    EXPECT_EQ(t[i], t[255 - i]) << i;  // symmetric
    EXPECT_LT(t[i], 0.5f);
    if (t[i] > t[argmax]) argmax = i;
  }
  EXPECT_TRUE(argmax == 127 || argmax == 128);
  EXPECT_EQ(t[127], t[128]);
  EXPECT_GT(t[127], 0.4999f);
  for (unsigned i = 0; i < 256; i++)
    EXPECT_EQ(t[i], float(0.5 * (0.54 - 0.46 * std::cos(2.0 * M_PI * i / 255.0)))) << i;
}

TEST(HammingWindow, SetNormScalesTableAndFactorAndMultWeighs) {
  CHammingWindow w(8, 0.5);
  std::vector<float> before(w.getTable(), w.getTable() + 8);
  w.setNorm(0.25);
  EXPECT_FLOAT_EQ(w.getNormFactor(), 0.125f);
  for (unsigned i = 0; i < 8; i++) EXPECT_EQ(w.getTable()[i], float(before[i] * 0.25)) << i;
  std::vector<float> x = {1, 2, 3, 4, 5, 6, 7, 8};
  w.mult(x.data());
  for (unsigned i = 0; i < 8; i++) EXPECT_EQ(x[i], float(i + 1) * w.getTable()[i]) << i;
}

TEST(HammingWindow, DcSubRemovesTheMean) {
  CHammingWindow w(4, 1.0);
  std::vector<float> x = {1, 2, 3, 6};
  w.dcSub(x.data());
  EXPECT_FLOAT_EQ(w.getWinAverage(), 3.0f);
  EXPECT_EQ(x, (std::vector<float>{-2, -1, 0, 3}));
}

TEST(ZeroCrossings, HysteresisExamples) {
  struct Case {
    std::vector<float> x;
    float count;
  } cases[] = {
      {{0.0f, 0.03f, -0.03f, -0.06f, 0.04f, 0.06f}, 2.0f},  // crossings at -0.06 and 0.06
      {{1, -1, 1, -1}, 3.0f},
      {{-1, 1, -1, 1}, 3.0f},
      {{0.04f, -0.04f, 0.04f, -0.04f}, 0.0f},  // inside the dead band
      {{0.0f, -0.0499f, 0.0499f}, 0.0f},       // just inside the thresholds
      {{0.0f, -0.05f, 0.05f}, 2.0f},             // float(-0.05) lies below the double -0.05; float(0.05) above 0.05
      {{5.0f}, 0.0f},                          // one value
      {{}, 0.0f},
      {{-0.01f, 0.06f, 0.0f, -0.06f}, 2.0f},   // x[0] below 0 starts negative
  };
  for (const Case& c : cases) EXPECT_EQ(hamming::countZC(c.x.data(), unsigned(c.x.size())), c.count);
  CHammingWindow w(4, 1.0);
  std::vector<float> alt = {1, -1, 1, -1, 1};
  EXPECT_EQ(w.countZC(alt.data()), 3.0f);  // only the window's Len values count
}

// The latch one sample at a time, as the definition reads.
float plainZC(const std::vector<float>& x) {
  if (x.size() < 2) return 0.0f;
  bool positive = x[0] >= 0.0f;
  unsigned count = 0;
  for (size_t i = 1; i < x.size(); i++) {
    if (positive && x[i] < -0.05) {
      count++;
      positive = false;
    } else if (!positive && x[i] > 0.05) {
      count++;
      positive = true;
    }
  }
  return float(count);
}

TEST(ZeroCrossings, MatchesTheSampleBySampleLatch) {
  // Values near and inside the dead band, long neutral runs across the 64-sample
  // words, every length up to 300.
  std::mt19937 gen(42);
  const float pool[] = {0.0f, 0.05f, -0.05f, 0.0499f, -0.0499f, 0.051f, -0.051f, 3.0f, -3.0f, 1e-30f, -0.0f};
  std::uniform_int_distribution<int> pick(0, 10), runLen(0, 90);
  for (unsigned len = 0; len <= 300; len++) {
    for (int rep = 0; rep < 4; rep++) {
      std::vector<float> x;
      while (x.size() < len) {
        float v = pool[pick(gen)];
        int n = rep == 3 ? runLen(gen) : 1;
        for (int k = 0; k < n && x.size() < len; k++) x.push_back(v);
      }
      ASSERT_EQ(hamming::countZC(x.data(), len), plainZC(x)) << len << " " << rep;
    }
  }
}

}  // namespace
