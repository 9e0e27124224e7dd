// vadlivefit.h: trains the speech and silence models of the look-ahead
// preprocessor's detector from labelled single-speaker recordings. Per
// catalogue line every frame of the signal adapts the detector, as speech
// inside the labelled span and as silence outside it. Nothing is written here:
// the models reach the channel file through the detector's write-back when
// the preprocessor is destroyed at the end of the run (VadDet.Update.Write),
// and they adapt only with VadDet.Update.MeansAndVars on.
#ifndef VADLIVEFIT_H
#define VADLIVEFIT_H

#include <cstdio>

#include "lab_list.h"
#include "live_catalog.h"
#include "live_span.h"
#include "live_tool.h"
#include "vocsel.h"

// The whole run: vadlivefit <channel-file> <catalog-file>. 0 after a complete
// run; -1 after a refused command line, a file that cannot be opened, a
// catalogue line without a label file or longer than 255 characters (the
// catalogue ends there; what was trained is still written back), or a
// channel file whose write-back cannot be completed.
int VadLiveFitMain(int argc, char** argv);

// The reports of the run; module "vadfit".
void ReportFitStart(const char* signal);     // "Can't start ohrwerk with signalfile %s\n"
void ReportFitLabelOpen(const char* path);   // 93
void ReportFitLabelRead(const char* path);   // 102
void ReportFitCatalogLine(ECatalogLine kind, const char* catalog, long lineNr);
void ReportFitCatalogRest(const char* catalog, long emptyLineNr, long nextLineNr);

// Reads the started preprocessor's raw path to its end and adapts the
// detector with every real frame: S for the frames start to stop (both
// included), P for all others. The end fill (copies of the last frame numbered
// on past the frames written) is not data and trains nothing. Returns the
// number of frames trained.
template <class TOhrwerk>
long TrainSignal(TOhrwerk& pre, long start, long stop) {
  long n = 0;
  while (auto* rec = pre.getNextPre()) {
    long num = pre.getRdNum();
    if (num >= long(pre.getWrTotal())) continue;
    pre.updateVocSel(rec, num >= start && num <= stop ? S : P);
    n++;
  }
  return n;
}

// Every catalogue line of catalog (path catalogPath, for the reports): start,
// labelled span, training, clear. A line whose signal does not start or whose
// label file does not open or read is reported and trains nothing. 0 when the
// catalogue ended at its end or at an empty line, -1 at a bad line.
template <class TOhrwerk>
int RunVadLiveFitCatalog(TOhrwerk& pre, CListOfLabel& labels, const CTool& tool, FILE* catalog,
                         const char* catalogPath) {
  sCatalogLine line;
  for (;;) {
    ECatalogLine kind = ReadCatalogLine(catalog, line);
    if (kind == kCatalogEnd) {
      long next = NextCatalogTokenLine(catalog, line.LineNr);
      if (next > 0) ReportFitCatalogRest(catalogPath, line.LineNr, next);
      return 0;
    }
    if (kind != kCatalogEntry) {
      ReportFitCatalogLine(kind, catalogPath, line.LineNr);
      return -1;
    }
    const char* sig = line.Signal.c_str();
    const char* lab = line.Label.c_str();
    if (pre.startOhrwerk(sig) != 0) {
      ReportFitStart(sig);
      continue;
    }
    long start = 0, stop = 0;
    ELabelSpan read = ReadLabelSpan(labels, lab, tool, start, stop);
    if (read != kSpanRead) {
      if (read == kSpanNoFile)
        ReportFitLabelOpen(lab);
      else
        ReportFitLabelRead(lab);
      // Cleared here too, so that the next start finds the input closed.
      pre.clearOhrwerk();
      continue;
    }
    TrainSignal(pre, start, stop);
    pre.clearOhrwerk();
  }
}

#endif  // VADLIVEFIT_H
