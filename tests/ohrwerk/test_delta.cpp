// Delta and delta-delta features over the look-ahead ring: closed forms on
// ramps and parabolas, the ring's wrap-around, the fields left alone, and the
// length checks.
#include "delta.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A ring linked as the look-ahead preprocessor links it: Next/Last one step,
// DeltaForw/DeltaBack two steps, modulo the size.
std::vector<sFeatBufEntry> makeRing(int n) {
  std::vector<sFeatBufEntry> r;
  r.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    r[size_t(i)] = sFeatBufEntry();
    r[size_t(i)].Next = &r[size_t((i + 1) % n)];
    r[size_t(i)].Last = &r[size_t((i + n - 1) % n)];
    r[size_t(i)].DeltaForw = &r[size_t((i + 2) % n)];
    r[size_t(i)].DeltaBack = &r[size_t((i + n - 2) % n)];
  }
  return r;
}

float* preVec(sFeatBufEntry& e) { return &e.Vec.Pre.TotalEnergy; }
float* normVec(sFeatBufEntry& e) { return &e.Vec.Norm.TotalEnergy; }
float* deltaVec(sFeatBufEntry& e) { return &e.Vec.Delta.TotalEnergy; }
float* dnormVec(sFeatBufEntry& e) { return &e.Vec.DNorm.TotalEnergy; }
const unsigned kRec = 26;  // floats of sPreFeature / sDeltaFeature

// Feature i of frame k follows f(i, k); Norm value i follows g(i, k).
void fill(std::vector<sFeatBufEntry>& r, const std::function<float(unsigned, int)>& f,
          const std::function<float(unsigned, int)>& g) {
  for (size_t k = 0; k < r.size(); ++k) {
    for (unsigned i = 0; i < kRec; ++i) preVec(r[k])[i] = f(i, int(k));
    for (unsigned i = 0; i < 4; ++i) normVec(r[k])[i] = g(i, int(k));
  }
}

TEST(DeltaCombine, ClosedForms) {
  // Energies 10, 20, 30, 40, 50 at offsets -2..+2: -10 - 10 + 20 + 50 = 50.
  const float m2 = 10, m1 = 20, p1 = 40, p2 = 50;
  float out = -1;
  deltaCombine(&m2, &m1, &p1, &p2, 1, &out);
  EXPECT_EQ(out, 50.0f);
  // Constants give 0, a ramp of slope s gives 5 s, element by element.
  const float a[3] = {7, -2, 0}, b[3] = {7, -1, 3}, c[3] = {7, 1, 9}, d[3] = {7, 2, 12};
  float o[3];
  deltaCombine(a, b, c, d, 3, o);
  EXPECT_EQ(o[0], 0.0f);
  EXPECT_EQ(o[1], 5.0f);   // slope 1
  EXPECT_EQ(o[2], 15.0f);  // slope 3
  // n = 0 writes nothing.
  o[0] = 42;
  deltaCombine(a, b, c, d, 0, o);
  EXPECT_EQ(o[0], 42.0f);
}

TEST(DeltaFeature, RampsGiveFiveTimesTheSlopeAroundTheRing) {
  auto ring = makeRing(8);
  // Feature i of frame k: 100 i + (i + 1) k, so every field has its own slope;
  // Norm value i: 0.5 (i + 1) k. Entry 0 and 7 see the wrap-around.
  fill(ring, [](unsigned i, int k) { return float(100 * i + (i + 1) * unsigned(k)); },
       [](unsigned i, int k) { return 0.5f * float(i + 1) * float(k); });
  CDeltaFeature delta(20, 20);
  for (int k = 2; k <= 5; ++k) {
    sFeatBufEntry& e = ring[size_t(k)];
    e.Vec.Delta.Further[0] = e.Vec.Delta.Further[1] = -9.0f;
    delta.calcDelta(&e);
    for (unsigned i = 0; i < 4 + 20; ++i) EXPECT_EQ(deltaVec(e)[i], 5.0f * float(i + 1)) << k << " " << i;
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(dnormVec(e)[i], 2.5f * float(i + 1)) << k << " " << i;
    // The two further values are not differenced.
    EXPECT_EQ(e.Vec.Delta.Further[0], -9.0f);
    EXPECT_EQ(e.Vec.Delta.Further[1], -9.0f);
  }
  // Entry 0 reaches back to entries 6 and 7: energies 600+..., a jump of the ramp.
  delta.calcDelta(&ring[0]);
  const float e0 = -1.0f * 6 - 0.5f * 7 + 0.5f * 1 + 1.0f * 2;  // energy = k for feature 0
  EXPECT_EQ(ring[0].Vec.Delta.TotalEnergy, e0);
}

TEST(DeltaFeature, ParabolaGivesConstantDeltaDelta) {
  // f(k) = c k^2: Delta(k) = sum (j/2) c (k+j)^2 = 10 c k, DDelta = 5 * 10 c = 50 c.
  auto ring = makeRing(16);
  fill(ring, [](unsigned i, int k) { return float(i + 1) * float(k * k); },
       [](unsigned i, int k) { return float(i) * float(k * k); });
  CDeltaFeature delta(20, 20);
  for (int k = 2; k <= 13; ++k) delta.calcDelta(&ring[size_t(k)]);
  for (int k = 4; k <= 11; ++k) {
    sFeatBufEntry& e = ring[size_t(k)];
    EXPECT_EQ(e.Vec.Delta.TotalEnergy, 10.0f * float(k));
    delta.calcDDelta(&e);
    for (unsigned i = 0; i < 24; ++i)
      EXPECT_EQ((&e.Vec.DDelta.TotalEnergy)[i], 50.0f * float(i + 1)) << k << " " << i;
    for (unsigned i = 0; i < 4; ++i)
      EXPECT_EQ((&e.Vec.DDNorm.TotalEnergy)[i], 50.0f * float(i)) << k << " " << i;
    // calcDDelta touches neither Delta nor DNorm.
    EXPECT_EQ(e.Vec.Delta.ZCRate, 20.0f * float(k));
  }
}

TEST(DeltaFeature, ShorterBandCountLeavesTheOtherBands) {
  auto ring = makeRing(5);
  fill(ring, [](unsigned, int k) { return float(k); }, [](unsigned, int) { return 0.0f; });
  CDeltaFeature delta(12, 12);
  EXPECT_EQ(delta.getDeltaSpecLen(), 12u);
  sFeatBufEntry& e = ring[2];
  for (float& v : e.Vec.Delta.Spec) v = 3.25f;
  delta.calcDelta(&e);
  for (unsigned b = 0; b < 20; ++b) EXPECT_EQ(e.Vec.Delta.Spec[b], b < 12 ? 5.0f : 3.25f) << b;
}

TEST(DeltaFeature, LengthChecksAreFatal) {
  EXPECT_EXIT(CDeltaFeature(20, 24), ::testing::ExitedWithCode(1),
              ::testing::Eq("FATAL featcalc     438, 'CDeltaFeature' spec.length != deltaspec.length\n"));
  // Equal but longer than the record's bands: would write past the record.
  EXPECT_EXIT(CDeltaFeature(25, 25), ::testing::ExitedWithCode(1),
              ::testing::Eq("FATAL featcalc     439, 'CDeltaFeature' deltaspec.length > bands of the "
                            "feature record\n"));
}

}  // namespace
