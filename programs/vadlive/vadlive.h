// vadlive.h: how well the look-ahead preprocessor's detector finds the speech
// span of single-speaker recordings. Per catalogue line the preprocessor runs
// over the signal; its first and last frame read out as speech are compared
// with the span between the leading and the trailing silence label. One line
// per signal and the histograms of the differences go to standard output.
//
// The catalogue loop is a template over the preprocessor so that it can be run
// on a stand-in; the program itself runs it on the 1996 generation's COhrwerk.
#ifndef VADLIVE_H
#define VADLIVE_H

#include <cstdio>

#include "lab_list.h"
#include "live_catalog.h"
#include "live_histo.h"
#include "live_span.h"
#include "live_tool.h"
#include "vocsel.h"

// The whole run: vadlive <channel-file> <catalog-file>. 0 after a complete
// run; -1 after a refused command line, a file that cannot be opened, a
// catalogue line without a label file or longer than 255 characters (the
// catalogue ends there, the report is still printed), or a channel file whose
// write-back cannot be completed.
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
// A catalogue line that ends the run (kCatalogNoLabel or kCatalogTooLong).
void ReportCatalogLine(ECatalogLine kind, const char* catalog, long lineNr);
// Lines with tokens after the empty line that ended the catalogue.
void ReportCatalogRest(const char* catalog, long emptyLineNr, long nextLineNr);

// Reads the started preprocessor to the end of its signal through its
// normalised path (getNext, getRdFlag, getRdNum). A frame still undecided (U:
// Ohrwerk.ReadMode is not P) gives ERROR 127 and counts for nothing. A gap (a
// frame below the read mode skipped) does not end the signal: reading goes on
// until the reader stops.
template <class TOhrwerk>
sVadSpan DetectSpeechSpan(TOhrwerk& pre) {
  sVadSpan span;
  bool any = false;
  int nulls = 0;
  while (pre.testRdIsRun()) {
    // A gap or the end (testRdIsRun tells). A gap is always followed by a
    // frame or the end, so a second NULL in a row means a stuck reader.
    if (!pre.getNext()) {
      if (++nulls > 1) break;
      continue;
    }
    nulls = 0;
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
// in stats. A signal that does not start is skipped (the preprocessor reports
// why); a label file that does not open or read is reported and the detected
// span stands for the labelled one. 0 when the catalogue ended at its end or
// at an empty line, -1 at a bad line.
template <class TOhrwerk>
int RunVadLiveCatalog(TOhrwerk& pre, CListOfLabel& labels, const CTool& tool, FILE* catalog,
                      const char* catalogPath, FILE* out, sLiveStats& stats) {
  sCatalogLine line;
  for (;;) {
    ECatalogLine kind = ReadCatalogLine(catalog, line);
    if (kind == kCatalogEnd) {
      long next = NextCatalogTokenLine(catalog, line.LineNr);
      if (next > 0) ReportCatalogRest(catalogPath, line.LineNr, next);
      return 0;
    }
    if (kind != kCatalogEntry) {
      ReportCatalogLine(kind, catalogPath, line.LineNr);
      return -1;
    }
    const char* sig = line.Signal.c_str();
    const char* lab = line.Label.c_str();
    if (pre.startOhrwerk(sig) != 0) continue;
    long labStart = 0, labStop = 0;
    ELabelSpan read = ReadLabelSpan(labels, lab, tool, labStart, labStop);
    if (read == kSpanNoFile) ReportLabelOpen(lab);
    if (read == kSpanUnreadable) ReportLabelRead(lab);
    sVadSpan vad = DetectSpeechSpan(pre);
    if (read != kSpanRead) {
      labStart = vad.Start;
      labStop = vad.Stop;
    }
    pre.clearOhrwerk();
    PrintSignalLine(out, sig, labStart, labStop, vad.Start, vad.Stop);
    stats.addSignal(labStart, labStop, vad.Start, vad.Stop);
  }
}

#endif  // VADLIVE_H
