// run_kit.h: what the multi-channel programs (vadscan, its older builds, vadone)
// share of a run: the record part every run has (counts, names, parameter files,
// result streams), the result keys read by all of them, the opening of the
// parameter and result files, the start of the channel and mix front-ends and
// the end of the run. Each program's record derives from sMultiChanRun and adds
// its own components and tables.
#ifndef RUN_KIT_H
#define RUN_KIT_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "out_mode.h"
#include "tool_keys.h"

// The holder of Tools.Label.Keyword in these programs.
using CTool = CLabelKeywordTool;

// v truncated toward zero and clamped to the int range; NaN gives 0.
int truncToInt(float v);

// The result keys of every multi-channel program.
struct sResultSettings {
  int OutputMode = FrameWise;       // Tools.Result.OutputMode
  std::string SpeechLabel = " ";    // Tools.Result.SpeechLabel; "NONE" becomes ""
  std::string SilentLabel = "-";    // Tools.Result.SilentLabel; likewise
  int SmoothWindowLen = 41;         // Tools.Result.SmoothWindowLen, frames
  bool OverlapWanted = false;       // Tools.Result.OverlapWanted
  bool SmoothEnergyWanted = false;  // Tools.Result.SmoothEnergyWanted
  int SmoothEnergyDelta = 0;        // Tools.Result.SmoothEnergyDelta, frames
  bool UseEnergyToCorrectVocSel = false;
  bool UseIndividualThres = false;
};

// Tools.Result.OutputMode (kOutputModeNames), Tools.Result.SpeechLabel and
// Tools.Result.SilentLabel from cfg in this order, the values in s as defaults.
// A missing key prints the parameter's ERROR line and keeps the default.
void ReadOutputKeys(FILE* cfg, sResultSettings& s);

// Tools.Result.SmoothWindowLen, OverlapWanted, SmoothEnergyWanted,
// SmoothEnergyDelta, Tools.UseEnergyToCorrectVocSel and Tools.UseIndividualThres
// from cfg in this order, as ReadOutputKeys.
void ReadResultKeys(FILE* cfg, sResultSettings& s);

// A speech or silent label "NONE" becomes "".
void ClearNoneLabels(sResultSettings& s);

// The part of a run record every multi-channel program has. N = nrchanwav
// channels, F = nrframe frames; per-signal values number channel i at i and the
// mix at N.
struct sMultiChanRun {
  int nrchanwav = 0;  // N
  int totnrwav = 0;   // N + 1
  int nrframe = 0;    // F

  // Argument positions and the names from the command line.
  int wavfileoffset = 0;
  int mixfileindex = 0;
  int outfileindex = 0;
  std::vector<std::string> ChanFile;  // N
  std::string MixFile;
  std::string OutName;
  std::vector<std::string> ParFile;  // the parameter file names, in argument order

  // Parameter files, open for reading and writing: the front-end keys and the
  // program keys, the channel detectors, the mix detector.
  FILE* chanfp = nullptr;
  FILE* vocselchancfgfp = nullptr;
  FILE* vocselmixcfgfp = nullptr;

  CTool* Tool = nullptr;  // owned by the run, never deleted

  // Result streams: one per channel (standard error when its file could not be
  // created), the global file and, where the program writes one, the report.
  std::vector<FILE*> outfp;
  FILE* globoutfp = nullptr;
  FILE* logfp = nullptr;

  // Per-signal statistics (N + 1 values and more).
  std::vector<float> energymin, sumloudmax, modloudmax;

  // Mean energies of the current frame in the detection pass.
  float meanenergy = 0.0f;         // channels and mix
  float meanenergyohnemix = 0.0f;  // channels alone

  // Columns of the channel-and-mix tables.
  int cols() const { return nrchanwav + 1; }
};

// Name of channel i's result file: "<out>.<i>.fwise" in FrameWise mode, else
// "<out>.<i>.trs".
std::string ChannelResultName(const std::string& out, int i, int mode);

// One parameter file of the command line: where its stream goes, the number and
// text of its ERROR line.
struct sParFileSlot {
  FILE** Fp;
  int Nr;
  const char* Text;
};

// Opens argv[1], argv[2], ... for reading into the slots in order
// (argv holds at least slots.size() + 1 entries) and keeps their names in
// run.ParFile. 0, or -1 after "ERROR <module> <Nr>, <Text> <name>" for the first
// file that cannot be opened (files opened before stay open).
int OpenParameterFileSlots(char** argv, const std::vector<sParFileSlot>& slots, const char* module,
                           sMultiChanRun& run);

// The messages of a program's result files.
struct sResultForm {
  const char* Module;
  int NrShared;         // an output named as an input or as another output
  int NrChannel;        // a per-channel file that cannot be created
  int NrGlobal;         // the global file
  int NrReport;         // the report "<out><ReportSuffix>"
  const char* ReportSuffix;  // null: the program writes no report
  int NrClose;          // a result that could not be written
};

// Opens the result files of mode (OpenResult: under temporary names until
// CommitResults): every channel's (ChannelResultName; one that
// cannot be created gets ERROR NrChannel and standard error in its place), the
// global file OutName and the report. Before anything is created, the channel
// files, OutName, the report and moreOutputs are checked against inputs and
// each other (ERROR NrShared), and the global file and the report against what
// can be created (ERROR NrGlobal, NrReport); a name too long for any of them,
// and any fault of a name of moreOutputs (results the program opens after its
// passes, CheckResultName), gets "ERROR NrClose, can't give result file its
// name; <name>: <reason>". The lines of NrChannel, NrGlobal and NrReport end in
// "; " and the system's reason. 0, or -1 after an ERROR line; -1 before
// creating leaves no file behind.
int OpenRunResults(sMultiChanRun& run, int mode, const sResultForm& form, const std::vector<std::string>& inputs,
                   const std::vector<std::string>& moreOutputs);

// CommitResults(module, nr), then the run's closing "Done\n" on standard error,
// which is said only once the results have their names. 0, or -1.
int CommitRunResults(const char* module, int nr);

// Closes the per-channel result files (standard error standing in for one stays
// open), the global file and the report (CloseResult), leaving the streams null. 0, or -1 after ERROR NrClose for each
// result that could not be written.
int CloseRunResults(sMultiChanRun& run, const sResultForm& form);

// "Initializing Ohrwerk and VocSel of all <N> channels and of MixFile '<mix>' ... "
// on standard error, the first line of every program's set-up.
void PrintInitLine(const sMultiChanRun& run);

// Starts every channel front-end through startChan(i) (0 or -1) and then the mix
// through startMix(), with the progress lines of the set-up. 0, or -1 after
// "Can't open <i>-th  sigfile ..." or "Can't open mixfile ..." for the first
// that fails.
int StartChannelsAndMix(const sMultiChanRun& run, const std::function<int(int)>& startChan,
                        const std::function<int()>& startMix);

// Clears and deletes every channel front-end, then the mix front-end, leaving
// null pointers (null entries are skipped).
template <class FE>
void DeleteFrontEnds(std::vector<FE*>& chans, FE*& mix) {
  for (FE*& fe : chans) {
    if (!fe) continue;
    fe->clearOhrwerk();
    delete fe;
    fe = nullptr;
  }
  if (mix) {
    mix->clearOhrwerk();
    delete mix;
    mix = nullptr;
  }
}

// The shared end of a run: "Free memory ..." on standard error, the result
// files closed (CloseRunResults), the channel and mix front-ends deleted. The
// caller releases its tables and prints "Done". 0 or -1 as CloseRunResults.
template <class FE>
int EndRunFiles(sMultiChanRun& run, const sResultForm& form, std::vector<FE*>& chans, FE*& mix) {
  std::fputs("Free memory ...\n", stderr);
  const int status = CloseRunResults(run, form);
  DeleteFrontEnds(chans, mix);
  return status;
}

#endif  // RUN_KIT_H
