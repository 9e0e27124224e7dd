// vadscan-c: the older build of vadscan with the mixture detectors and several
// table microphones; per-speaker activity and overlap transcripts of a meeting.
#include <cstdio>

#include "corcoeff.h"
#include "older.h"

// Carried by this build for T = float; no stage calls it.
template class CCorCoeff<float>;

static const SOlderBuild kBuild = {
    {"vadscan-multiwav-withmix-withnorm-withpzm-withcorrel-simple", {2204, 2206, 2208, 2210}, {2440, 2442, 2444},
     {2436, 2446}, kOlderUsage, "ERROR: atleast one PZM-file is requiered for this version\n", false},
    true,
    {2220, 2222, 2224}};

// Every detector scores the frame's record as the detection pass normalised it.
static DetectorStep MakeStep(sOlderRun& run) {
  return [&run](int which, int signal, sPreFeature* rec) -> int {
    return StepOlderDetector(run, which, signal, reinterpret_cast<const float*>(rec));
  };
}

int main(int argc, char** argv) { return OlderBuildMain(argc, argv, kBuild, MakeStep); }
