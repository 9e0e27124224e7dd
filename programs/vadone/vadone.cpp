// vadone: the run, step by step; one place decides the exit status.
#include "vadone.h"

#include <cstdio>
#include <vector>

#include "keep_alive.h"
#include "one_passes.h"
#include "one_results.h"
#include "one_setup.h"
#include "one_stages.h"
#include "result_guard.h"
#include "vadone_data.h"

// The dumps and stages after the detection pass, in the order of the run.
static void RunStagesAndResults(sVadOneRun& run) {
  const sVadOneSettings& s = run.Set;
  std::fputs("ENERGIES before smoothing\n", stderr);
  PrintEnergyArray(run, stderr);
  if (s.SmoothEnergyWanted) SmoothEnergies(run, s.SmoothEnergyDelta);
  std::fputs("ENERGIES after smoothing\n", stderr);
  PrintEnergyArray(run, stderr);
  std::fputs("SPEECHFLAGS before energy thresholding\n", stderr);
  PrintSpeechFlagArray(run, stderr);
  if (s.UseEnergyToCorrectVocSel) {
    // The thresholds are all the same either way.
    if (s.UseIndividualThres) {
      std::vector<float> thres(size_t(run.nrchanwav), kEnergyThres);
      CorrectVocSelWithEnergyThres(run, run.nrchanwav, thres.data());
    } else {
      const float thres = kEnergyThres;
      CorrectVocSelWithEnergyThres(run, 0, &thres);
    }
  }
  std::fputs("SPEECHFLAGS after energy thresholding\n", stderr);
  PrintSpeechFlagArray(run, stderr);

  GetActiveChannel(run);
  std::fputs("Active CHANNEL before smoothing\n", stderr);
  PrintChannelArray(run, stderr);
  SmoothChannelInfo(run, s.SmoothWindowLen, kOverlapThres1, kOverlapThres2);
  std::fputs("Active CHANNEL after smoothing\n", stderr);
  PrintChannelArray(run, stderr);
  PrintResults(run, s.OverlapWanted, s.OutputMode, s.SpeechLabel, s.SilentLabel, kOverlapLabel);
  PrintFooter(run, s.OutputMode);
}

int VadOneMain(int argc, char** argv) {
  if (argc < kVadOneMinArgc) {
    std::fputs(kVadOneUsage, stderr);
    return -1;
  }
  // Kept to the end of the process and never destroyed: the detectors it holds
  // must not write anything back into the model files.
  sVadOneRun& run = MakeKeptAlive<sVadOneRun>();
  if (OpenParameterFiles(argv, run) != 0) return -1;
  SplitArguments(argc, argv, run);
  InitOhrwerkAndVocSel(run);
  if (CheckVocSelModels(run, argv) != 0) return -1;
  ReadSettings(run);
  if (StartOhrwerkAll(run) != 0) {
    std::fputs("ERROR: Could not start acoustic preprocessing of all channels!\n", stderr);
    return -1;
  }
  if (OpenResultFiles(run) != 0) return -1;
  PrintHeader(run, run.Set.OutputMode);

  GetMinAndMax(run);
  run.nrframe = CountFrames(run);
  if (run.nrframe < 0) return -1;
  // Stages over unfilled tables would report silence as a result.
  if (GetVocSelAndEnergy(run) != 0) return -1;
  RunStagesAndResults(run);
  if (EndOfRun(run) != 0) return -1;
  return CommitRunResults(kVadOneModule, 1308);
}
