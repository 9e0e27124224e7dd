/*
 * Keeps the label lists and label file streams side by side, indexed by channel: makeLists and
 * openFiles fill them, readRuns uses channel i's stream once and turns its list into speech runs,
 * and the destructor closes any stream never read.
 */
#include "chan_labels.h"

#include "io_guard.h"

CChannelLabels::~CChannelLabels() {
  for (FILE* f : labfp)
    if (f) std::fclose(f);
}

void CChannelLabels::makeLists(int n, const std::string& keyword) {
  // Lists are appended, so a second call adds n more instead of replacing them.
  for (int i = 0; i < n; i++) Lab.emplace_back(new CListOfLabel(keyword.c_str()));
}

long CChannelLabels::openFiles(const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); i++) {
    FILE* f = OpenInputFile(names[i], "r");
    // labfp then holds exactly i streams, the ones opened before the failure.
    if (!f) return long(i);
    labfp.push_back(f);
  }
  return -1;
}

int CChannelLabels::readRuns(int i, const std::vector<std::string>& silNames, bool ctrlOutput,
                             std::vector<sRun>& runs) {
  CListOfLabel& lab = *Lab[size_t(i)];
  int ok = lab.readLabels(labfp[size_t(i)]);
  // The stream is closed and its slot nulled before ok is checked, so a failed read leaves nothing
  // open and the destructor does not close it again.
  std::fclose(labfp[size_t(i)]);
  labfp[size_t(i)] = nullptr;
  runs.clear();
  if (ok != 0) return -1;
  std::vector<const char*> names;
  for (const std::string& n : silNames) names.push_back(n.c_str());
  auto next = [&](long from, long& start, long& stop) {
    return lab.getNextStartStop(from, start, stop, long(names.size()), names.data());
  };
  auto print = [&](long k, const sRun& run) {
    if (ctrlOutput) std::printf("chan %d: %ld: start: %ld stop: %ld\n", i, k, run.Start, run.Stop);
  };
  runs = FindSpeechRuns(next, print);
  return 0;
}
