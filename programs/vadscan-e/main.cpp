// vadscan-e: the older build of vadscan with the mixture detectors and delta
// features over five frames; per-speaker activity and overlap transcripts.
#include <cstdio>

#include "older.h"
#include "vecitem.h"
#include "vocsel.h"

static const SOlderBuild kBuild = {
    {"vadscan-multiwav-withmix-withnorm-withpzm-withcorrel-simple-withdelta", {2149, 2151, 2153, 2155},
     {2385, 2387, 2389}, {2381, 2391}, kOlderUsage, "ERROR: atleast one PZM-file is requiered for this version\n", false},
    false,
    {2165, 2167, 2169}};

// The detectors of a channel and the mix score the delta record of the frame two
// behind; the first two frames have none and stay undecided.
static DetectorStep MakeStep(sOlderRun& run) {
  // Kept to the end of the run, like the detectors.
  static CDeltaLists* const lists = new CDeltaLists(run.nrchanwav + 1);
  return [&run](int which, int signal, sPreFeature* rec) -> int {
    // The first detector of a channel comes first in every frame: it steps the
    // channel's list, the second reuses that record.
    const sPreFeature* d = which == kStepChan2 ? lists->last(signal) : lists->step(signal, rec);
    if (!d) return U;
    return StepOlderDetector(run, which, signal, reinterpret_cast<const float*>(d));
  };
}

int main(int argc, char** argv) { return OlderBuildMain(argc, argv, kBuild, MakeStep); }
