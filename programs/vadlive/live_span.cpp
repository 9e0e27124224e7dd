/*
 * Reads one label file into the list and takes the span between the silence labels named by the
 * tool, returning the outcome as a kind.
 */
#include "live_span.h"

#include <cstdio>
#include <string>

#include "io_guard.h"

ELabelSpan ReadLabelSpan(CListOfLabel& list, const char* path, const CTool& tool, long& start, long& stop) {
  FILE* f = OpenInputFile(path, "r");
  if (!f) return kSpanNoFile;
  // These are held as strings so that their c_str pointers last through getStartStop.
  std::string beg = tool.silentNameBeg();
  std::string end = tool.silentNameEnd();
  ELabelSpan kind = kSpanRead;
  if (list.readLabels(f) != 0 || list.getStartStop(start, stop, beg.c_str(), end.c_str()) != 0)
    kind = kSpanUnreadable;
  std::fclose(f);
  return kind;
}
