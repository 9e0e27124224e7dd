// transcript.h: vadscan's transcripts (head, bodies, foot with the head rewritten)
// and the debug dumps of the per-frame tables.
//
// mode is an EOutPutMode. Times are frame indices / 100.0 (10 ms frames). The heads
// of XML and XML_MULT carry two end times in "%.8e" (14 characters from 0.0 up to
// 1e100), so the foot can rewrite the head in place with the final end time.
// Heads and feet are the shared ones of trs_head.h (vadone writes the same).
#ifndef VADSCAN_TRANSCRIPT_H
#define VADSCAN_TRANSCRIPT_H

#include <cstdio>
#include <string>

#include "vadscan_data.h"

// Heads of every per-channel stream (run.outfp, index order) and then of
// run.globoutfp, end times 0.0. FrameWise: "FILENAME: dummy.wav" into the
// per-channel streams only; ZAR and ZAR_OLD: nothing. Null streams are skipped.
void PrintHeader(sVadScanRun& run, int mode);

// Head of one intermediate transcript; writes only in XML_MULT.
void PrintIntermediateHeader(int mode, FILE* fp);

// Bodies of the global and per-channel transcripts from SpeechFlag (mix column) and
// OverlapFlag: frame 0 in full, then only changes. Prints "Output WITH(OUT) overlap"
// on stderr; writes only with OverlapWanted, in XML_MULT and for F >= 1.
// SpeechOffset (seconds) is added to the time of every fall.
void PrintResults(sVadScanRun& run, bool OverlapWanted, int mode, const std::string& SpeechLabel,
                  const std::string& SilentLabel, float SpeechOffset);

// The global body alone into one intermediate transcript fp (same conditions).
void PrintIntermediateResults(sVadScanRun& run, bool OverlapWanted, int mode,
                              const std::string& SpeechLabel, const std::string& SilentLabel,
                              float SpeechOffset, FILE* fp);

// XML and XML_MULT: the four closing lines on every per-channel stream and then the
// global one, and each head rewritten with the end time max(F-1, 0) / 100. Streams
// that cannot be repositioned (stderr as a fallback, pipes) get no rewrite.
void PrintFooter(sVadScanRun& run, int mode);

// The same for one intermediate transcript; writes only in XML_MULT.
void PrintIntermediateFooter(sVadScanRun& run, int mode, FILE* fp);

// Name endings of the four intermediate transcripts, in the order of the run.
extern const char* const kIntermediateSuffix[4];

// Creates "<OutName><suffix>" (suffix e.g. "-BeforeMLThres.trs"), writes head, global
// body and foot from the tables as they stand (empty outside XML_MULT) and closes it.
// 0, or -1 after an ERROR line when the file cannot be created or written.
int WriteIntermediateTranscript(sVadScanRun& run, const char* suffix);

// Dumps of one table, one line per frame (nothing for F < 1).
void PrintSpeechFlagArray(sVadScanRun& run, FILE* fp);
// The same with every flag printed as number(flag) (null: the flag itself).
void PrintNumberedSpeechFlagArray(sVadScanRun& run, FILE* fp, int (*number)(int flag));
void PrintChannelArray(sVadScanRun& run, FILE* fp);
void PrintEnergyArray(sVadScanRun& run, FILE* fp);
void PrintModLoudArray(sVadScanRun& run, FILE* fp);
void PrintOverlapFlagArray(sVadScanRun& run, FILE* fp);
// Rows 0 .. count-1 of Correl / CorrelPZM (nothing for count < 1; clamped to F).
void PrintCorrelationArray(sVadScanRun& run, FILE* fp, int count);
void PrintPZMCorrelationArray(sVadScanRun& run, FILE* fp, int count);

#endif  // VADSCAN_TRANSCRIPT_H
