// one_passes.h: vadone's statistics pass, the frame count of the mix and the
// detection pass that fills SpeechFlag and Energy.
#ifndef ONE_PASSES_H
#define ONE_PASSES_H

#include <vector>

#include "vadone_data.h"
#include "vocsel.h"

// Frames of the statistics pass: it ends once more than this many complete
// frames are counted, so at most 540,001 frames feed the statistics.
constexpr int kStatMaxFrames = 540000;
constexpr float kStatMinStart = 1e30f;   // start of every minimum
constexpr float kStatMaxStart = -1e30f;  // start of every maximum

// Statistics of one signal, updated by one record (strict comparisons).
struct sSignalStats {
  float energymin = kStatMinStart;
  float sumloudmax = kStatMaxStart;
  float modloudmax = kStatMaxStart;
  float zcratemax = kStatMaxStart;
  void add(const gen2001::sPreFeature& rec);
};

// The statistics pass over the started front-ends (channels in order, then the
// mix, frame by frame) until a signal ends or after 540,001 complete frames;
// fills energymin, sumloudmax, modloudmax and zcratemax (N + 1 values) and prints
// them. The front-ends are not restarted.
void GetMinAndMax(sVadOneRun& run);

// Frames of the mix: clears and restarts the mix front-end, reads it to its end,
// clears and restarts it again. The count, or -1 after "Can't open mixfile"
// when it cannot be restarted.
int CountFrames(sVadOneRun& run);

// Normalises one record in place with the statistics of signal s: TotalEnergy
// less energymin[s]; SumLoud, ModLoud and ZCRate divided by their maxima (a
// maximum of 0 leaves its value undivided, so silence gives no NaN).
void NormaliseRecord(gen2001::sPreFeature& rec, const sVadOneRun& run, int s);

// Makes the normalised energies of one frame relative: meanChan = mean of the n
// channel energies, meanAll = mean of the channels and the mix; every channel
// energy less meanChan, the mix energy less meanAll.
void MakeEnergiesRelative(float* chan, int n, float& mix, float& meanAll, float& meanChan);

// The decision d of frame f in column col of table.
// S or P also turns the undecided run just before f into d (back to the first
// decided entry or frame 0) and becomes *last; U is left for later.
void SetDecision(CFrameTable<ESpeechFlag>& table, int col, int f, ESpeechFlag d, ESpeechFlag& last);

// After the last frame F - 1: an undecided run at the end of column col becomes P.
// Nothing happens for F <= 0.
void EndFill(CFrameTable<ESpeechFlag>& table, int col, int F);

// The detection pass. Allocates SpeechFlag and Energy with nrframe rows, restarts
// every channel front-end and then the mix, starts every detector, and for every frame normalises the
// records, makes the energies relative and lets every detector decide and adapt
// (detectandupdate). A signal ending before nrframe frames is reported and
// lowers nrframe to the frames completed. Afterwards every entry is P or S.
// 0, or -1 after its line when a front-end cannot be restarted.
int GetVocSelAndEnergy(sVadOneRun& run);

#endif  // ONE_PASSES_H
