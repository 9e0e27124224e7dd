// Delta features of vadscan-e: CalcDelta on hand-made items and the five-frame
// lists of the program against CalcDelta on fresh copies.
#include "vecitem.h"

#include <gtest/gtest.h>

#include <vector>

#include "obj_list.h"
#include "older.h"

namespace {

// A record whose 25 values are base + step * i for value i, every band rising by
// rise per frame f.
sPreFeature frameRecord(int f, float rise) {
  sPreFeature r{};
  float* v = reinterpret_cast<float*>(&r);
  for (int i = 0; i < kOlderRecordLen; ++i) v[i] = 0.25f * float(i) + 1.0f;
  for (int b = 0; b < kPreSpecLen; ++b) v[kFeatSpec + b] += rise * float(f) + 0.125f * float(b * b);
  return r;
}

const float* values(const sPreFeature* r) { return reinterpret_cast<const float*>(r); }

// The middle record CalcDelta must give for the given frames (oldest first),
// computed directly: merged pairs of the middle frame and weighted pair sums.
std::vector<float> expectedDelta(const std::vector<sPreFeature>& frames) {
  const float w[5] = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f};
  const float* mid = values(&frames[2]);
  std::vector<float> out(mid, mid + kOlderRecordLen);
  for (int m = 0; m < 10; ++m) {
    out[size_t(kFeatSpec + m)] = mid[kFeatSpec + 2 * m] + mid[kFeatSpec + 2 * m + 1];
    float d1 = 0.0f, d2 = 0.0f;
    for (size_t k = 0; k < frames.size() && k < 5; ++k) {
      d1 += w[k] * values(&frames[k])[kFeatSpec + 2 * m];
      d2 += w[k] * values(&frames[k])[kFeatSpec + 2 * m + 1];
    }
    out[size_t(kFeatSpec + 10 + m)] = d1 + d2;
  }
  return out;
}

TEST(CalcDelta, BandsRisingOnePerFrameGiveDeltaTen) {
  CListOfObj items;
  std::vector<sPreFeature> frames;
  for (int f = 0; f < 5; ++f) {
    frames.push_back(frameRecord(f, 1.0f));
    items.addTail(new CVecItem(&frames.back()));
  }
  sPreFeature* r = CalcDelta(items);
  ASSERT_NE(r, nullptr);
  // The record of the third item, rewritten in place; the list is unchanged.
  EXPECT_EQ(r, static_cast<CVecItem*>(items.getHead()->Next->Next->ObjPtr)->Feat);
  EXPECT_EQ(items.getNrEntries(), 5);
  const float* v = values(r);
  const float* mid = values(&frames[2]);
  for (int i = 0; i < kFeatSpec; ++i) EXPECT_EQ(v[i], mid[i]) << i;
  EXPECT_EQ(v[kOlderRecordLen - 1], mid[kOlderRecordLen - 1]);
  for (int m = 0; m < 10; ++m) {
    EXPECT_EQ(v[kFeatSpec + m], mid[kFeatSpec + 2 * m] + mid[kFeatSpec + 2 * m + 1]) << m;
    // Pair values rise by 2 per frame: -1 * -4 + -0.5 * -2 + 0.5 * 2 + 1 * 4 = 10.
    EXPECT_FLOAT_EQ(v[kFeatSpec + 10 + m], 10.0f) << m;
  }
  // The other items keep their values.
  const float* first = values(static_cast<CVecItem*>(items.getHead()->ObjPtr)->Feat);
  for (int i = 0; i < kOlderRecordLen; ++i) EXPECT_EQ(first[i], values(&frames[0])[i]);
}

TEST(CalcDelta, IdenticalItemsGiveZeroDeltas) {
  CListOfObj items;
  const sPreFeature r0 = frameRecord(3, 0.0f);
  for (int f = 0; f < 5; ++f) items.addTail(new CVecItem(&r0));
  sPreFeature* r = CalcDelta(items);
  ASSERT_NE(r, nullptr);
  const float* v = values(r);
  for (int m = 0; m < 10; ++m) {
    EXPECT_EQ(v[kFeatSpec + m], values(&r0)[kFeatSpec + 2 * m] + values(&r0)[kFeatSpec + 2 * m + 1]);
    EXPECT_EQ(v[kFeatSpec + 10 + m], 0.0f);
  }
}

TEST(CalcDelta, ShortAndLongLists) {
  // Fewer than three items: no middle record. Three or four: the third item with
  // the weights of the items present. More than five: only the first five count.
  for (int n = 0; n <= 7; ++n) {
    SCOPED_TRACE(n);
    CListOfObj items;
    std::vector<sPreFeature> frames;
    for (int f = 0; f < n; ++f) {
      frames.push_back(frameRecord(f, 1.5f));
      items.addTail(new CVecItem(&frames.back()));
    }
    sPreFeature* r = CalcDelta(items);
    if (n < 3) {
      EXPECT_EQ(r, nullptr);
      continue;
    }
    ASSERT_NE(r, nullptr);
    std::vector<float> want = expectedDelta(frames);
    for (int i = 0; i < kOlderRecordLen; ++i) EXPECT_EQ(values(r)[i], want[size_t(i)]) << i;
  }
}

TEST(CDeltaLists, EveryFrameGetsTheDeltaOfTheFrameTwoBehindFromUnmergedNeighbours) {
  // Irregular bands, so a merged neighbour would change the deltas.
  const int kFrames = 12;
  std::vector<sPreFeature> frames;
  for (int f = 0; f < kFrames; ++f) {
    sPreFeature r = frameRecord(f, 0.75f);
    float* v = reinterpret_cast<float*>(&r);
    for (int b = 0; b < kPreSpecLen; ++b) v[kFeatSpec + b] *= float(1 + (f * 7 + b * 3) % 5);
    frames.push_back(r);
  }
  CDeltaLists lists(2);
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE(f);
    sPreFeature* r = lists.step(1, &frames[size_t(f)]);
    EXPECT_EQ(lists.last(1), r);
    EXPECT_EQ(lists.size(1), f < 4 ? f + 1 : 4);  // the head goes once five are present
    EXPECT_EQ(lists.last(0), nullptr);            // the other signal is untouched
    if (f < 2) {
      EXPECT_EQ(r, nullptr);
      continue;
    }
    ASSERT_NE(r, nullptr);
    // Oracle: CalcDelta on fresh copies of the frames the list holds.
    const int first = f < 4 ? 0 : f - 4;
    std::vector<sPreFeature> window(frames.begin() + first, frames.begin() + f + 1);
    std::vector<float> want = expectedDelta(window);
    for (int i = 0; i < kOlderRecordLen; ++i) EXPECT_EQ(values(r)[i], want[size_t(i)]) << i;
  }
}

}  // namespace
