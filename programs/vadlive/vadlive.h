// vadlive.h: how well the look-ahead preprocessor's detector finds the speech
// span of single-speaker recordings. Per catalogue line the preprocessor runs
// over the signal; its first and last frame read out as speech are compared
// with the span between the leading and the trailing silence label. One line
// per signal and the histograms of the differences go to standard output.
//
// The catalogue loop is a template over the preprocessor so that it can be run
// on a stand-in; the program itself runs it on the 1996 generation's COhrwerk.
//
// The signals keep their default actions: the program writes no result file,
// so it guards none (no GuardResults, no handler of run_signals.h) and takes of
// result_guard.h only CloseResult, on its standard output.
#ifndef VADLIVE_H
#define VADLIVE_H

#include <cstdio>

#include "cat_report.h"
#include "lab_list.h"
#include "live_catalog.h"
#include "live_histo.h"
#include "live_span.h"
#include "live_tool.h"
#include "vocsel.h"

// The whole run: vadlive <channel-file> <catalog-file>. 0 after a complete
// run (the catalogue ends at its end, an empty line or a line of one token)
// that scored every line it tried, one at least; -1 after a refused command
// line, a file that cannot be opened, a channel file whose write-back cannot
// be completed, or a catalogue with a line that could not be scored or none
// tried (ReportUnscoredLines after the report).
int VadLiveMain(int argc, char** argv);

// First and last frame read out as speech (flag at least PUS); -1 when none.
struct sVadSpan {
  long Start = -1;
  long Stop = -1;
};

// The reports of the run; module "vadscan".
void ReportReadModeU();                                        // 127
void ReportLabelOpen(const char* path);                        // 102
void ReportLabelRead(const char* path);                        // 109
// ReportCatalogLines with 130, "scored"; 0 when every line tried was scored.
int ReportUnscoredLines(const sCatalogReport& report, const char* catalog);
// Lines with tokens after the line that ended the catalogue (kind
// kCatalogEnd: an empty line, !Warn 82; kCatalogNoLabel: a line of one token,
// !Warn 83).
void ReportCatalogRest(ECatalogLine kind, const char* catalog, long endLineNr, long nextLineNr);

// Reads the started preprocessor through its normalised path (getNext,
// getRdFlag, getRdNum) up to the first NULL: with Ohrwerk.ReadMode P that is
// the end of the signal; under a higher read mode the first gap (a frame below
// the read mode skipped) ends the loop as well, on purpose: the span is that of
// the first stretch read out. A frame still undecided (U: Ohrwerk.ReadMode is
// not P) gives ERROR 127 and counts for nothing.
template <class TOhrwerk>
sVadSpan DetectSpeechSpan(TOhrwerk& pre) {
  sVadSpan span;
  bool any = false;
  while (pre.testRdIsRun()) {
    if (!pre.getNext()) break;
    ESpeechFlag flag = pre.getRdFlag();
    if (flag == U) {
      ReportReadModeU();
      continue;
    }
    if (flag < PUS) continue;  // by position: PUS, SUS and S are speech
    long num = pre.getRdNum();
    if (!any) span.Start = num;
    span.Stop = num;
    any = true;
  }
  return span;
}

// Every catalogue line of catalog (path catalogPath, for the reports): start,
// labelled span, detected span, clear, result line on out, histogram entries
// in stats, up to the end of the catalogue (its end, an empty line or a line
// of one token). Returns the lines scored and those skipped: a signal that
// does not start (the preprocessor reports why), and a label file that does
// not open or read (reported; the signal is still read, so that the detector
// adapts on it as on any other, but it has no labelled span to be measured
// against: no result line, no histogram entry).
template <class TOhrwerk>
sCatalogReport RunVadLiveCatalog(TOhrwerk& pre, CListOfLabel& labels, const CTool& tool, FILE* catalog,
                                 const char* catalogPath, FILE* out, sLiveStats& stats) {
  sCatalogReport report;
  sCatalogLine line;
  for (;;) {
    ECatalogLine kind = ReadCatalogLine(catalog, line);
    if (kind != kCatalogEntry) {
      long next = NextCatalogTokenLine(catalog, line.LineNr);
      if (next > 0) ReportCatalogRest(kind, catalogPath, line.LineNr, next);
      return report;
    }
    const char* sig = line.Signal.c_str();
    const char* lab = line.Label.c_str();
    if (pre.startOhrwerk(sig) != 0) {
      report.Skipped.push_back(line.LineNr);
      continue;
    }
    long labStart = 0, labStop = 0;
    ELabelSpan read = ReadLabelSpan(labels, lab, tool, labStart, labStop);
    if (read == kSpanNoFile) ReportLabelOpen(lab);
    if (read == kSpanUnreadable) ReportLabelRead(lab);
    sVadSpan vad = DetectSpeechSpan(pre);
    pre.clearOhrwerk();
    if (read != kSpanRead) {
      report.Skipped.push_back(line.LineNr);
      continue;
    }
    PrintSignalLine(out, sig, labStart, labStop, vad.Start, vad.Stop);
    stats.addSignal(labStart, labStop, vad.Start, vad.Stop);
    report.Used++;
  }
}

#endif  // VADLIVE_H
