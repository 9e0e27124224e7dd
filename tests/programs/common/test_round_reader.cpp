// The round reader: the order of the reads of a single-threaded run, the reads on
// the pool, and the same first end either way.
#include "round_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

struct sFakeFront {
  bool Shares;
  bool sharesFilterMemory() const { return Shares; }
};

TEST(RoundReader, TheFirstFrontEndTellsWhetherReadsKeepTheirOrder) {
  sFakeFront on{true}, off{false};
  EXPECT_TRUE(ReadsInOrder(std::vector<sFakeFront*>{&on, &off}));
  EXPECT_FALSE(ReadsInOrder(std::vector<sFakeFront*>{&off, &on}));
  EXPECT_FALSE(ReadsInOrder(std::vector<sFakeFront*>{}));
  EXPECT_FALSE(ReadsInOrder(std::vector<sFakeFront*>{nullptr}));
}

// Signals of the given lengths (frames), a round of frames frames.
struct Case {
  const char* what;
  std::vector<int> lengths;
  int frames;
};
const Case kCases[] = {
    {"no signal ends", {5, 6, 9}, 4},
    {"the second signal ends inside the round", {9, 2, 9}, 4},
    {"two signals end, the later one first in time", {3, 9, 1}, 4},
    {"a signal ends at the round's edge", {9, 4, 9}, 4},
    {"a signal without frames", {9, 9, 0}, 3},
    {"one signal", {2}, 5},
    {"an empty round", {3, 3}, 0},
};

// The first frame k that a signal lacks and the first such signal (frames and
// -1 when none), from got as the passes read it.
std::pair<int, int> firstEnd(const std::vector<int>& got, int frames) {
  for (int k = 0; k < frames; ++k)
    for (size_t s = 0; s < got.size(); ++s)
      if (k >= got[s]) return {k, int(s)};
  return {frames, -1};
}

TEST(RoundReader, InOrderReadsFrameByFrameUpToTheFirstSignalWithoutAFrame) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const int signals = int(c.lengths.size());
    std::vector<std::pair<int, int>> calls;
    std::vector<int> got;
    ReadRound(
        signals, c.frames, true,
        [&](int s, int k) {
          calls.emplace_back(s, k);
          return k < c.lengths[size_t(s)];
        },
        got);
    // The order written out: frame-major, up to and with the first failing read.
    std::vector<std::pair<int, int>> want;
    std::vector<int> wantGot(size_t(signals), c.frames);
    bool stop = false;
    for (int k = 0; k < c.frames && !stop; ++k)
      for (int s = 0; s < signals && !stop; ++s) {
        want.emplace_back(s, k);
        if (k >= c.lengths[size_t(s)]) wantGot[size_t(s)] = k, stop = true;
      }
    EXPECT_EQ(calls, want);
    EXPECT_EQ(got, wantGot);
  }
}

TEST(RoundReader, OnThePoolEverySignalReadsToItsOwnEndWithTheSameFirstEnd) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const int signals = int(c.lengths.size());
    std::mutex lock;
    std::vector<std::vector<int>> perSignal{size_t(signals)};
    std::vector<int> got, gotInOrder;
    ReadRound(
        signals, c.frames, false,
        [&](int s, int k) {
          std::lock_guard<std::mutex> hold(lock);
          perSignal[size_t(s)].push_back(k);
          return k < c.lengths[size_t(s)];
        },
        got);
    for (int s = 0; s < signals; ++s) {
      const int len = std::min(c.lengths[size_t(s)], c.frames);
      EXPECT_EQ(got[size_t(s)], len) << "signal " << s;
      // Frames 0 .. len in order, the last one the failing read when it ended.
      std::vector<int> want;
      for (int k = 0; k < c.frames && k <= len; ++k) want.push_back(k);
      EXPECT_EQ(perSignal[size_t(s)], want) << "signal " << s;
    }
    ReadRound(
        signals, c.frames, true, [&](int s, int k) { return k < c.lengths[size_t(s)]; }, gotInOrder);
    EXPECT_EQ(firstEnd(got, c.frames), firstEnd(gotInOrder, c.frames));
  }
}

}  // namespace
