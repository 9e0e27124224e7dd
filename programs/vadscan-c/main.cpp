// vadscan-c: the older build of vadscan with the mixture detectors and several
// table microphones; per-speaker activity and overlap transcripts of a meeting.
#include <cstdio>

#include "corcoeff.h"
#include "dbg_mess.h"
#include "older.h"

// Carried by this build for T = float; no stage calls it.
template class CCorCoeff<float>;

static const SOlderBuild kBuild = {
    .Setup = {.Module = "vadscan-multiwav-withmix-withnorm-withpzm-withcorrel-simple",
              .NrOpen = {2204, 2206, 2208, 2210},
              .NrResult = {2440, 2442, 2444},
              .NrFiles = {2436, 2446},
              .Usage = kOlderUsage,
              .NoPZMText = "ERROR: atleast one PZM-file is requiered for this version\n",
              .AcceptSkip = false},
    .ReadsManualMinmax = true,
    .NrModel = {.First = 2220, .Second = 2222, .Mix = 2224}};

// Every detector scores the frame's record as the detection pass normalised it.
static DetectorStep MakeStep(sOlderRun& run) {
  return [&run](int which, int signal, sPreFeature* rec) -> int {
    const float* x = reinterpret_cast<const float*>(rec);
    if (which == kStepMix) return run.GmmMix->detectandupdate(x);
    return (which == kStepChan1 ? run.Gmm : run.Gmm2)[size_t(signal)]->detectandupdate(x);
  };
}

int main(int argc, char** argv) {
  DbgFatalOnNoMemory(kBuild.Setup.Module, 999);
  if (argc < 5) {
    std::fputs(kOlderUsage, stderr);
    return -1;
  }
  return RunOlderBuild(argc, argv, kBuild, MakeStep);
}
