// End to end: vadscan-e on the same samples as SPHERE, Sun audio and ILS files
// gives the same bytes; a window buffer that cannot start fails the run.
#include <gtest/gtest.h>

#include "older_containers.h"
#include "testsupport.h"

namespace {

TEST(VadScanECliContainers, TheSameSamplesInEveryContainerGiveTheSameRun) {
  olderfix::expectSameInEveryContainer(vadtest::binPath("vadscan-e"), false);
}

TEST(VadScanECliContainers, AWindowBufferThatCannotStartFailsTheRun) {
  olderfix::expectUnstartedBufferFailsTheRun(vadtest::binPath("vadscan-e"), false,
                                             "vadscan-multiwav-withmix-withnorm-withpzm-withcorrel-simple-withdelta",
                                             2171);
}

}  // namespace
