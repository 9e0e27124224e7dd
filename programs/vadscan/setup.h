// setup.h: vadscan's command line, identities and skews, settings, components,
// their start and the result files. Each step prints its own lines on standard
// error; every function that can refuse returns 0 or -1 and leaves the exit
// status to main.
#ifndef VADSCAN_SETUP_H
#define VADSCAN_SETUP_H

#include <cstdio>
#include <string>
#include <vector>

#include "paramet.h"
#include "vadscan_data.h"

// The usage text, byte for byte.
extern const char kVadScanUsage[];

// Frame period handed to every posterior detector, seconds.
constexpr double kVadScanFramePeriod = 160.0 / 16000.0;

// What an older build of the program changes in the set-up: the module and the
// numbers of its ERROR lines, its usage and PZM texts, and whether a last "skip="
// argument is accepted. kVadScanSetupForm is vadscan's own.
struct SVadScanSetupForm {
  const char* Module;
  int NrOpen[4];       // the four parameter files, in argument order
  int NrResult[3];     // a per-channel result file, the global file, the report
  int NrFiles[2];      // an output named as another file of the run; a result not written
  int NrWindows[2];    // a window buffer that cannot start; correlation windows a signal must hold, missing
  const char* Usage;
  const char* NoPZMText;
  bool AcceptSkip;
};
extern const SVadScanSetupForm kVadScanSetupForm;

// Opens arguments 1 to 4 (argv[1..4], argc >= 5) for reading and writing in this
// order into chanfp, vocselchancfgfp, vocselchancfgfp2 and vocselmixcfgfp.
// 0, or -1 after the ERROR line of the first file that cannot be opened (files
// opened before stay open).
int OpenParameterFiles(char** argv, sVadScanRun& run);
int OpenParameterFiles(char** argv, sVadScanRun& run, const SVadScanSetupForm& form);

// Argument arithmetic (argc counts the program name, argc >= 5): sets nrpzm,
// nrchanwav, totnrwav, the argument positions and the file names. A last argument
// beginning with "skip=" is accepted and ignored. 0; -1 after the PZM message and
// usage when M <= 0, or after usage alone when fewer than one channel is left.
// With a form that does not accept "skip=", M is always the last argument.
int SplitArguments(int argc, char** argv, sVadScanRun& run);
int SplitArguments(int argc, char** argv, sVadScanRun& run, const SVadScanSetupForm& form);

// Identity and start skew (bytes) of every channel, then every table microphone,
// printing "chan: ..." / "pzm: ..." for each valid identity. The mix gets none.
void GetIdentities(sVadScanRun& run);

// Reads every "Tools." key except Tools.Label.Keyword from chanfp in table order
// into run.Set (missing keys: the parameter classes' ERROR line, default kept).
// -1 right after the refused key (both correlation forms, or a smoothing length
// below 1), after its line, or after CheckSettings refused one; 0 otherwise.
int ReadSettings(sVadScanRun& run);

// Key groups vadscan and its older builds both read, each in this order, the
// values in s as defaults. Tools.NormSpecialFeatChan, ...SecondPass, ...Perc:
void ReadNormChanKeys(FILE* f, sVadScanSettings& s);
// Tools.UseCorrelPerFrame, Tools.UseCorrelPerSpurt, Tools.CorrelationSmoothLen,
// the result keys (ReadResultKeys) and Tools.ModLoudMaxThres. -1 right after the
// line of a refused key (both correlation forms, a smoothing length below 1).
int ReadCorrelUseAndResultKeys(FILE* f, sVadScanSettings& s);
// Tools.ChanSwitchRateUpThresPercent, ...LowThresPercent and Tools.Ctrl.Output:
void ReadSwitchAndCtrlKeys(FILE* f, sVadScanSettings& s);

// The longest correlation window the run's signals can fill, in samples: the
// size in bytes of the smallest channel or table-microphone file (a file holds
// no more samples than bytes); the samples of the longest recording when no
// file can be sized.
long LongestWindow(const sVadScanRun& run);

// Checks every setting that sizes a buffer, a table or a loop, and the
// percentiles, against what it can mean: the correlation window 1 ..
// LongestWindow, the correlation smoothing 1 and the energy smoothing 0 .. the
// frames of the longest recording, the revision lengths 0 or more, the
// percentiles 0 .. 100. 0, or -1 after "ERROR <module> 3480, setting out of
// range: ..." for the first that is not.
int CheckSettings(const sVadScanRun& run, const char* module);

// Creates Tool (Tools.Label.Keyword), the front-ends, the detectors and the window buffers in the
// order of the run's set-up, then replaces a "NONE" speech or silence label by
// "". Components that cannot be built end the process with their FATAL line.
void InitOhrwerkAndVocSel(sVadScanRun& run);

// The end of the component set-up, after the front-ends exist: a window buffer
// for every channel and table microphone (the device and sample settings of
// the first channel's front-end, windows of Tools.CorrelationWinLen), "...
// DONE", then a "NONE" speech or silence label replaced by "".
void EndComponentSetUp(sVadScanRun& run);

// Starts every channel front-end at its skew, the mix at 0, every table
// microphone front-end and window buffer, then every channel window buffer.
// 0, or -1 after the line of the first front-end that cannot be started, or
// after "ERROR <module> <NrWindows[0]>, can't start correlation window buffer
// on: <file>" for the first window buffer that cannot (below the reader's or
// the buffer's own report).
int StartOhrwerkAll(sVadScanRun& run);
int StartOhrwerkAll(sVadScanRun& run, const SVadScanSetupForm& form);

// Starts both detectors of every channel on "<channel file>.apost", then the mix
// detector. 0, or -1 after the line of the first posterior file that fails.
int StartVocSelAll(sVadScanRun& run);

// Every file the run reads: the parameter files, the signals and, with
// posteriors, the posterior file of each channel and of the mix.
std::vector<std::string> RunInputNames(const sVadScanRun& run, bool posteriors);

// Opens the per-channel result files (one that cannot be created: ERROR 3736 and
// standard error in its place), the global result file and the min/max report
// "<out>.log". Before anything is created, every output (with vadscan's own
// form the intermediate transcripts too) is checked against the inputs and the
// other outputs (ERROR NrFiles[0]), and the global file and the report against
// what can be created (their ERROR lines). 0, or -1 after an ERROR line; -1
// leaves no file behind.
int OpenResultFiles(sVadScanRun& run);
int OpenResultFiles(sVadScanRun& run, const SVadScanSetupForm& form);

// End of a run: closes the per-channel result files (never standard error), the
// global file and the report, clears and destroys the channel and mix
// front-ends, prints "Free memory ..." (CommitRunResults says "Done"). 0, or -1 after an ERROR line (NrFiles[1])
// for each result that could not be written.
int EndOfRun(sVadScanRun& run);
int EndOfRun(sVadScanRun& run, const SVadScanSetupForm& form);

#endif  // VADSCAN_SETUP_H
