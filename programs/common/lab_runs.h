// lab_runs.h: speech runs of a label list and the per-frame test against them
// (framedump and vadfit).
//
// A run covers the frames Start .. Stop, both included. The label list makes a
// run's stop two frames past the end of its last label; that is deliberate and
// kept.
#ifndef LAB_RUNS_H
#define LAB_RUNS_H

#include <functional>
#include <vector>

struct sRun {
  long Start;
  long Stop;
};

// Asks for the next run from frame `from` on: 0 with start and stop set, -1 when
// there is none (CListOfLabel::getNextStartStop with the silence names).
using NextRunQuery = std::function<int(long from, long& start, long& stop)>;

// Every run of a label list: the first query starts at frame 0, each later one at
// the stop of the run before. A run whose stop does not lie beyond its start (an
// XML list without its "<Turn" end gives stop 1) or beyond the frame it was
// asked from (labels whose times do not run forward) is kept and ends the
// search, so the search always moves forward. onRun (may be empty) sees each run as it is
// found, with its number from 0.
std::vector<sRun> FindSpeechRuns(const NextRunQuery& next,
                                 const std::function<void(long k, const sRun&)>& onRun = {});

// A skew in bytes as whole frames of 320 bytes, rounded to the nearest
// (a remainder of 160 bytes or more rounds up). Negative skews count as 0.
int SkewBytesToFrames(int skewBytes);

// Moves every run start `frames` earlier; the stops stay. Starts may go negative.
void MoveRunStarts(std::vector<sRun>& runs, int frames);

// The runs of one channel, answering "does a run cover frame f" in log time.
// Holds every run, however many.
class CRunTable {
 public:
  CRunTable() {}
  explicit CRunTable(std::vector<sRun> runs);
  const std::vector<sRun>& runs() const { return Runs; }
  long size() const { return long(Runs.size()); }
  // 1 when some run has Start <= f <= Stop, else 0.
  int covers(long f) const;

 private:
  std::vector<sRun> Runs;        // in the order found
  std::vector<long> SortedStart; // starts, ascending
  std::vector<long> MaxStop;     // MaxStop[k]: largest stop among the first k+1 sorted runs
};

#endif  // LAB_RUNS_H
