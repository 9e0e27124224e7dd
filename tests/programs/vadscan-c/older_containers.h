// older_containers.h: the container runs of vadscan's tests for the older
// builds (vadscan-c, vadscan-e): the same samples in every container give the
// same bytes, the correlation of every frame included; a window buffer that
// cannot start fails the run.
#ifndef OLDER_CONTAINERS_H
#define OLDER_CONTAINERS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../vadscan/containers_fixture.h"
#include "older_fixture.h"
#include "testsupport.h"

namespace olderfix {

inline void expectSameInEveryContainer(const std::string& program, bool manualMinmax) {
  vadtest::TempDir dir;
  // The dumps put the correlation of every frame on standard error.
  const sOlderMeeting o = writeMeeting(dir, manualMinmax, 30.0, {{"Tools.Ctrl.Output", "Yes"}});
  const contfix::sImage sphere = contfix::expectSameInEveryContainer(program, o.args(), o.Out, dir.path());
  // Measured values, not the zeros of a pass that read nothing (which dumps no
  // row): windows of 400 samples (3 blocks) give as many windows as the 2R - 2
  // frames of R reads, so both dumps hold a row for every frame of the mix.
  const std::string mark = "nr of frames in mixfile: ";
  const size_t f = sphere.Err.find(mark);
  const size_t from = sphere.Err.find("Correlations\n");
  const size_t to = sphere.Err.find("Normalize features and collect S/NS-info...\n", from);
  ASSERT_TRUE(f != std::string::npos && from != std::string::npos && to != std::string::npos) << sphere.Err;
  const long frames = std::stol(sphere.Err.substr(f + mark.size()));
  EXPECT_GT(frames, 2900);
  EXPECT_EQ(std::count(sphere.Err.begin() + long(from), sphere.Err.begin() + long(to), '\n'), 1 + 2 * frames);
}

// module and nr: the ERROR line of a window buffer that cannot start.
inline void expectUnstartedBufferFailsTheRun(const std::string& program, bool manualMinmax, const std::string& module,
                                             int nr) {
  vadtest::TempDir dir;
  const sOlderMeeting o = writeMeeting(dir, manualMinmax, 8.0, {{"Tools.CorrelationWinLen", "768"}});
  // No start skews here: 800 samples fill the front-end's ring of 640, not the
  // window buffer's of 960 (768-sample windows: 5 blocks, in whole requests).
  contfix::expectShortSignalsFailTheRun(
      program, o.args(), o.Out, dir.path(),
      {{"table microphone 2", o.Meet.PZMFiles[1], 800,
        "Start Ohrwerk of all 2 PZMfiles ...\nStart FramerBuffer of all 2 PZMfiles ... \n"},
       {"channel 0", o.Meet.ChanFiles[0], 800, "Start FramerBuffer of all 2 channels ... \n... 0\n"}},
      module, nr);
}

}  // namespace olderfix

#endif  // OLDER_CONTAINERS_H
