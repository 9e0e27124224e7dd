// tagfill.h: a frame label file (pfile layout, format "2dd") whose every frame
// carries one label, for recordings that belong to one class as a whole.
#ifndef TAGFILL_H
#define TAGFILL_H

#include <cstdint>
#include <string>

// Printed on standard error with the program name when the command line does not fit.
extern const char* const kTagFillUsage;  // "USAGE: %s <nrframes> <label> <outfile>\n"

struct sTagFillArgs {
  long NrFrames = 0;  // rows to write
  int32_t Label = 0;  // written in every row
  std::string OutFile;
};

// Fills args from exactly three arguments. Returns 0, or -1 when the count is
// wrong, a number is not a whole decimal integer of the int range, or the
// number of frames is negative or above the 1,080,001 frames of the longest
// recording.
int ParseTagFillArgs(int argc, const char* const* argv, sTagFillArgs* args);

// Writes the file (OpenResult: under a temporary name until CommitResults):
// header for nrFrames rows, then rows (0, i, label) for i from 0.
// 0; -1 when the file cannot be created (*opened false) or written.
int WriteTagFile(const std::string& name, long nrFrames, int32_t label, bool* opened);

// The whole run. 1 after the file is written (the status callers test for
// success, so it is deliberate); -1 on any error.
int TagFillMain(int argc, char** argv);

#endif  // TAGFILL_H
