// tagfill.cpp: constant frame label files.
#include "tagfill.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "par_range.h"
#include "pfile.h"
#include "result_guard.h"

const char* const kTagFillUsage = "USAGE: %s <nrframes> <label> <outfile>\n";

namespace {

// Rejects empty text, trailing characters, and values that fit a long but not an int.
bool parseInt(const char* s, long* v) {
  errno = 0;
  char* end = nullptr;
  long x = std::strtol(s, &end, 10);
  if (errno != 0 || end == s || *end != '\0' || x < INT_MIN || x > INT_MAX) return false;
  *v = x;
  return true;
}

}  // namespace

int ParseTagFillArgs(int argc, const char* const* argv, sTagFillArgs* args) {
  if (argc != 4) return -1;
  long n = 0, lab = 0;
  // A label file belongs to one recording: no more frames than the longest has.
  if (!parseInt(argv[1], &n) || !parseInt(argv[2], &lab) || n < 0 || n > kMaxRecordingFrames) return -1;
  args->NrFrames = n;
  // The int range check above makes this narrowing exact.
  args->Label = int32_t(lab);
  args->OutFile = argv[3];
  return 0;
}

int WriteTagFile(const std::string& name, long nrFrames, int32_t label, bool* opened) {
  FILE* f = OpenResult(name, "wb");
  *opened = f != nullptr;
  if (!f) return -1;
  int rc = pfileWriteHeader(f, nrFrames, 0, 1, kPfileFormatLabel);
  // The loop stops at the first failed write. Rows are numbered from 0, and nrFrames of 0 writes
  // only the header.
  for (long i = 0; rc == 0 && i < nrFrames; ++i) rc = pfileWriteRow(f, 0, int32_t(i), nullptr, 0, &label, 1);
  // A failed write reaches FailResult with errno before the close; a failed close also yields -1.
  if (rc != 0) FailResult(f, errno);
  if (CloseResult(f) != 0) rc = -1;
  return rc;
}

int TagFillMain(int argc, char** argv) {
  sTagFillArgs a;
  if (ParseTagFillArgs(argc, argv, &a) != 0) {
    std::fprintf(stderr, kTagFillUsage, argc > 0 ? argv[0] : "tagfill");
    return -1;
  }
  bool opened = false;
  // opened separates a create failure from a write failure, so the right message is printed.
  if (WriteTagFile(a.OutFile, a.NrFrames, a.Label, &opened) != 0) {
    if (opened)
      std::fprintf(stderr, "Can't write outfile: %s; %s\n", a.OutFile.c_str(), std::strerror(errno));
    else
      std::fprintf(stderr, "Can't open outfile: %s\n", a.OutFile.c_str());
    return -1;
  }
  return CommitResults("tagfill", 1) == 0 ? 1 : -1;
}
