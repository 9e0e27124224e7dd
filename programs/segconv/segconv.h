// segconv.h: segment time marks to frame label files. Every speech segment of a
// time-mark file (file, channel, speaker, begin and end in seconds, a tag, the
// words) marks its frames; channel c gets the label file "<prefix><c>.lab" in the
// pfile layout (format "2dd"), one row per 10 ms frame of the chosen range.
#ifndef SEGCONV_H
#define SEGCONV_H

#include <string>
#include <utility>
#include <vector>

// Printed on standard error with the program name when the command line does not fit.
extern const char* const kSegConvUsage;  // "%s <stmfile> <outfile> <nrchan> <startframe> <endframe>\n"

struct sSegConvArgs {
  std::string StmFile;  // segment time-mark file
  std::string OutFile;  // output name prefix
  int NrChan = 0;       // channels 0 .. NrChan - 1; below 1 writes nothing
  long StartFrame = 0;  // first frame of the range
  long EndFrame = 0;    // last frame of the range (inclusive)
  long nrFrame() const { return EndFrame - StartFrame + 1; }
};

// Fills args from argv[1..5] (further arguments are ignored). Returns 0, or -1
// when there are fewer than five arguments, a count is not a whole decimal
// number in the int range, the channel count is negative, or the range ends
// more than one frame before it begins or holds more frames than the longest
// recording (1,080,001).
int ParseSegConvArgs(int argc, const char* const* argv, sSegConvArgs* args);

// One line of the time-mark file.
struct sSegLine {
  int Channel = 0;
  long BegFrame = 0;  // first frame of the segment
  long EndFrame = 0;  // note: the segment ends before this frame
  int Label = 0;      // 1: the segment holds real words
};

// Seconds to the nearest frame: t x 100 + 0.5, truncated toward zero; saturates
// far outside the range a frame file can hold.
long TimeToFrame(double sec);

// Label of a segment from its words: 0 when there is no word, or exactly one
// that is "[noise]", "[mouth]" or "()"; 1 otherwise.
int SegmentLabel(const std::vector<std::string>& words);

// Splits one line (fields separated by blanks, tabs, CR or LF) into *seg. 0 when
// the line holds at least six fields with a decimal channel and numeric times;
// -1 when it holds fewer than six fields; -2 when it holds six or more but the
// channel or a time is not a number. On failure *seg keeps the values read
// before the first missing or bad field.
int ParseSegLine(const std::string& line, sSegLine* seg);

// The speech runs of one channel's segments: the frames covered by a segment with
// real words, as sorted, disjoint, non-touching runs [first, second) (second is
// the frame after the run). Segments may come in any order and overlap.
std::vector<std::pair<long, long>> SpeechRuns(const std::vector<sSegLine>& segs);

// Name of channel c's label file: prefix followed by "<c>.lab".
std::string SegConvOutName(const std::string& prefix, int chan);

// The whole run; prints the start line, then writes one file per channel.
// 0 after the last channel; -1 on a refused command line, a file that cannot be
// opened or written, a line with fewer than six fields, or a line whose channel
// or times are not numbers (reported with its line number and text).
int SegConvMain(int argc, char** argv);

#endif  // SEGCONV_H
