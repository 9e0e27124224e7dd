// The kept frame values: what a restart gives again, what it reads again, and
// the end of a signal, against a source over a list written in the test.
#include "frame_values.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Frame f has TotalEnergy f, SumLoud 10 f, ModLoud 100 f, ZCRate 1000 f; the
// calls are counted.
class CListSource : public CFrameValueSource {
 public:
  explicit CListSource(int frames) : Frames(frames) {}
  sPreFeature* next() override {
    ++Reads;
    if (Pos >= Frames) return nullptr;
    Rec = sPreFeature{};
    const float f = float(Pos++);
    Rec.TotalEnergy = f, Rec.SumLoud = 10 * f, Rec.ModLoud = 100 * f, Rec.ZCRate = 1000 * f;
    return &Rec;
  }
  bool skip() override {
    ++Skips;
    return Pos < Frames ? (++Pos, true) : false;
  }
  int restart() override {
    ++Restarts;
    Pos = 0;
    return Fails ? -1 : 0;
  }
  int Frames, Pos = 0, Reads = 0, Skips = 0, Restarts = 0;
  bool Fails = false;
  sPreFeature Rec{};
};

struct Kept {
  explicit Kept(int frames, size_t most) {
    auto list = std::make_unique<CListSource>(frames);
    Inner = list.get();
    Src = std::make_unique<CKeptFrameValues>(std::move(list), most);
  }
  CListSource* Inner;
  std::unique_ptr<CKeptFrameValues> Src;
};

// The frames a source gives up to its end or n, as "e/s/m/z;" per frame.
std::string readAll(CFrameValueSource& s, int n = 1000) {
  std::string out;
  for (int k = 0; k < n; ++k) {
    const sPreFeature* r = s.next();
    if (!r) break;
    out += std::to_string(int(r->TotalEnergy)) + "/" + std::to_string(int(r->SumLoud)) + "/" +
           std::to_string(int(r->ModLoud)) + "/" + std::to_string(int(r->ZCRate)) + ";";
  }
  return out;
}

std::string listOf(int frames) {
  CListSource l(frames);
  return readAll(l);
}

TEST(KeptFrameValues, ARestartAfterTheEndGivesTheKeptValuesWithoutReadingAgain) {
  for (int frames : {0, 1, 5}) {
    SCOPED_TRACE(std::to_string(frames) + " frames");
    Kept k(frames, 10);
    EXPECT_EQ(readAll(*k.Src), listOf(frames));
    EXPECT_TRUE(k.Src->complete());
    EXPECT_EQ(k.Src->keptFrames(), size_t(frames));
    const int reads = k.Inner->Reads;
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(k.Src->restart(), 0);
      EXPECT_EQ(readAll(*k.Src), listOf(frames));
      EXPECT_EQ(k.Src->next(), nullptr) << "after the end";
    }
    // Passing frames counts them from the kept values too.
    ASSERT_EQ(k.Src->restart(), 0);
    int passed = 0;
    while (k.Src->skip()) ++passed;
    EXPECT_EQ(passed, frames);
    EXPECT_EQ(k.Inner->Reads, reads);
    EXPECT_EQ(k.Inner->Restarts, 0);
    EXPECT_EQ(k.Inner->Skips, 0);
  }
}

TEST(KeptFrameValues, ReadsThatStopShortOfTheEndAreMadeAgain) {
  struct Case {
    const char* what;
    int frames;
    size_t most;
    int readFirst;  // frames read before the restart
  } cases[] = {
      {"stopped before the end", 5, 10, 3},
      {"stopped at the last frame, the end not seen", 5, 10, 5},
      // *BAD* more frames than may be kept: the list must not pass for the signal
      {"more frames than kept", 5, 3, 1000},
      {"nothing kept", 5, 0, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kept k(c.frames, c.most);
    readAll(*k.Src, c.readFirst);
    EXPECT_FALSE(k.Src->complete());
    ASSERT_EQ(k.Src->restart(), 0);
    EXPECT_EQ(k.Inner->Restarts, 1);
    EXPECT_EQ(k.Src->keptFrames(), 0u) << "forgotten";
    EXPECT_EQ(readAll(*k.Src), listOf(c.frames));
    EXPECT_FALSE(k.Src->complete()) << "nothing is kept after a restart";
  }
}

TEST(KeptFrameValues, ForgetAndFailedRestartsGoToTheInnerSource) {
  Kept k(4, 10);
  readAll(*k.Src);
  ASSERT_TRUE(k.Src->complete());
  k.Src->forget();
  EXPECT_FALSE(k.Src->complete());
  k.Inner->Fails = true;
  EXPECT_EQ(k.Src->restart(), -1);
  EXPECT_EQ(k.Inner->Restarts, 1);
  // A frame passed on the inner source leaves no hole in a later list.
  Kept s(4, 10);
  EXPECT_TRUE(s.Src->skip());
  EXPECT_EQ(readAll(*s.Src), "1/10/100/1000;2/20/200/2000;3/30/300/3000;");
  EXPECT_FALSE(s.Src->complete());
  EXPECT_EQ(s.Src->keptFrames(), 0u);
}

}  // namespace
