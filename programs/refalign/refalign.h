// refalign.h: how well one channel is matched, window by window, by the best of
// several table microphones: the best normalised cross-correlation over lags and
// microphones, and how much its lag moves, written as a frame file "<stem>.correl".
//
// Window lengths, shifts and lags are in samples; a start skew is in bytes.
#ifndef REFALIGN_H
#define REFALIGN_H

#include <cstdio>
#include <string>
#include <vector>

// Mean lag change of a row: over the windows f-5 .. f+5.
constexpr int kLagChangeHalfWidth = 5;

// The approximate search of one window pair (W samples each, lag bound M): lags
// -M, -M+2, ... below M, each sum over the positions M, M+4, ... below W-M of
// x[j] * y[j-lag] (float), divided by sqrt(ex * ey) with both energies taken once
// over those positions unshifted. Returns the largest absolute value, the first
// lag winning ties, and its lag in *lag. -1.0 (lag 0) when no lag is tried
// (M = 0); 0.0 (lag 0) when either energy is 0, as a silent window matches nothing.
float ApproxBestCorrelation(const float* x, const float* y, int W, int M, int* lag);

// The per-window tables; they grow with the windows (no fixed capacity).
struct sRefAlignTables {
  std::vector<float> MaxCorrel;        // best value over lags and microphones
  std::vector<int> MaxCorrelShift;     // its lag
  std::vector<int> PzmNr;              // the microphone (0-based) that gave it
  std::vector<std::vector<int>> Shift;  // [microphone][window]: that microphone's best lag
  std::vector<int> DeltaShift;         // lag change of the best microphone from the previous window

  explicit sRefAlignTables(int nrPzm) : Shift(size_t(nrPzm > 0 ? nrPzm : 0)) {}
  long size() const { return long(MaxCorrel.size()); }
};

// Measures one more window: x the channel's window, pzm[i] microphone i's (one
// per table entry of t.Shift). Of equal best values the last microphone wins.
void RefAlignAddWindow(sRefAlignTables& t, const float* x, const std::vector<const float*>& pzm, int W, int M);

// One row of the correlation file.
struct sCorrelRow {
  float Correl;         // best correlation
  float MeanLagChange;  // mean |DeltaShift| around the row
};

// Trailing rows: NrPad - NrPad/2 + 2 * ((MaxSkew - 1) / 640) - 1 (C division,
// toward zero); may be negative, when no trailing row is written.
long RefAlignTrailingRows(int NrPad, int MaxSkew);

// The rows of the file: NrPad/2 leading rows (window 0, mean over windows 0..5),
// one per window (mean over f-5 .. f+5, out-of-range windows taking the first or
// last window's value, divided by 11) and the trailing rows (last window, mean over
// windows n-6 .. n-1). Means over a range divide by its length; windows beyond
// the table take the nearest one's value. With no window every row is (0, 0).
std::vector<sCorrelRow> RefAlignRows(const sRefAlignTables& t, int NrPad, int MaxSkew);

class CFramerBuffer;

// Starts buf on the signal file name at skewBytes past its first sample. false
// when the file or its header cannot be read (the reader reports it); true also
// for a signal too short for one window, which then yields no window.
bool StartSignal(CFramerBuffer& buf, const std::string& name, int skewBytes);

// Writes the frame file (format "2dff", sentence 0, rows numbered from 0) to the
// open f. 0, or -1 when a write fails.
int WriteCorrelFile(FILE* f, const std::vector<sCorrelRow>& rows);

// The program. 1 after a completed run (also when a signal yields fewer windows:
// the file holds the windows measured); -1 after the usage line, bad window
// settings, an output file that cannot be created or written, an output that
// would overwrite an input, or a signal file that cannot be opened (no output
// file is left then).
int RefAlignMain(int argc, char** argv);

#endif  // REFALIGN_H
