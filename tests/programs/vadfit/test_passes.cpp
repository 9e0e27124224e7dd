// The frame limit of vadfit's training pass on hand-made run records: the end
// of every channel's label list against the frames of the statistics pass.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport.h"
#include "vadfit.h"

namespace {

struct LimitCase {
  const char* What;
  long FramesRead;
  std::vector<long> LastLabelEnd;  // per channel; -1: the list yields no end
  long NrFrame;                    // frames trained: 0 .. NrFrame - 1
};
const LimitCase kLimits[] = {
    // a last label ending at frame 4999 limits training to frames 0 .. 4998
    {"shortest label list", 6000, {7000, 4999, 5500}, 4999},
    {"signals shorter than the labels", 3000, {4999, 7000}, 3000},
    {"equal", 4999, {4999}, 4999},
    {"a list without an end sets no limit", 6000, {-1, 5200}, 5200},
    {"no channel sets a limit", 6000, {-1, -1}, 6000},
    {"a list ending at frame 0 trains nothing", 6000, {0, 5000}, 0},
    // labels that all lie before frame 0: no frame, not a negative count
    {"a list ending before frame 0 trains nothing", 6000, {-5, 5000}, 0},
    {"an end of -2 is an end", 6000, {5000, -2, -1}, 0},
};

std::string WarnLine(const std::string& labFile) {
  char head[160];
  std::snprintf(head, sizeof head, "!Warn %-12s %3d, ", "vadfit-multiwav-withmix-withnorm-lapel-withpzm-simple", 330);
  return head + std::string("no end frame in label-file, no limit on the frames: ") + labFile + "\n";
}

}  // namespace

TEST(vadfit_Passes, TrainingStopsWhereTheShortestLabelListEnds) {
  for (const LimitCase& c : kLimits) {
    sVadFitRun r;
    r.nrchanwav = int(c.LastLabelEnd.size());
    r.LastLabelEnd = c.LastLabelEnd;
    std::string want;
    for (size_t i = 0; i < c.LastLabelEnd.size(); i++) {
      r.Args.LabFile.push_back("rec/chan" + std::to_string(i) + ".lab");
      if (c.LastLabelEnd[i] == -1) want += WarnLine(r.Args.LabFile.back());
    }
    std::string err = vadtest::captureStderr([&] { LimitFrames(r, c.FramesRead); });
    EXPECT_EQ(c.NrFrame, r.nrframe) << c.What;
    EXPECT_EQ(want, err) << c.What;
  }
}
