// older.h: what the two older builds of vadscan (vadscan-c, vadscan-e) share: the
// mixture detectors of the January-2001 library in place of the posterior
// detectors, a 25-value feature record, no start skews, their own settings and
// their own order of the stages. Everything else is vadscan's own code.
//
// Counts are in 10 ms frames unless said otherwise. Flags are held as current
// ESpeechFlag values (every comparison is by position, the same in both lists);
// only the dumps print them by their 2001 numbers (U 0, P 1, PUS 9, S 12).
#ifndef VADSCAN_OLDER_H
#define VADSCAN_OLDER_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "correl.h"
#include "detect.h"
#include "featcalc.h"
#include "gen2001.h"
#include "leanfront.h"
#include "setup.h"
#include "vadscan_data.h"

// The usage text of both builds (no "skip=" argument), byte for byte.
extern const char kOlderUsage[];

// The record of the older builds: the current bands and arithmetic, ModLoud not
// bounded below, one further value (left 0): 25 values, the detectors reading 24.
extern const SPreFeatureForm kOlderPreFeatureForm;
enum { kOlderRecordLen = 25, kOlderVadDetLen = 24 };

// What tells the two builds apart.
struct SOlderBuild {
  SVadScanSetupForm Setup;  // module, message numbers, usage and PZM texts
  bool ReadsManualMinmax;   // Tools.UseManualMinmax is one of its keys (vadscan-c)
  // ERROR numbers of an unreadable model.
  struct {
    int First;   // first channel model (argv[2])
    int Second;  // second channel model (argv[3])
    int Mix;     // mix model (argv[4])
  } NrModel;
};

// The front-end of the older builds: vadscan's CLeanFront on the 25-value form,
// so every pass of vadscan reads it unchanged. cfg: the parameter file (read
// here, not kept); the caller owns the result. Not started.
inline CLeanFront* NewOlderLeanFront(FILE* cfg) { return new CLeanFront(cfg, kOlderPreFeatureForm); }

// The data of one run: vadscan's record plus the mixture detectors. Owned by the
// run and never destroyed, so no detector writes back into its parameter file.
struct sOlderRun : sVadScanRun {
  std::vector<gen2001::CSpeechNonSpeech*> Gmm, Gmm2;  // first and second detector, N each
  gen2001::CSpeechNonSpeech* GmmMix = nullptr;
  bool UseManualMinmax = false;  // Tools.UseManualMinmax (vadscan-c)
  // Written by SmoothChannelInfo: per frame N+1 counts (channel c at c, no channel
  // at N), all 0 in frames without an active channel. Nothing reads it.
  CFrameTable<int> ChanCount;
};

// Identity character of every channel and table microphone (they only name the
// channels in the transcripts); every start skew is 0. Prints nothing.
void GetOlderIdentities(sOlderRun& run);

// Reads the keys of the older builds from chanfp in their order into run.Set
// (Tools.UseManualMinmax only when build reads it). Keys the builds do not have
// keep fixed values: Tools.Result.SilentLabel defaults to "-". -1 right after a
// refused key (both correlation forms, smoothing length below 1), else 0.
int ReadOlderSettings(sOlderRun& run, const SOlderBuild& build);

// Creates Tool, the front-ends, the mixture detectors (feature length 24, frame
// period 0.01 s) and the window buffers in vadscan's order, then replaces a
// "NONE" label by "". Components that cannot be built end the process (FATAL).
void InitOlderComponents(sOlderRun& run);

// The detectors score from the first frame on: a model whose mean or variance
// vector was not in its file (or not of 24 values) ends the run before the
// first pass. 0, or -1 after the ERROR line (build.NrModel: first channel
// model, second channel model, mix model) naming the file and the key.
int CheckOlderModels(const sOlderRun& run, char** argv, const SOlderBuild& build);

// start() of every detector (first and second of every channel, then the mix)
// with vadscan's progress lines; the mixture detectors cannot fail.
void StartOlderDetectors(sOlderRun& run);

// Statistics of the run: vadscan's pass with the channel percentile
// Tools.NormSpecialFeatChanPerc for every channel, or, with UseManualMinmax, no
// pass and the neutral values (minima 0, maxima 1) that leave the records as
// they are; the min/max report either way.
void GetOlderMinAndMax(sOlderRun& run);

// The older correlation measurement: one window of every signal per frame from
// frame 0 on, every channel pair and channel-microphone combination measured,
// no flags read (it runs before the detection pass). Writes the column header
// "#[frame] \tchan \tpzm \tcorrel \tshift \n" into run.logfp when open. count
// receives the frames measured; 0, or -1 when a source ends early (the rows left
// stay 0.0; the window buffers normally end a few frames before the front-ends).
int GetCorrelations(sVadScanRun& run, int& count, int WinLen, int S, const WindowSource& source);

// Window source over run.Framer (windows of WinLen samples).
WindowSource OlderFramerSource(sVadScanRun& run, int WinLen);

// For every frame with an active channel, the counts of each channel (and of no
// channel) among the active channels of the W frames f-W/2 .. f-W/2+W-1 (clamped
// to the run) into run.ChanCount. Prints its two lines; W < 1 counts nothing.
void SmoothChannelInfo(sOlderRun& run, int W);

// Bodies of the older builds (XML_MULT with OverlapWanted, F >= 1): as vadscan's,
// but the global Sync lines carry the time before the chan attribute and the
// channel's identity character as chan, and every fall is written 0.05 s after
// its frame. Prints "Output WITH(OUT) overlap" on stderr.
void PrintOlderResults(sOlderRun& run, bool OverlapWanted, int mode, const std::string& SpeechLabel,
                       const std::string& SilentLabel);

// vadscan's dump of SpeechFlag with the flags numbered as in the 2001 list.
void PrintOlderSpeechFlagArray(sVadScanRun& run, FILE* fp);

// Makes the detector step of the detection pass for a run (after its components exist).
using OlderStepMaker = std::function<DetectorStep(sOlderRun& run)>;

// Steps one mixture detector on the record values x: the mix detector for
// kStepMix, else the first (kStepChan1) or second detector of channel signal.
// Returns its ESpeechFlag.
int StepOlderDetector(sOlderRun& run, int which, int signal, const float* x);

// The whole run of an older build (argc >= 5); returns the exit status: 0, or -1
// after the line of a refused command line, setting or start.
int RunOlderBuild(int argc, char** argv, const SOlderBuild& build, const OlderStepMaker& makeStep);

// main of an older build: the answer to a failed allocation (FATAL 999), the
// usage for fewer than four arguments (-1), else RunOlderBuild.
int OlderBuildMain(int argc, char** argv, const SOlderBuild& build, const OlderStepMaker& makeStep);

#endif  // VADSCAN_OLDER_H
