// one_setup.h: vadone's command line, parameter files, components, settings, the
// start of the front-ends, the result files and the end of the run. Each step
// prints its own lines on standard error; every function that can refuse
// returns 0 or -1 and leaves the exit status to the caller.
#ifndef ONE_SETUP_H
#define ONE_SETUP_H

#include <cstdio>
#include <string>

#include "paramet.h"
#include "vadone_data.h"

// The usage text, byte for byte (it names vadscan: deliberate, since scripts
// that match the usage line expect exactly this text).
extern const char kVadOneUsage[];

// Module named in the program's ERROR lines.
extern const char kVadOneModule[];

// Frame period handed to every detector, seconds; feature length of its vectors.
constexpr double kVadOneFramePeriod = 160.0 / 16000.0;
constexpr unsigned kVadOneFeatureLen = 24;

// Smallest argc: the program, three parameter files, one channel, the mix, the output.
constexpr int kVadOneMinArgc = 7;

// Opens argv[1..3] for reading and writing in this order into chanfp,
// vocselchancfgfp and vocselmixcfgfp. 0, or -1 after the ERROR line (1252, 1254,
// 1256) of the first file that cannot be opened.
int OpenParameterFiles(char** argv, sVadOneRun& run);

// Argument arithmetic (argc >= kVadOneMinArgc, counting the program name): N =
// argc - 6, the channel names from argument 4, the mix second to last, the output
// name last.
void SplitArguments(int argc, char** argv, sVadOneRun& run);

// Creates Tool (Tools.Label.Keyword; nothing reads it later), the mix front-end and detector, then every channel's front-end
// and detector (24 values, 0.01 s), printing the two progress lines. Components
// that cannot be built end the process with their FATAL line.
void InitOhrwerkAndVocSel(sVadOneRun& run);

// The detectors score from the first frame on, before any adaptation: a model
// whose mean or variance vector was not in its file (or not of 24 values) is
// refused instead of run on zero defaults. 0, or -1 after ERROR 1280 (channel
// model, argv[2]) or 1282 (mix model, argv[3]) naming the file and the key.
int CheckVocSelModels(const sVadOneRun& run, char** argv);

// Reads the program settings from chanfp in table order into run.Set (missing
// keys: the parameter classes' ERROR line, default kept); a speech or silent
// label "NONE" becomes "".
void ReadSettings(sVadOneRun& run);

// start() of every channel detector and then the mix detector: each pass over
// the signals begins in silence with no undecided run.
void StartVocSelAll(sVadOneRun& run);

// Starts every channel front-end, then the mix front-end, each from its first
// sample. 0, or -1 after the line of the first one that cannot be started.
int StartOhrwerkAll(sVadOneRun& run);

// Creates the per-channel result files (one that cannot be created: ERROR 1304,
// standard error in its place) and the global result file. Before anything is
// created, an output named as a parameter file, a signal or another output is
// refused (ERROR 1302) and the global file is checked (ERROR 1306 when it cannot
// be created). 0, or -1 after the ERROR line with no file left behind.
int OpenResultFiles(sVadOneRun& run);

// End of a run: closes the per-channel result files (never standard error) and
// the global file, clears and destroys the channel and then the mix front-ends,
// releases the tables, printing "Free memory ..." (CommitRunResults says "Done"). The detectors
// stay. 0, or -1 after ERROR 1308 for each result that could not be written.
int EndOfRun(sVadOneRun& run);

#endif  // ONE_SETUP_H
