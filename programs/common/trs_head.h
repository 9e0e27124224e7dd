// trs_head.h: the head and the foot of the result files of vadscan and vadone
// (Transcriber-style XML transcripts and frame-wise files); the bodies are each
// program's own.
//
// The XML heads carry two end times in "%.8e", which prints every value from 0.0
// up to below 1e100 in exactly 14 characters: the foot rewrites the head in place
// with the final end time without moving the body behind it.
#ifndef TRS_HEAD_H
#define TRS_HEAD_H

#include <cstdio>
#include <vector>

#include "out_mode.h"

// mode is an EOutPutMode.

// The placeholder audio name of every head (deliberate: the real names are not written).
extern const char kTrsAudioName[];

// The six head lines of an XML transcript into fp: document type "trans-13-vreb.dtd"
// for XML_MULT, "trans-13.dtd" otherwise; both end times endTime (seconds) in
// "%.8e". A null fp is skipped.
void TrsWriteHead(FILE* fp, int mode, double endTime);

// The four closing lines into fp, then the head written again from the file's
// start with endTime. Standard error or output standing in for a file get the
// closing lines only; a result that cannot be repositioned (OpenResult spools
// pipes, so none of its own) is failed (FailResult). Null: skipped.
void TrsWriteFoot(FILE* fp, int mode, double endTime);

// End time of the final head for a run of nrframe frames: (nrframe - 1) / 100 s;
// 0.0 for a run without frames, whose negative time would print wider than the
// head it replaces.
double TrsFinalEndTime(int nrframe);

// Heads of a run's result files, end times 0.0: XML and XML_MULT every per-channel
// stream in index order, then the global one; FrameWise "FILENAME: dummy.wav" into
// every per-channel stream and nothing into the global one; ZAR and ZAR_OLD
// nothing. Null streams are skipped.
void TrsPrintHeader(const std::vector<FILE*>& chanfp, FILE* globfp, int mode);

// Feet of a run's result files (XML and XML_MULT only): every per-channel stream in
// index order, then the global one, each head rewritten with TrsFinalEndTime(nrframe).
void TrsPrintFooter(const std::vector<FILE*>& chanfp, FILE* globfp, int mode, int nrframe);

#endif  // TRS_HEAD_H
