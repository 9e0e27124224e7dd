// stages.h: the table stages of a vadscan run and the run from the tables to the
// transcripts.
//
// Every stage works on the per-frame tables of one sVadScanRun (F = nrframe rows,
// N = nrchanwav channels, column N of the (N+1)-column tables is the mix), reads no
// file and reports its start on standard error. Frame counts are in 10 ms frames.
#ifndef VADSCAN_STAGES_H
#define VADSCAN_STAGES_H

#include <cstdio>

#include "vadscan_data.h"

// Moving average over 2d+1 frames of every column of Energy (ModLoud), row indices
// clamped to 0 .. F-1. Written in place in ascending frame order, so earlier rows of
// the window count with their smoothed values (deliberate). d < 0 zeroes the table.
void SmoothEnergies(sVadScanRun& run, int d);
void SmoothModLoud(sVadScanRun& run, int d);

// Channel frames flagged S with Energy <= their threshold become P (the mix never).
// count = N: one threshold per channel; count = 0: thresholds[0] for all.
// Returns 0, or -1 (two lines on stderr, nothing changed) for any other count.
int CorrectVocSelWithEnergyThres(sVadScanRun& run, int count, const float* thresholds);

// Allocates and fills Channel (F values: active channel or -1) and OverlapFlag
// (F x N, 0/1) from SpeechFlag, falling back to SpeechFlag2 where no channel is
// speech-like; the fallback overwrites SpeechFlag of the chosen channel with S.
// value has no effect (the run passes 0.25). With mixGate (the older builds), a
// frame whose mix flag is below PUS gets no active channel and no flag, and its
// mix flag becomes P.
void GetActiveChannel(sVadScanRun& run, float value, bool mixGate = false);

// Clears runs of OverlapFlag whose largest ModLoud lies below thr: full threshold
// above SatLen frames, a linear ramp for MinLen < length <= SatLen, runs of at most
// MinLen frames kept. A run still open at the end gets the full threshold, or is
// kept with keepOpenRun (the older builds).
void ReviseOverlapFlagsWithModLoudThres(sVadScanRun& run, float thr, int MinLen, int SatLen,
                                        bool keepOpenRun = false);

// Median smoothing of every OverlapFlag column over W frames: frame f takes element
// W/2 of the ascending values of frames f+W/2-W+1 .. f+W/2, frames before 0 counting
// as 10 and frames after the last as 0 (so the output is 0 or 1). W < 1: no change.
void SmoothOverlapInfo(sVadScanRun& run, int W);

// The first two table stages: the optional moving average of Energy and ModLoud and the
// optional energy correction (threshold -5.0), each with its Tools.Ctrl.Output
// dumps; printFlags writes the speech-flag dump (the older builds number from U).
void SmoothAndCorrectEnergies(sVadScanRun& run, void (*printFlags)(sVadScanRun&, FILE*));

// Every table stage of a run, called after the detection pass with the result streams open
// and their heads written: moving average, energy correction, active channel,
// revision, correlation measurement and rejections as the settings ask, the four
// intermediate transcripts "<OutName>-*.trs", median smoothing, results and footers,
// with the Tools.Ctrl.Output dumps between the steps. Reads run.Set, the tables and
// run.Framer; leaves every stream open (the caller closes them). 0, or -1 when an
// intermediate transcript could not be written (after its ERROR line; the run goes on),
// or at once when the correlation pass could not read the windows its signals hold
// (CheckCorrelationWindows, its line with module and message number nrWindows).
int RunTableStagesAndResults(sVadScanRun& run, const char* module, int nrWindows);

#endif  // VADSCAN_STAGES_H
