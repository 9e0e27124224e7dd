// vadscan: per-speaker activity and overlap transcripts of a multi-channel
// meeting recording (channels, mix, table microphones) from posterior files.
#include <cstdio>

#include "dbg_mess.h"
#include "detect.h"
#include "keep_alive.h"
#include "leanfront.h"
#include "result_guard.h"
#include "round_reader.h"
#include "setup.h"
#include "stages.h"
#include "stats.h"
#include "transcript.h"
#include "vadscan_data.h"

// Every step prints its own lines; the returned value is the exit status.
static int RunVadScan(int argc, char** argv) {
  // Kept to the end of the process and never destroyed: the detectors,
  // table-microphone front-ends and window buffers it holds must not write
  // anything back into their parameter files.
  sVadScanRun& run = MakeKeptAlive<sVadScanRun>();
  if (OpenParameterFiles(argv, run) != 0) return -1;
  if (SplitArguments(argc, argv, run) != 0) return -1;
  GetIdentities(run);
  if (ReadSettings(run) != 0) return -1;
  InitOhrwerkAndVocSel(run);
  if (StartOhrwerkAll(run) != 0) {
    std::fputs("ERROR: Could not start acoustic preprocessing of all channels!\n", stderr);
    return -1;
  }
  if (StartVocSelAll(run) != 0) {
    std::fputs("ERROR: Could not start vocsel of all channels!\n", stderr);
    return -1;
  }
  if (OpenResultFiles(run) != 0) return -1;
  PrintHeader(run, run.Set.OutputMode);

  const sVadScanSettings& s = run.Set;
  // With the shared pre-emphasis memory every read is in order: no idle threads.
  if (!ReadsInOrder(run.Ohrwerk)) StartStepsAhead(run);
  GetMinAndMax(run, s.NormSpecialFeatChanPerc, s.LoudnessTauRise, s.LoudnessTauFall,
               s.NormSpecialFeatChanPercIndiv);
  run.nrframe = CountFrames(run);
  std::fprintf(stderr, "nr of frames in mixfile: %d\n", run.nrframe);
  // Stages over unfilled tables would report silence as a result.
  if (GetVocSelAndEnergy(run, s.NormSpecialFeatChan, s.NormSpecialFeatMix, s.NormSpecialFeatChanPerc,
                         s.UseMaxToNormLoud) != 0)
    return -1;
  // A transcript that could not be written fails the run, after the others are finished.
  const int staged = RunTableStagesAndResults(run, kVadScanSetupForm.Module, kVadScanSetupForm.NrWindows[1]);
  const int ended = EndOfRun(run);
  if (staged != 0 || ended != 0) return -1;
  return CommitRunResults(kVadScanSetupForm.Module, kVadScanSetupForm.NrFiles[1]);
}

int main(int argc, char** argv) {
  DbgFatalOnNoMemory(kVadScanSetupForm.Module, 999);
  GuardResults();
  if (argc < 5) {
    std::fputs(kVadScanUsage, stderr);
    return -1;
  }
  return RunVadScan(argc, argv);
}
