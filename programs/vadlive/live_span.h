// live_span.h: the labelled speech span of a signal: the frames between its
// leading and its trailing silence label.
#ifndef LIVE_SPAN_H
#define LIVE_SPAN_H

#include "lab_list.h"
#include "live_tool.h"

enum ELabelSpan {
  kSpanRead = 0,       // start and stop are set
  kSpanNoFile = 1,     // the label file does not open
  kSpanUnreadable = 2  // no labels, labels that do not tile, or no speech span
};

// Opens path, reads it into list (replacing its labels) and asks for the span
// between the labels whose names contain tool's SilentNameBeg and
// SilentNameEnd; the file is closed again in every case. start and stop
// (frames, both included) are set on kSpanRead and left as they were on
// kSpanNoFile; on kSpanUnreadable they hold what the list left (-1 or as
// before). The list reports its own failures; the caller reports the kind.
ELabelSpan ReadLabelSpan(CListOfLabel& list, const char* path, const CTool& tool, long& start, long& stop);

#endif  // LIVE_SPAN_H
