// vadfit.h: the trainer's run record and its passes. The channel models (one
// shared model, or one per channel) and the mix model of one recording are
// trained from its signals and label files and written as "vocsel-chan%d.cfg"
// and "vocsel-mix.cfg" into the working directory; on request the normalised
// training rows and 0/1 labels go to pfiles beside the signals.
//
// Channel 0 is the lapel channel: its model learns only from the mix's view of
// each frame (silence, its own speaker, or only others speaking). Every pass
// that can refuse returns 0 or -1 after its message; RunVadFit decides the exit
// status.
#ifndef VADFIT_H
#define VADFIT_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chan_labels.h"
#include "fit_setup.h"
#include "fit_stats.h"
#include "fit_train.h"
#include "frame_signals.h"
#include "lab_runs.h"
#include "pfile_out.h"
#include "vocsel.h"

// Values of a channel feature row, of a mix feature row and of the mix model.
enum { kFitChanFeatLen = 26, kFitMixFeatLen = 24, kFitMixModelLen = 24 };

// Everything one run holds. Per-signal vectors use the index scheme of the
// program: channel i at i, the mix at N, PZM p at N + 1 + p.
struct sVadFitRun {
  sVadFitRun();
  // A run that stops early ends like the process would: every model still held
  // is kept alive, so none writes back; then the parameter files are closed.
  ~sVadFitRun();
  sVadFitRun(const sVadFitRun&) = delete;
  sVadFitRun& operator=(const sVadFitRun&) = delete;

  sVadFitArgs Args;
  int nrchanwav = 0;  // N
  int nrpzm = 0;      // M
  FILE* chanfp = nullptr;         // <ohrwerk-cfg-file>
  FILE* vocselchanfp = nullptr;   // <vocsel-chan-cfg-file>
  FILE* vocselmixfp = nullptr;    // <vocsel-mix-cfg-file>
  sVadFitSettings Set;
  std::unique_ptr<CTool> Tool;

  CFrameSignals Sig{Args};  // the front-ends
  std::unique_ptr<CSpeechNonSpeech> VocSelMixFile;
  std::unique_ptr<CSpeechNonSpeech> VocSelCommon;            // the shared model
  std::vector<std::unique_ptr<CSpeechNonSpeech>> VocSelOwn;  // one per channel, or empty
  std::vector<CSpeechNonSpeech*> VocSel;                     // slot per channel

  CChannelLabels Labels;
  std::vector<long> LastLabelEnd;    // per channel: end frame of its last label; -1: none
  std::vector<CLabelNames> LabName;  // per channel
  std::vector<std::string> SiLabel, SpLabel, UndefLabel;
  std::vector<CRunTable> RunTable;   // per channel

  std::vector<sFitSignalStats> Stats;  // N + 1 + M
  long usedframes = 0;  // frames the statistics cover
  long nrframe = 0;     // frames trained: rows of every pfile

  std::vector<sOutFile> chanFeat, chanLab;  // N each; not open while its key is off
  sOutFile mixFeat, mixLab;
  CPfileWriter Out;
};

// Name of channel i's model file, in the working directory.
std::string ModelFileName(int i);
extern const char* const kMixModelFile;

// Opens the three parameter files for reading, in argument order. 0, or -1
// after ERROR 88, 90 or 92 for the first that cannot be opened.
int OpenCfgFiles(sVadFitRun& r);
// With own channel models (the settings read) whose write-back key is on,
// opens <vocsel-chan-cfg-file> for update, since each model rewrites it when
// destroyed. 0, or -1 after ERROR 90 with the system's reason.
int OpenChanModelForWriteBack(sVadFitRun& r);
// Names the enabled pfiles; refuses outputs (model files included) that are one
// file or a signal or label file, and pfiles that are a parameter file (ERROR
// 213); opens the pfiles (ERROR 222 for the first that cannot be). 0 or -1.
int OpenPfiles(sVadFitRun& r);
// The label lists; as many silence and speech names as channel model 0 has
// components, then the undefined-label names. 0, or -1 after the message of a
// name still "???".
int InitLabelInfo(sVadFitRun& r);
// Opens every label file, in channel order. 0, or -1 after ERROR 281.
int OpenLabFiles(sVadFitRun& r);
// RunTable, LabName and LastLabelEnd of every channel from its label file
// (ERROR 311, no runs and no end for a file that cannot be read; the run goes on).
void DefineRuns(sVadFitRun& r);

// nrframe: framesRead (the frames of the last signal of the statistics pass),
// lowered to the end frame of every channel's last label, so training stops
// before the frame where the shortest label list ends. A channel without an end
// (-1) sets no limit and gets the !Warn line 330 with its label file on
// standard error; one whose labels end before frame 0 leaves nrframe 0.
void LimitFrames(sVadFitRun& r, long framesRead);

// The header of every open pfile, announcing nrframe rows: channel feature
// files, the mix feature file, channel label files, the mix label file. 0, or -1
// when one failed.
int WriteHeaders(sVadFitRun& r);
// The training pass over frames 0 .. nrframe - 1: every frame normalised, its
// rows written and the models adapted (TrainFrame). A signal that ends early
// ends it with its message (the models stay as trained so far); -1 only when a
// pfile write fails.
int TrainingPass(sVadFitRun& r);
// Closes every pfile (a header rewritten to the rows written). 0, or -1 when one failed.
int ClosePfiles(sVadFitRun& r);
// Writes every channel slot's model into ModelFileName(i), then the mix model
// into kMixModelFile. 0, or -1 after ERROR 377 or 382 for each that failed.
int WriteModels(sVadFitRun& r);

// The whole run on r.Args (counts set): set-up, statistics pass, frame limit,
// restart, headers, training pass, model files, clean-up. 0 after a completed
// run (also when a signal ended early: the models are written as they stand),
// -1 after a parameter, label or output file that cannot be opened, a missing
// label name, a signal that cannot be started, or an output file that cannot
// be written. Own channel models are destroyed at the end, each right after its
// channel's front-end, and write back into <vocsel-chan-cfg-file> when their
// write-back key is on; the mix model and a shared channel model are kept alive
// and never write back.
int RunVadFit(sVadFitRun& r);

// The program: the command line (-1 after the usage text), then RunVadFit.
int VadFitMain(int argc, char** argv);

#endif  // VADFIT_H
