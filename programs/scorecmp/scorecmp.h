// scorecmp.h: frame-wise precision and recall of a detector's speech segments
// (hypothesis, in whole seconds) against reference segments (in frames), each
// taken from one channel of a segment list.
#ifndef SCORECMP_H
#define SCORECMP_H

#include <cstdio>
#include <string>
#include <vector>

// Printed on standard error with the program name when the command line does not fit.
extern const char* const kScoreCmpUsage;

// Frames in each frame table at least; also the end frame without "e=".
constexpr long long kScoreCmpTableLen = 1000000;

struct sScoreCmpArgs {
  std::string RefFile, HypFile;  // segment lists
  std::string RefChan, HypChan;  // channel names, compared exactly
  long long StartFrame = 0;      // from "s=", default 0
  long long EndFrame = kScoreCmpTableLen;  // from "e=" (exclusive)
  bool EndGiven = false;         // "e=" was given
};

// Fills args from argv. Returns 0, or -1 when there are fewer than four
// arguments or an "s="/"e=" argument does not carry a decimal integer. The
// fifth and sixth arguments are examined only when there are five or six; other
// texts there are ignored.
int ParseScoreCmpArgs(int argc, const char* const* argv, sScoreCmpArgs* args);

// A run of marked frames, both ends included.
struct sFrameRun {
  long long Beg = 0;
  long long End = 0;
};

// Segments of one channel read from a list.
struct sSegList {
  std::vector<sFrameRun> Runs;  // in file order, in frames
  long long LastEnd = 0;        // end frame of the last matching line; 0 without one
};

// Reads every line of f whose first word equals chan: two integers follow
// (a decimal fraction after either is dropped); scale turns them into frames
// (1 for reference lists in frames, 100 for hypothesis lists in seconds).
// Lines of other channels and blank lines are passed over. 0, or -1 when a
// matching line lacks its numbers or the file cannot be read. Lines of any length.
int ReadSegList(FILE* f, const std::string& chan, long long scale, sSegList* list);

// Sorted, disjoint, non-touching runs covering the same frames; runs with End < Beg
// mark nothing and are dropped.
std::vector<sFrameRun> MergeRuns(std::vector<sFrameRun> runs);

// Frames marked in both sets of merged runs.
std::vector<sFrameRun> IntersectRuns(const std::vector<sFrameRun>& a, const std::vector<sFrameRun>& b);

// Frames f of merged runs with begin <= f < end (and f >= 0).
long long CountFrames(const std::vector<sFrameRun>& runs, long long begin, long long end);

struct sScore {
  long long NrRef = 0, NrDet = 0, NrDetCor = 0;
  float Precision = -1.0f;  // NrDetCor / NrDet; -1 when NrDet is 0
  float Recall = -1.0f;     // NrDetCor / NrRef; -1 when NrRef is 0
};

// Counts over the range start <= f < end; frames below 0 are never counted.
sScore ScoreRuns(const std::vector<sFrameRun>& ref, const std::vector<sFrameRun>& hyp,
                 long long start, long long end);

// End of the counted range: the "e=" frame when it lies below the frame tables'
// length N (the larger of kScoreCmpTableLen and the "e=" frame), otherwise the
// larger of the two lists' last end frames; so "e=1000000" or more falls back to
// the lists. note: a segment's own end frame is marked, the range end is not counted.
long long RangeEnd(const sScoreCmpArgs& args, const sSegList& ref, const sSegList& hyp);

// The whole run: prints "%4.2f\t%4.2f\t%d\n" (precision and recall in percent,
// NrRef) on standard output. 0 after the result line; -1 on any error.
int ScoreCmpMain(int argc, char** argv);

#endif  // SCORECMP_H
