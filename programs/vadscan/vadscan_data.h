// vadscan_data.h: the data of one vadscan run, shared by every pass and stage.
//
// One record replaces the process-wide tables: members carry the names the
// passes use. Notation: N = nrchanwav channels, M = nrpzm table microphones,
// F = nrframe frames. A per-signal index numbers channel i at i, the mix at N and
// table microphone p at N+1+p. Per-frame tables are flat, row-major: frame f,
// column c at [f * columns + c].
#ifndef VADSCAN_DATA_H
#define VADSCAN_DATA_H

#include <cstdio>
#include <string>
#include <vector>

class CFramerBuffer;
class CLeanFront;
class CSpeechNonSpeechANN;
class CTool;
struct sPreFeature;

// Output modes, in the order of the "Tools.Result.OutputMode" value list.
enum EOutPutMode { FrameWise = 0, ZAR = 1, XML = 2, ZAR_OLD = 3, XML_MULT = 4 };

// The program's own settings (keys beginning "Tools."), read in table order.
struct sVadScanSettings {
  int OutputMode = FrameWise;
  std::string SpeechLabel = " ";  // "NONE" becomes ""
  std::string SilentLabel = "..";
  float SpeechOffset = 0.0f;
  bool NormSpecialFeatChan = true;
  bool NormSpecialFeatChanSecondPass = false;
  float NormSpecialFeatChanPerc = 0.0f;
  std::vector<float> NormSpecialFeatChanPercIndiv;  // one per channel, default 0.1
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
  int SmoothWindowLen = 41;        // Tools.Result.SmoothWindowLen
  bool OverlapWanted = false;      // Tools.Result.OverlapWanted
  bool SmoothEnergyWanted = false; // Tools.Result.SmoothEnergyWanted
  int SmoothEnergyDelta = 0;       // Tools.Result.SmoothEnergyDelta
  bool UseEnergyToCorrectVocSel = false;
  bool UseIndividualThres = false;
  float ModLoudMaxThres = 0.0f;
  int ModLoudThresMinLen = 0;
  int ModLoudThresSaturationLen = 0;
  float ChanSwitchRateUpThresPercent = 0.8f;
  float ChanSwitchRateLowThresPercent = 0.5f;
  bool CtrlOutput = false;         // Tools.Ctrl.Output
  std::string LabelKeyword = "???";
};

struct sVadScanRun {
  // Counts (argument positions follow from N).
  int nrchanwav = 0;  // N
  int nrpzm = 0;      // M
  int totnrwav = 0;   // N + 1
  int nrframe = 0;    // F
  int nrskip = 0;     // from "skip="; never read

  // Names from the command line.
  std::vector<std::string> ChanFile;  // N
  std::string MixFile;
  std::string OutName;
  std::vector<std::string> PZMFile;   // M

  // Identity character and start skew in bytes.
  std::vector<std::string> ChanId, PZMId;
  std::vector<int> ByteSkip, ByteSkipPZM;

  sVadScanSettings Set;

  // Per-signal statistics (N+1+M values, per-signal index).
  std::vector<float> energymin, zcratemin, sumloudmin, modloudmin, sumloudmax, modloudmax;

  // Per-frame tables (F rows).
  std::vector<int> SpeechFlag;    // N+1 columns (ESpeechFlag, INVALID = 0); column N = mix
  std::vector<int> SpeechFlag2;   // N+1 columns; column N never written
  std::vector<float> Energy;      // N+1
  std::vector<float> ModLoud;     // N+1
  std::vector<float> SumLoud;     // N+1
  std::vector<int> Channel;       // 1: active channel or -1
  std::vector<int> OverlapFlag;   // N: 1 = channel counts as active
  std::vector<float> Correl;      // N(N-1)/2: pair (i<j) in row-major pair order
  std::vector<float> CorrelPZM;   // N*M: channel c, table microphone p at c*M+p

  // Window buffers of the correlation pass: channel i at i, table microphone p at N+p.
  std::vector<CFramerBuffer*> Framer;

  // Result streams: one per channel (may be stderr), the global file, the report.
  std::vector<FILE*> outfp;
  FILE* globoutfp = nullptr;
  FILE* logfp = nullptr;

  // Set-up (added with the set-up functions). Argument positions of the
  // signals; the parameter files in argument order, opened for reading and writing.
  int wavfileoffset = 5;
  int mixfileindex = 0;  // N + 5
  int outfileindex = 0;  // N + 6
  int pzmfileindex = 0;  // N + 7
  std::vector<std::string> ParFile;  // the four parameter file names, in argument order
  FILE* chanfp = nullptr;
  FILE* vocselchancfgfp = nullptr;
  FILE* vocselchancfgfp2 = nullptr;
  FILE* vocselmixcfgfp = nullptr;

  // Components, owned by the run. Detectors, table-microphone front-ends and window
  // buffers are deliberately never deleted (nothing may write back into the
  // parameter files); only the channel and mix front-ends go at the end of the run.
  CTool* Tool = nullptr;
  std::vector<CLeanFront*> Ohrwerk;         // N
  CLeanFront* OhrwerkMixFile = nullptr;
  std::vector<CLeanFront*> OhrwerkPZMFile;  // M
  std::vector<CSpeechNonSpeechANN*> VocSel, VocSel2;  // N each
  CSpeechNonSpeechANN* VocSelMixFile = nullptr;

  // Current frame records; each points into the record its front-end owns.
  std::vector<sPreFeature*> prefp;          // N
  sPreFeature* prefpmixfile = nullptr;
  std::vector<sPreFeature*> prefppzmfile;   // M

  // Mean energies of the current frame in the detection pass.
  float meanenergy = 0.0f;          // channels and mix
  float meanenergyohnemix = 0.0f;   // channels alone

  // Frame values of every signal as the statistics pass read them, so the
  // detection pass need not compute them again (per-signal index; ZCRate for
  // the mix and the table microphones only). Complete: read to the end of the
  // data. Empty when the pass read in the single-threaded order for the shared
  // pre-emphasis memory.
  struct sKeptValues {
    bool Complete = false;
    std::vector<float> Energy, SumLoud, ModLoud, ZCRate;
  };
  std::vector<sKeptValues> KeptValues;  // N + 1 + M

  // Column counts and element access.
  int cols() const { return nrchanwav + 1; }
  int pairs() const { return nrchanwav * (nrchanwav - 1) / 2; }
  int& speechFlag(int f, int c) { return SpeechFlag[size_t(f) * size_t(cols()) + size_t(c)]; }
  int& speechFlag2(int f, int c) { return SpeechFlag2[size_t(f) * size_t(cols()) + size_t(c)]; }
  float& energy(int f, int c) { return Energy[size_t(f) * size_t(cols()) + size_t(c)]; }
  float& modLoud(int f, int c) { return ModLoud[size_t(f) * size_t(cols()) + size_t(c)]; }
  float& sumLoud(int f, int c) { return SumLoud[size_t(f) * size_t(cols()) + size_t(c)]; }
  int& overlapFlag(int f, int c) { return OverlapFlag[size_t(f) * size_t(nrchanwav) + size_t(c)]; }
  float& correl(int f, int pair) { return Correl[size_t(f) * size_t(pairs()) + size_t(pair)]; }
  float& correlPZM(int f, int c, int p) {
    return CorrelPZM[size_t(f) * size_t(nrchanwav) * size_t(nrpzm) + size_t(c) * size_t(nrpzm) + size_t(p)];
  }
};

#endif  // VADSCAN_DATA_H
