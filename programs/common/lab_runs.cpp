#include "lab_runs.h"

#include <algorithm>
#include <numeric>

std::vector<sRun> FindSpeechRuns(const NextRunQuery& next,
                                 const std::function<void(long k, const sRun&)>& onRun) {
  std::vector<sRun> runs;
  long from = 0;
  for (;;) {
    long start = -1, stop = -1;
    if (next(from, start, stop) != 0) break;
    sRun run{start, stop};
    runs.push_back(run);
    if (onRun) onRun(long(runs.size()) - 1, run);
    // Labels out of order make the query answer a run that starts before
    // `from`; only a stop beyond both start and `from` moves the search on, so
    // each further query starts strictly later and the runs stay at most as
    // many as the labels.
    if (stop <= start || stop <= from) break;
    from = stop;
  }
  return runs;
}

int SkewBytesToFrames(int skewBytes) {
  if (skewBytes <= 0) return 0;
  int q = skewBytes / 320;
  int r = skewBytes % 320;
  return r < 160 ? q : q + 1;
}

void MoveRunStarts(std::vector<sRun>& runs, int frames) {
  for (sRun& r : runs) r.Start -= frames;
}

CRunTable::CRunTable(std::vector<sRun> runs) : Runs(std::move(runs)) {
  std::vector<size_t> order(Runs.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [this](size_t a, size_t b) { return Runs[a].Start < Runs[b].Start; });
  long best = -1;
  bool any = false;
  for (size_t i : order) {
    SortedStart.push_back(Runs[i].Start);
    best = any ? std::max(best, Runs[i].Stop) : Runs[i].Stop;
    any = true;
    MaxStop.push_back(best);
  }
}

int CRunTable::covers(long f) const {
  // every run among those starting at or before f is a candidate; one of them
  // covers f exactly when the largest of their stops reaches f
  auto it = std::upper_bound(SortedStart.begin(), SortedStart.end(), f);
  if (it == SortedStart.begin()) return 0;
  size_t k = size_t(it - SortedStart.begin()) - 1;
  return MaxStop[k] >= f ? 1 : 0;
}
