// stats.h: vadscan's statistics pass (minima from a fixed frame window, maxima or
// channel percentiles of the loudness values), its min/max report "%s.log" and the
// frame count of the mix.
#ifndef VADSCAN_STATS_H
#define VADSCAN_STATS_H

#include <cstdio>
#include <functional>
#include <vector>

#include "dump_stats.h"  // kStatMaxFrameIndex: the last frame of a channel the statistics read
#include "vadscan_data.h"

struct sPreFeature;

// Frames 50,001 to 55,998 feed the minima: the window is open on both bounds
// and frame 55,999 hands it over before it updates a fresh, never-used window.
constexpr int kMinWinLow = 50000;    // exclusive
constexpr int kMinWinHigh = 56000;   // exclusive
constexpr int kMinTakeOver = 55999;
constexpr double kEnergyFloor = 1.0;    // smallest energy a minimum may take
constexpr float kNoMinimum = -1e30f;    // minimum of a signal that never reached frame 55,999
constexpr float kMinStart = 1e30f;      // an empty window

// Envelope factors for the loudness maxima. On only when both time constants
// are non-zero; A = exp(-0.01 / TauRise), B = exp(-0.01 / TauFall).
struct sLoudEnvelope {
  bool On = false;
  float A = 0.0f, OneMinusA = 1.0f, B = 0.0f, OneMinusB = 1.0f;
};
sLoudEnvelope MakeLoudEnvelope(float tauRise, float tauFall);

// Statistics of one signal.
struct sSignalMinMax {
  float energymin = kNoMinimum, zcratemin = kNoMinimum, sumloudmin = kNoMinimum, modloudmin = kNoMinimum;
  float sumloudmax = 0.0f, modloudmax = 0.0f;
};

// Reads one signal through next() (a record, or null at the end) and returns the
// number of frames read. A channel (isChannel) reads frames 0 .. 1,080,000 at
// most; any other signal frames 0 .. limit-1 (limit <= 0 reads none). When
// sumList/modList are given, every record's SumLoud/ModLoud is appended to them.
int MinMaxOfSignal(const std::function<sPreFeature*()>& next, bool isChannel, int limit, const sLoudEnvelope& env,
                   std::vector<float>* sumList, std::vector<float>* modList, sSignalMinMax& out);

// Number of list places below the largest value that the percentile p (percent)
// of n frames takes: (int)((float)n * p / 100.0) in single precision, held to
// the int range (NaN gives 0).
int PercFrameOf(int n, float p);

// Sorts values ascending and returns the value percFrame places below the
// largest; percFrame <= 0 takes the largest, a percFrame beyond the list the
// smallest. An empty list returns fallback.
float ValueBelowLargest(std::vector<float>& values, int percFrame, float fallback);

// The whole pass over run's front-ends (channels, then the mix and the table
// microphones while frames remain in the shortest channel), filling energymin ..
// modloudmax (N+1+M values each) and writing the report to run.logfp when it is
// open. PercIndiv: the percentile of each channel, in channel order. The
// signals are read on the shared pool (see ReadsInOrder).
void GetMinAndMax(sVadScanRun& run, float Perc, float TauRise, float TauFall, const std::vector<float>& PercIndiv);

// Makes run.Values over the started front-ends when they are not there yet
// (N + 1 + M sources; each restarts its front-end at its own start skew). The
// values are kept when the front-ends share no filter memory. Every pass below
// and the detection pass make them first.
void MakeSignalValues(sVadScanRun& run);

// The six lines per signal of the min/max report, channels, mix, table microphones.
void WriteMinMaxReport(const sVadScanRun& run, FILE* fp);

// Frames of the mix: its values read from their first frame to their end (kept
// ones, or the front-end's frames passed without computing them), left at the
// first frame again; the detection pass restarts it either way. Prints its two
// progress lines.
int CountFrames(sVadScanRun& run);

#endif  // VADSCAN_STATS_H
