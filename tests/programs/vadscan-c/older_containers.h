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

// The module and ERROR number of a window buffer that cannot start.
inline void expectUnstartedBufferFailsTheRun(const std::string& program, bool manualMinmax, const std::string& module,
                                             int nr) {
  vadtest::TempDir dir;
  const sOlderMeeting o = writeMeeting(dir, manualMinmax, 8.0, {{"Tools.CorrelationWinLen", "768"}});
  // No start skews here: 800 samples fill the front-end's ring of 640, not the
  // window buffer's of 960 (768-sample windows: 5 blocks, in whole requests).
  struct Case {
    const char* what;
    std::string file;
    std::string before;  // the start lines up to the buffer's
  } cases[] = {
      {"table microphone 2", o.Meet.PZMFiles[1],
       "Start Ohrwerk of all 2 PZMfiles ...\nStart FramerBuffer of all 2 PZMfiles ... \n"},
      {"channel 0", o.Meet.ChanFiles[0], "Start FramerBuffer of all 2 channels ... \n... 0\n"},
  };
  for (const contfix::sContainer& c : contfix::containers()) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(c.What) + ", " + k.what);
      const std::string folder = dir.file(std::string("short-") + (c.Ending + 1));
      const std::vector<std::string> copied = contfix::copyRun(o.args(), o.Out, folder, c);
      const contfix::sImage whole = contfix::runIn(program, copied, folder);
      ASSERT_EQ(whole.Status, 0) << whole.Err;

      const std::string name = contfix::withEnding(contfix::baseName(k.file), c.Ending);
      std::vector<int16_t> samples;
      ASSERT_TRUE(contfix::sphereSamples(k.file, samples));
      samples.resize(800);
      vadtest::writeAudioFile(folder + "/" + name, c.Format, samples, 16000, c.Order);
      const contfix::sImage r = contfix::runIn(program, copied, folder);
      EXPECT_EQ(r.Status, 255);
      EXPECT_EQ(r.Out, "");
      const size_t at = whole.Err.find(k.before);
      ASSERT_NE(at, std::string::npos) << whole.Err;
      EXPECT_EQ(r.Err, whole.Err.substr(0, at) + k.before +
                           "ERROR framer       160, 'CFramerBuffer' can't get first signal-window from: " + name +
                           "\nERROR " + module + " " + std::to_string(nr) +
                           ", can't start correlation window buffer on: " + name +
                           "\nERROR: Could not start acoustic preprocessing of all channels!\n");
      EXPECT_TRUE(r.Files.empty()) << r.Files.begin()->first;
    }
  }
}

}  // namespace olderfix

#endif  // OLDER_CONTAINERS_H
