// vadscan_data.h: the data of one vadscan run, shared by every pass and stage.
//
// One record replaces the process-wide tables: members carry the names the
// passes use. Notation: N = nrchanwav channels, M = nrpzm table microphones,
// F = nrframe frames. A per-signal index numbers channel i at i, the mix at N and
// table microphone p at N+1+p. The kit's sMultiChanRun holds what every
// multi-channel run has; the per-frame tables are CFrameTable (frame f, column c).
#ifndef VADSCAN_DATA_H
#define VADSCAN_DATA_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frame_table.h"
#include "frame_values.h"
#include "run_kit.h"

class CFramerBuffer;
class CLeanFront;
class CSpeechNonSpeechANN;

// The program's own settings (keys beginning "Tools."), read in table order.
struct sVadScanSettings : sResultSettings {
  sVadScanSettings() { SilentLabel = ".."; }
  float SpeechOffset = 0.0f;
  bool NormSpecialFeatChan = true;
  bool NormSpecialFeatChanSecondPass = false;
  float NormSpecialFeatChanPerc = 0.0f;
  std::vector<float> NormSpecialFeatChanPercIndiv;  // one per channel, each kChanPercIndivDefault unless read
  static constexpr float kChanPercIndivDefault = 0.1f;
  bool NormSpecialFeatMix = false;
  bool UseMaxToNormLoud = true;
  float LoudnessTauRise = 0.0f;
  float LoudnessTauFall = 0.0f;
  bool UseModLoudTimesZCRate = true;
  bool UsePZMEnergy = false;
  float CorrelationThres = 1.0f;
  int CorrelThresMinLen = 0;
  int CorrelationWinLen = 768;
  float CorrelationShift = 100.0f;
  float CorrelationToPZMMin = 0.0f;
  int BreathMinLen = 50;
  int BreathMaxLen = 125;
  int BreathMinDist = 150;
  int BreathMaxDist = 500;
  int NrConsecutiveBreath = 3;
  bool Amplify = false;
  int BegFrameAmplify = 100;
  int NrFrameForMean = 50;
  bool UseCorrelPerFrame = false;
  bool UseCorrelPerSpurt = true;
  int CorrelationSmoothLen = 10;
  float ModLoudMaxThres = 0.0f;
  int ModLoudThresMinLen = 0;
  int ModLoudThresSaturationLen = 0;
  float ChanSwitchRateUpThresPercent = 0.8f;
  float ChanSwitchRateLowThresPercent = 0.5f;
  bool CtrlOutput = false;         // Tools.Ctrl.Output
  std::string LabelKeyword = "???";
};

class CStepsAhead;

struct sVadScanRun : sMultiChanRun {
  int nrpzm = 0;   // M
  int nrskip = 0;  // from "skip="; never read

  std::vector<std::string> PZMFile;  // M, from the command line

  // Identity character and start skew in bytes.
  std::vector<std::string> ChanId, PZMId;
  std::vector<int> ByteSkip, ByteSkipPZM;

  sVadScanSettings Set;

  // Per-signal statistics (N+1+M values, per-signal index), with energymin,
  // sumloudmax and modloudmax of the kit's record.
  std::vector<float> zcratemin, sumloudmin, modloudmin;

  // Per-frame tables (F rows).
  CFrameTable<int> SpeechFlag;    // N+1 columns (ESpeechFlag, INVALID = 0); column N = mix
  CFrameTable<int> SpeechFlag2;   // N+1 columns; column N never written
  CFrameTable<float> Energy;      // N+1
  CFrameTable<float> ModLoud;     // N+1
  CFrameTable<float> SumLoud;     // N+1
  std::vector<int> Channel;       // one per frame: active channel or -1
  CFrameTable<int> OverlapFlag;   // N: 1 = channel counts as active
  CFrameTable<float> Correl;      // N(N-1)/2: pair (i<j) in row-major pair order
  CFrameTable<float> CorrelPZM;   // N*M: channel c, table microphone p at c*M+p

  // Window buffers of the correlation pass: channel i at i, table microphone p at N+p.
  std::vector<CFramerBuffer*> Framer;

  // Set-up: the argument position of the first table microphone (N + 7; the
  // channels start at 5, the mix at N + 5, the output at N + 6) and the third
  // parameter file (the second detector of every channel).
  int pzmfileindex = 0;
  FILE* vocselchancfgfp2 = nullptr;

  // Components, owned by the run. Detectors, table-microphone front-ends and window
  // buffers are deliberately never deleted (nothing may write back into the
  // parameter files); only the channel and mix front-ends go at the end of the run.
  std::vector<CLeanFront*> Ohrwerk;         // N
  CLeanFront* OhrwerkMixFile = nullptr;
  std::vector<CLeanFront*> OhrwerkPZMFile;  // M
  std::vector<CSpeechNonSpeechANN*> VocSel, VocSel2;  // N each
  CSpeechNonSpeechANN* VocSelMixFile = nullptr;

  // The frame values of every signal (per-signal index), read by the
  // statistics pass, CountFrames and the detection pass; made by
  // MakeSignalValues (stats.h). Each signal is computed once and its values
  // kept for the later passes, unless the reads keep the single-threaded order
  // for the shared pre-emphasis memory.
  std::vector<std::unique_ptr<CKeptFrameValues>> Values;  // N + 1 + M

  // The posterior detectors' steps made ahead of the detection pass (detect.h);
  // null when none were.
  std::shared_ptr<CStepsAhead> Ahead;

  // Channel pairs; cell of channel c and table microphone p in CorrelPZM.
  int pairs() const { return nrchanwav * (nrchanwav - 1) / 2; }
  float& correlPZM(int f, int c, int p) { return CorrelPZM(f, c * nrpzm + p); }
};

#endif  // VADSCAN_DATA_H
