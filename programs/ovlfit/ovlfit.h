// ovlfit.h: the overlap trainer's run. The Gaussian mixtures of the look-ahead
// preprocessor's detector (speech, silence and, with Ohrwerk.UseVocSelOverlap,
// overlapped speech) are trained from the raw frame records of a list of
// signal and label file pairs, and a complete new parameter file is written:
// the trainer's settings, the label names per mixture, the result labels and
// every preprocessing and detector parameter with the trained mixtures.
//
// Command line: ovlfit <cfg-file> <filelist> <new-cfgfile>
// Module name in diagnostics: "vadfit-multi-overlap".
#ifndef OVLFIT_H
#define OVLFIT_H

#include <string>
#include <vector>

#include "file_bound.h"  // ReadBoundedLine reads the list's lines

#include "cat_report.h"
#include "ohrwerk.h"
#include "ovl_labels.h"
#include "ovl_settings.h"

// The words of a list line: the runs between blanks, commas, tabs and line
// ends ("\r" among them, so a CR LF list reads as an LF one).
std::vector<std::string> SplitListLine(const std::string& line);

// The usage line, byte for byte (it names the program vadfit).
extern const char* const kOvlFitUsage;

struct sOvlFitArgs {
  std::string Cfg;     // <cfg-file>, read, and rewritten in place by the write-backs that are on
  std::string List;    // <filelist>
  std::string NewCfg;  // <new-cfgfile>, created at the end
};

// 0 with args filled when there are exactly three arguments; else -1 after the
// usage line on stderr.
int ParseOvlFitArgs(int argc, char** argv, sOvlFitArgs& args);

// What one run trains with, built from the parameter file.
struct sOvlTrainer {
  COhrwerk* Ohrwerk;         // not owned
  COvlFitSettings* Set;      // not owned
  CListOfLabel* Labels;      // not owned; refilled for every pair
  const sOvlLabelNames* Names;
};

// Trains on one pair: starts the preprocessor on signal, reads the labels of
// labelFile and feeds the raw record of every frame below the end frame of
// the last label to the mixture its label names (ClassifyLabel): the
// detector's choice with the automatic update, else the named mixture. The
// preprocessor is cleared afterwards. Returns the frames used (0 or more), or
// -1 after a message when the signal cannot be started, the label file cannot
// be opened or read, or its labels have no end.
long TrainPair(sOvlTrainer& t, const std::string& signal, const std::string& labelFile);

// Every line of list from its current position to its end, without line ends.
std::vector<std::string> ReadListLines(FILE* list);

// The signal and label file of every line that the training will try: up to
// the first line with fewer than two words.
std::vector<std::string> ListedFiles(const std::vector<std::string>& lines);

// Trains on every pair of lines, in order, up to the first line with fewer
// than two words. report receives the lines trained on (Used: TrainPair took
// them) and those that could not be used (pairs TrainPair refused and a line
// holding one word); later lines after an ending empty line are reported as
// not used (a warning, not counted). listName names the list in messages.
// After it the run closes with ReportCatalogLines, 233 "trained on".
void TrainLines(sOvlTrainer& t, const std::vector<std::string>& lines, const std::string& listName,
                sCatalogReport& report);

// The whole run: 0 after a completed run; -1 after a refused command line, a
// file that cannot be opened (<cfg-file> for update included, when a
// write-back key is on in it), a missing label name or a new parameter file
// that cannot be created (both before the training; the preprocessor is then
// left as it is, so nothing is written back), a new file that cannot be
// written, or when a line of the list could not be used or none was tried (an
// empty list, or one whose first line is empty: the others are still trained,
// the new file written, and line 233 says which). A library failure ends the
// process with status 1.
int OvlFitMain(int argc, char** argv);

#endif  // OVLFIT_H
