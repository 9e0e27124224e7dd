// one_stages.h: vadone's table stages after the detection pass: energy
// smoothing, the energy correction of speech decisions, the active channel, and
// its smoothing with the overlap count and level.
#ifndef ONE_STAGES_H
#define ONE_STAGES_H

#include <vector>

#include "vadone_data.h"

// Threshold of the energy correction, relative energy (dB below the frame mean).
constexpr float kEnergyThres = -5.0f;
// Change counts of the smoothing window that give overlap level 1 and level 2.
constexpr int kOverlapThres1 = 10;
constexpr int kOverlapThres2 = 14;
// The fixed label of overlapping speech in the results.
extern const char kOverlapLabel[];

// Moving average of every column of Energy over frames f - d .. f + d (frame
// numbers clamped to 0 .. nrframe - 1), in place in increasing frame order, so
// frames before f already hold smoothed values when f is computed. Summed in
// double; costs O(F) per column whatever d is. d < 1 leaves the table unchanged.
void SmoothEnergies(sVadOneRun& run, int d);

// Channel flags S whose Energy is at most the threshold become P; the mix is
// never changed. count 0: thres[0] serves every channel; count N: thres[c] is
// channel c's. Any other count prints two lines and changes nothing.
void CorrectVocSelWithEnergyThres(sVadOneRun& run, int count, const float* thres);

// Fills Channel (N slots per frame, all -1): when the mix speaks (at least PUS)
// slot 0 is the one channel that speaks or, when none or several do, the channel
// of the largest Energy (lowest index of equals); a silent mix gets -1 and P,
// and so does a frame whose channel energies are all NaN.
void GetActiveChannel(sVadOneRun& run);

// Change count and majority of slot 0 of Channel over a window of L frames
// (frames f - L/2 .. f - L/2 + L - 1 around frame f, -1 outside the signal):
// Overlap[f] = number of neighbouring pairs in the window whose ids differ, then
// turned into a level by BinariseOverlap(t1, t2); a frame with an active channel
// gets the ids' counts (ChanCount, entry id + 1) and the id of the highest count
// (lower id on ties, -1 lowest); a result -1 sets the mix flag to P. Prints the
// counts, the levels and its progress lines. L < 1: Overlap and ChanCount all 0,
// Channel unchanged. Costs O(F (N + 1)) whatever L is.
void SmoothChannelInfo(sVadOneRun& run, int L, int t1, int t2);

// Change counts to overlap levels in place: below t1 0, below t2 1, else 2; then
// every run of 1s is revised from frame 0 upwards with p, the last level 0 or 2
// seen (0 at the start): a 1 after p = 2 becomes 2; another 1 in one of the last
// two frames becomes 0; any other 1 starts a run whose frames all take the level
// of the first frame e after it that is not 1 (0 when the run reaches the end),
// and the scan goes on at e + 1 with p unchanged.
void BinariseOverlap(std::vector<int>& ov, int t1, int t2);

#endif  // ONE_STAGES_H
