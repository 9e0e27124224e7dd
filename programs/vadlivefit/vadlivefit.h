// vadlivefit.h: trains the speech and silence models of the look-ahead
// preprocessor's detector from labelled single-speaker recordings. Per
// catalogue line every frame of the signal adapts the detector, as speech
// inside the labelled span and as silence outside it. Nothing is written here:
// the models reach the channel file through the detector's write-back when
// the preprocessor is destroyed at the end of the run, and they adapt only
// with VadDet.Update.MeansAndVars on.
//
// The signals keep their default actions: the program writes no result file
// (the channel file is rewritten in place), so it guards none (no GuardResults,
// no handler of run_signals.h) and takes of result_guard.h only CloseResult, on
// its standard output.
#ifndef VADLIVEFIT_H
#define VADLIVEFIT_H

#include <cstdio>

#include "cat_report.h"
#include "lab_list.h"
#include "live_catalog.h"
#include "live_span.h"
#include "live_tool.h"
#include "vocsel.h"

// The whole run: vadlivefit <channel-file> <catalog-file>. 0 after a complete
// run (the catalogue ends at its end, an empty line or a line of one token)
// that trained on every line it tried, one at least; -1 after a refused
// command line, a file that cannot be opened, a channel file whose write-back
// cannot be completed, or a catalogue with a line that could not be used or
// none tried (ReportFitUnusedLines at the end; the others still train and are
// written back).
int VadLiveFitMain(int argc, char** argv);

// The reports of the run; module "vadfit".
void ReportFitStart(const char* signal);     // "Can't start ohrwerk with signalfile %s\n"
void ReportFitLabelOpen(const char* path);   // 93
void ReportFitLabelRead(const char* path);   // 102
// ReportCatalogLines with 110, "trained on"; 0 when every line tried trained.
int ReportFitUnusedLines(const sCatalogReport& report, const char* catalog);
// Lines with tokens after the line that ended the catalogue: !Warn 78 after
// an empty line (kCatalogEnd), 79 after a line of one token (kCatalogNoLabel).
void ReportFitCatalogRest(ECatalogLine kind, const char* catalog, long endLineNr, long nextLineNr);

// Reads the started preprocessor's raw path to its end and adapts the
// detector with every record by its frame number: S for the frames start to
// stop (both included), P for all others. The end fill (copies of the last
// frame numbered on past the frames written) trains by its numbers too, as
// silence unless the labelled span reaches that far. Returns the number of
// records trained.
template <class TOhrwerk>
long TrainSignal(TOhrwerk& pre, long start, long stop) {
  long n = 0;
  while (auto* rec = pre.getNextPre()) {
    long num = pre.getRdNum();
    pre.updateVocSel(rec, num >= start && num <= stop ? S : P);
    n++;
  }
  return n;
}

// Every catalogue line of catalog (path catalogPath, for the reports): start,
// labelled span, training, clear, up to the end of the catalogue (its end, an
// empty line or a line of one token). A line whose signal does not start or
// whose label file does not open or read is reported and trains nothing.
// Returns the lines trained on and those skipped.
template <class TOhrwerk>
sCatalogReport RunVadLiveFitCatalog(TOhrwerk& pre, CListOfLabel& labels, const CTool& tool, FILE* catalog,
                                    const char* catalogPath) {
  sCatalogReport report;
  sCatalogLine line;
  for (;;) {
    ECatalogLine kind = ReadCatalogLine(catalog, line);
    if (kind != kCatalogEntry) {
      long next = NextCatalogTokenLine(catalog, line.LineNr);
      if (next > 0) ReportFitCatalogRest(kind, catalogPath, line.LineNr, next);
      return report;
    }
    const char* sig = line.Signal.c_str();
    const char* lab = line.Label.c_str();
    if (pre.startOhrwerk(sig) != 0) {
      ReportFitStart(sig);
      report.Skipped.push_back(line.LineNr);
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
      report.Skipped.push_back(line.LineNr);
      continue;
    }
    TrainSignal(pre, start, stop);
    pre.clearOhrwerk();
    report.Used++;
  }
}

#endif  // VADLIVEFIT_H
