// detect.h: vadscan's detection pass. One frame-synchronous pass over every
// signal that normalises the frame values with the statistics, removes the
// frame's mean energy, steps the posterior detectors and fills the per-frame
// tables SpeechFlag, SpeechFlag2, Energy, ModLoud and SumLoud, with undecided runs
// filled in.
#ifndef VADSCAN_DETECT_H
#define VADSCAN_DETECT_H

#include <functional>
#include <vector>

#include "vadscan_data.h"

struct sPreFeature;

// Normalises one record in place with the statistics of signal s: TotalEnergy
// less energymin[s]; SumLoud and ModLoud divided by the maxima (useMax) or by the
// minima.
void NormaliseRecord(sPreFeature& rec, const sVadScanRun& run, int s, bool useMax);

// Back-fill of column col after the decision d of frame f: S turns the undecided run just before f into S, P into
// the last decided state; U and INVALID change nothing. last (S or P) is updated.
void BackFillColumn(CFrameTable<int>& table, int col, int f, int d, int& last);

// End fill: the undecided run ending at row F-1 of column col becomes last.
// Nothing happens when F <= 0.
void EndFillColumn(CFrameTable<int>& table, int col, int F, int last);

// The whole pass (restarts every front-end; the detectors go on from their
// start). Allocates the five tables with nrframe rows and lowers nrframe to the
// first frame at which a signal ends or a detector answers INVALID.
// 0, or -1 after its line when a signal cannot be restarted. The posterior
// detectors are stepped on the shared pool and print nothing there: their
// notes reach standard error where a single-threaded pass prints them, and
// those of steps past the last frame are dropped.
int GetVocSelAndEnergy(sVadScanRun& run, bool NormSpecialFeatChan, bool NormSpecialFeatMix,
                       float NormSpecialFeatChanPerc, bool UseMaxToNormLoud);

// The posterior detectors read only their own files, so their steps can be made
// before the pass, on the threads the passes before it leave idle. Sets up
// run.Ahead for about the frames of the mix (its file size in 16-bit samples)
// and lends the pool one job per detector, which steps it up to its first
// INVALID and keeps its answers and notes (nothing when the mix cannot be
// measured: every step is then made in the pass). The pass waits for them,
// takes them, prints the notes where it would have made the steps, and drops
// run.Ahead. Not with the shared pre-emphasis memory (every read in order).
void StartStepsAhead(sVadScanRun& run);

// One detector step of the pass: which = kStepChan1 / kStepChan2 (the first or second
// detector of channel signal) or kStepMix (signal = N); rec is the frame's record
// as the pass has normalised it (owned by the front-end). Returns the ESpeechFlag.
enum { kStepChan1 = 0, kStepChan2 = 1, kStepMix = 2 };
using DetectorStep = std::function<int(int which, int signal, sPreFeature* rec)>;
// The same pass with the detectors stepped through step: per frame the first and
// the second detector of a channel in this order, the mix detector on its own.
// The steps run on the shared pool, one job per channel and one for the mix, so
// step must serve different signals at once and print nothing; a detector may be
// stepped a few frames past one that answers INVALID (those decisions are
// dropped).
int GetVocSelAndEnergy(sVadScanRun& run, bool NormSpecialFeatChan, bool NormSpecialFeatMix,
                       float NormSpecialFeatChanPerc, bool UseMaxToNormLoud, const DetectorStep& step);

#endif  // VADSCAN_DETECT_H
