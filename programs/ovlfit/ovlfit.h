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

#include "ohrwerk.h"
#include "ovl_labels.h"
#include "ovl_settings.h"

// The words of a list line: the runs between blanks, commas, tabs and line ends.
std::vector<std::string> SplitListLine(const std::string& line);

// The usage line, byte for byte (it names the program vadfit).
extern const char* const kOvlFitUsage;

struct sOvlFitArgs {
  std::string Cfg;     // <cfg-file>, read, and rewritten in place by the write-backs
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

// Trains on every pair of list from its current position, in order, up to
// the end of the file or the first line with fewer than two words. nrBad
// receives the number of lines that could not be used (pairs TrainPair
// refused and a line holding one word); later lines after an ending empty
// line are reported as not used (a warning, not counted). listName names the
// list in messages. With files, the signal and label names of every line tried
// are appended to it.
void TrainList(sOvlTrainer& t, FILE* list, const std::string& listName, long& nrBad,
               std::vector<std::string>* files = nullptr);

// The whole run: 0 after a completed run; -1 after a refused command line, a
// file that cannot be opened, a missing label name (the preprocessor is then
// left as it is, so nothing is written back), a new parameter file that cannot
// be written, or when a line of the list could not be used (the others are
// still trained and the new file written). A library failure ends the process
// with status 1.
int OvlFitMain(int argc, char** argv);

#endif  // OVLFIT_H
