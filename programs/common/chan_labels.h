// chan_labels.h: the label side of framedump and vadfit: one label list and one
// open label file per channel, and the speech runs read from them.
#ifndef CHAN_LABELS_H
#define CHAN_LABELS_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "lab_list.h"
#include "lab_runs.h"

class CChannelLabels {
 public:
  CChannelLabels() {}
  CChannelLabels(const CChannelLabels&) = delete;
  CChannelLabels& operator=(const CChannelLabels&) = delete;
  ~CChannelLabels();  // closes the label files still open

  // n empty label lists, made with keyword (which chooses the label format).
  void makeLists(int n, const std::string& keyword);

  // Opens every file of names for reading, in channel order. -1 when all are
  // open; else the index of the first that could not be opened, a directory
  // counted as one (nothing reported; the files before it stay open until read
  // or destroyed).
  long openFiles(const std::vector<std::string>& names);

  // Reads channel i's open label file into its list and closes it. -1 when the
  // file could not be read (runs left empty; the caller reports). Otherwise 0
  // with every speech run of the list (FindSpeechRuns, silNames ending a run),
  // each printed as "chan %d: %ld: start: %ld stop: %ld\n" on standard output
  // when ctrlOutput is on.
  int readRuns(int i, const std::vector<std::string>& silNames, bool ctrlOutput, std::vector<sRun>& runs);

  std::vector<std::unique_ptr<CListOfLabel>> Lab;  // per channel
  std::vector<FILE*> labfp;                        // per channel; null once read
};

#endif  // CHAN_LABELS_H
