// End to end: vadscan-c on the same samples as SPHERE, Sun audio and ILS files
// gives the same bytes; a window buffer that cannot start fails the run.
#include <gtest/gtest.h>

#include "older_containers.h"
#include "testsupport.h"

namespace {

TEST(VadScanCCliContainers, TheSameSamplesInEveryContainerGiveTheSameRun) {
  olderfix::expectSameInEveryContainer(vadtest::binPath("vadscan-c"), true);
}

TEST(VadScanCCliContainers, AWindowBufferThatCannotStartFailsTheRun) {
  olderfix::expectUnstartedBufferFailsTheRun(vadtest::binPath("vadscan-c"), true,
                                             "vadscan-multiwav-withmix-withnorm-withpzm-withcorrel-simple", 2226);
}

}  // namespace
