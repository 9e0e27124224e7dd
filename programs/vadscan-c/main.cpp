// vadscan-c: the older build of vadscan with the mixture detectors and several
// table microphones; per-speaker activity and overlap transcripts of a meeting.
#include <cstdio>

#include "corcoeff.h"
#include "featcalc.h"
#include "older.h"

// Carried by this build for T = float; no stage calls it.
template class CCorCoeff<float>;

static const SOlderBuild kBuild = {
    .Setup = {.Module = "vadscan-multiwav-withmix-withnorm-withpzm-withcorrel-simple",
              .NrOpen = {2204, 2206, 2208, 2210},
              .NrResult = {2440, 2442, 2444},
              .NrFiles = {2436, 2446},
              .NrWindows = {2226, 2448},
              .Usage = kOlderUsage,
              .NoPZMText = "ERROR: atleast one PZM-file is requiered for this version\n",
              .AcceptSkip = false},
    .ReadsManualMinmax = true,
    .NrModel = {.First = 2220, .Second = 2222, .Mix = 2224}};

// Every detector scores the frame's record as the detection pass normalised it.
static DetectorStep MakeStep(sOlderRun& run) {
  return [&run](int which, int signal, sPreFeature* rec) -> int {
    return StepOlderDetector(run, which, signal, CConstPreRecordView(*rec).values());
  };
}

int main(int argc, char** argv) { return OlderBuildMain(argc, argv, kBuild, MakeStep); }
