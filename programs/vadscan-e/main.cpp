// vadscan-e: the older build of vadscan with the mixture detectors and delta
// features over five frames; per-speaker activity and overlap transcripts.
#include <cstdio>

#include "featcalc.h"
#include "keep_alive.h"
#include "older.h"
#include "vecitem.h"
#include "vocsel.h"

static const SOlderBuild kBuild = {
    .Setup = {.Module = "vadscan-multiwav-withmix-withnorm-withpzm-withcorrel-simple-withdelta",
              .NrOpen = {2149, 2151, 2153, 2155},
              .NrResult = {2385, 2387, 2389},
              .NrFiles = {2381, 2391},
              .NrWindows = {2171, 2393},
              .Usage = kOlderUsage,
              .NoPZMText = "ERROR: atleast one PZM-file is requiered for this version\n",
              .AcceptSkip = false},
    .ReadsManualMinmax = false,
    .NrModel = {.First = 2165, .Second = 2167, .Mix = 2169}};

// The detectors of a channel and the mix score the delta record of the frame two
// behind; the first two frames have none and stay undecided.
static DetectorStep MakeStep(sOlderRun& run) {
  // Kept to the end of the run, like the detectors.
  CDeltaLists* const lists = &MakeKeptAlive<CDeltaLists>(run.nrchanwav + 1);
  return [&run, lists](int which, int signal, sPreFeature* rec) -> int {
    // The first detector of a channel comes first in every frame: it steps the
    // channel's list, the second reuses that record.
    const sPreFeature* d = which == kStepChan2 ? lists->last(signal) : lists->step(signal, rec);
    if (!d) return U;
    return StepOlderDetector(run, which, signal, CConstPreRecordView(*d).values());
  };
}

int main(int argc, char** argv) { return OlderBuildMain(argc, argv, kBuild, MakeStep); }
