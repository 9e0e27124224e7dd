// one_results.h: vadone's result files (heads and feet shared with vadscan,
// bodies of its own) and the dumps of its tables.
//
// mode is an EOutPutMode. Times are frame indices / 100.0 in "%.3f". A column
// speaks when its flag is at least PUS; its label is then the speech label,
// otherwise the silent label.
#ifndef ONE_RESULTS_H
#define ONE_RESULTS_H

#include <cstdio>
#include <string>

#include "vadone_data.h"

// Heads of the per-channel streams (index order) and of the global one: XML and
// XML_MULT the transcript head with end times 0.0, FrameWise "FILENAME: dummy.wav"
// into every per-channel stream only, ZAR and ZAR_OLD nothing.
void PrintHeader(sVadOneRun& run, int mode);

// The bodies. overlapWanted on: "Output WITH overlap" on standard error and no
// body; off: "Output WITHOUT overlap" and, by mode, FrameWise lines per frame
// (per-channel label; global mix label with the channel slots and their counts),
// XML Sync lines at every change (per channel, and the global mix with its active
// channel), XML_MULT the mix and every channel into the global stream only (the
// overlap label where the overlap level is at least 1). ZAR, ZAR_OLD: nothing.
void PrintResults(sVadOneRun& run, bool overlapWanted, int mode, const std::string& speechLabel,
                  const std::string& silentLabel, const std::string& overlapLabel);

// XML and XML_MULT: the closing lines of every stream and its head rewritten with
// the end time (nrframe - 1) / 100 s.
void PrintFooter(sVadOneRun& run, int mode);

// Dumps, one line per frame (nothing for nrframe < 1): "%d: %f\t" per column of
// Energy, "%d: %d\t" per column of SpeechFlag (January-2001 numbers), "%d: %d\t"
// per slot of Channel, each line ended by "\n"; the overlap table as "%d\n".
void PrintEnergyArray(sVadOneRun& run, FILE* fp);
void PrintSpeechFlagArray(sVadOneRun& run, FILE* fp);
void PrintChannelArray(sVadOneRun& run, FILE* fp);
void PrintOverlapArray(sVadOneRun& run, FILE* fp);

#endif  // ONE_RESULTS_H
