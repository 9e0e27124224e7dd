// correl.h: vadscan's correlation measurement (normalised cross-correlation of the
// window buffers of channels and table microphones) and the rejection stages that
// clear OverlapFlag with it.
//
// Window lengths and lags are in samples, all other counts in 10 ms frames.
#ifndef VADSCAN_CORREL_H
#define VADSCAN_CORREL_H

#include <functional>
#include <vector>

#include "vadscan_data.h"

// BestNormCrossCorrelation(x, y, WinLen, S): the kernel of the pass.
#include "xcorrel.h"

// Frames before the first measured one: (WinLen/2 - 80) / 160 + 0.5 truncated
// (2 for 768), never below 0. Window n of every buffer belongs to frame Z + n.
int CorrelationLeadingRows(int WinLen);

// Reads the next window of WinLen samples of signal index (channel i at i, table
// microphone q at N+q) into win; 0, or -1 at the end of the data. A null win
// steps past the window without writing it.
using WindowSource = std::function<int(int index, float* win)>;

// Whether row r's measure reads the window of signal index; the others are
// stepped past unread. Called from the pool: it must only read.
using WindowWanted = std::function<bool(int r, int index)>;

// Measures one row r on its prepared windows (signal index order; owned by the
// caller for this call); cross is scratch for the kernel.
using RowMeasure = std::function<void(int r, std::vector<sPreparedWin>& prep, std::vector<float>& cross)>;

// Reads one window of each of the nwin signals per row for the rows first ..
// F-1, row by row and the signals in index order as a single-threaded pass does
// (the reads stop at the first source that ends), and measures every row whose
// windows are complete, on the shared pool while the next rows are read:
// measure must write only its own row. readsBySignal: the source may be called
// for different signals at once and each signal reads on by itself (reads of a
// signal past the row where another ended are then made and dropped). Returns
// the number of rows measured. wanted (empty: every window) names the windows
// measure reads; its prepared windows of the others are stale.
int MeasureRows(int first, int F, int nwin, int WinLen, const WindowSource& source, const RowMeasure& measure,
                bool readsBySignal = false, const WindowWanted& wanted = {});

// Frames First .. End-1 of a table column.
struct sFrameSpan {
  int First = 0;
  int End = 0;
};

// How a correlation rejection stage judges: not at all, per spurt or per frame.
enum class ERejectionForm { None, PerSpurt, PerFrame };

// One correlation rejection stage as the settings choose it. Wanted: its
// threshold asks for the correlations, so the pass measures them, even when
// no form judges them (Form is None then, as it is when not wanted). MinLen,
// MaxLen: the lengths in frames of the spurts it judges per spurt (MaxLen for
// the stage against the table microphones only), for the stage and for what
// the pass reads for it alike.
struct sRejectionStage {
  bool Wanted = false;
  ERejectionForm Form = ERejectionForm::None;
  int MinLen = 0;
  int MaxLen = 0;
};

// The two stages of a run: against the table microphones (Tools.CorrelationToPZMMin
// not 0.0; lengths Tools.BreathMinLen, Tools.BreathMaxLen) and crosstalk
// (Tools.CorrelationThres below 1.0; Tools.CorrelThresMinLen), both in the form
// that Tools.UseCorrelPerSpurt, else Tools.UseCorrelPerFrame, chooses.
struct sCorrelationStages {
  sRejectionStage PZM;
  sRejectionStage Crosstalk;
  bool measured() const { return PZM.Wanted || Crosstalk.Wanted; }
};
sCorrelationStages CorrelationStagesOf(const sVadScanSettings& s);

// The spurts of channel c that UseCorrelationsWithPZM(min, MinLen, MaxLen, ...)
// judges, ascending: MinLen .. MaxLen frames, ended before the last frame;
// frame 0 counts as cleared, as the stage clears it first.
std::vector<sFrameSpan> BreathCandidates(const sVadScanRun& run, int c, int MinLen, int MaxLen);

// The joint spurts of channels i < j (both flagged; frame 0 never) that
// UseCorrelations(thr, MinLen) judges, ascending: more than MinLen and at least
// one of their frames with both channels S. A spurt still open at the last
// frame is not judged; withOpen adds it (a clear before the stage may end it
// short of the last frame).
std::vector<sFrameSpan> JudgedJointSpurts(const sVadScanRun& run, int i, int j, int MinLen, bool withOpen = false);

// The cells of Correl (column p: channel pair p) and CorrelPZM (every table
// microphone of channel c) that the stages after the measurement read, so
// that the pass measures no others. As made, every cell is read. The spans
// follow from OverlapFlag and SpeechFlag as the pass finds them: the stages
// only ever clear flags, so every spurt they judge lies inside one spurt of
// those flags, with no more frames of it counted.
class CCorrelationReads {
 public:
  // Whether the cell of pair p (of channel c) at frame r is read.
  bool pair(int p, int r) const { return Pairs.reads(p, r); }
  bool pzm(int c, int r) const { return PZM.reads(c, r); }

  // Reads CorrelPZM as the stage against the table microphones does in its
  // form with its lengths: per spurt the BreathCandidates of each channel, per
  // frame every cell, without a form none.
  void readForPZMStage(const sVadScanRun& run, const sRejectionStage& stage);
  // Reads Correl as the crosstalk stage does in its form with its MinLen: per
  // spurt the JudgedJointSpurts (with the open one) of each pair, per frame
  // every cell, without a form none.
  void readForCrosstalkStage(const sVadScanRun& run, const sRejectionStage& stage);

 private:
  struct sColumns {
    bool All = true;                             // every frame of every column
    std::vector<std::vector<sFrameSpan>> Spans;  // per column, ascending, disjoint
    bool reads(int col, int r) const;
  };
  sColumns Pairs, PZM;
};

// Allocates Correl and CorrelPZM zero-filled (F rows), then for every frame r from
// Z on reads one window of every signal (channels first) and measures the pairs of
// channels flagged together and every flagged channel against every table
// microphone, those cells that reads names (a cell it leaves out stays 0.0, as if
// not measured, and its windows are stepped past when no other cell needs them).
// count receives the frames measured. Returns 0; -1 with an ERROR line when a
// window source ends early (the rows left stay 0.0, the run goes on).
// readsBySignal as for MeasureRows.
int GetCorrelationsOnOverlapsAndSpeech(sVadScanRun& run, int& count, int WinLen, int S,
                                       const WindowSource& source, bool readsBySignal = false,
                                       const CCorrelationReads& reads = CCorrelationReads());
// The same reading run.Framer (CFramerBuffer::getWin), one signal per job unless
// the window buffers share the pre-emphasis memory.
int GetCorrelationsOnOverlapsAndSpeech(sVadScanRun& run, int& count, int WinLen, int S,
                                       const CCorrelationReads& reads = CCorrelationReads());

// The window source of run.Framer: buffer index, -1 for a missing buffer or one
// of another window length.
WindowSource FramerWindowSource(sVadScanRun& run, int WinLen);

// Breath rejection per spurt: the BreathCandidates of every channel whose best
// per-microphone median CorrelPZM is below min are cleared when they stand in a chain
// of at least NrConsecutive such candidates with onset distances strictly between
// MinDist and MaxDist. Frame 0 of every channel is cleared first (deliberate).
void UseCorrelationsWithPZM(sVadScanRun& run, float min, int MinLen, int MaxLen, int MinDist,
                            int MaxDist, int NrConsecutive);

// Per frame: a flagged frame whose best per-microphone median of the non-zero CorrelPZM
// values over frames f-L .. f+L is below min is cleared. Frame 0 is cleared first.
void UseCorrelationsWithPZMPerFrame(sVadScanRun& run, float min, int L);

// Crosstalk per joint spurt of each channel pair, in column order: in each of the
// pair's JudgedJointSpurts (found before the pair's clears) whose median Correl of
// the frames where both are S exceeds thr, the channel of the lower mean ModLoud
// over those frames loses the spurt (equal means: the lower index).
void UseCorrelations(sVadScanRun& run, float thr, int MinLen);

// Crosstalk per frame: median of the non-zero Correl values over f-L .. f+L against
// thr; the quieter channel (mean ModLoud over the window, divided by the number of
// values) loses frame f.
void UseCorrelationsPerFrame(sVadScanRun& run, float thr, int L);

#endif  // VADSCAN_CORREL_H
