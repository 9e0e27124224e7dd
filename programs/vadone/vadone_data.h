// vadone_data.h: the data of one vadone run, shared by every pass and stage.
//
// One record replaces the process-wide tables: members carry the names the
// passes use. N = nrchanwav channels, F = nrframe frames; the per-signal index
// and the table columns number channel i at i and the mix at N. Per-frame tables
// are flat, row-major: frame f, column c at [f * columns + c].
//
// Flags are held as ESpeechFlag and compared by position; the dumps print them
// as numbers of the January-2001 list (U 0, P 1, PUS 9, S 12).
#ifndef VADONE_DATA_H
#define VADONE_DATA_H

#include <cstdio>
#include <string>
#include <vector>

#include "vocsel.h"

namespace gen2001 {
class CLeanFront;
class CSpeechNonSpeech;
struct sPreFeature;
}  // namespace gen2001

// Output modes, in the order of the "Tools.Result.OutputMode" value list.
enum EOutPutMode { FrameWise = 0, ZAR = 1, XML = 2, ZAR_OLD = 3, XML_MULT = 4 };

// The program's own settings (keys beginning "Tools."), read in this order.
struct sVadOneSettings {
  int OutputMode = FrameWise;       // Tools.Result.OutputMode
  std::string SpeechLabel = " ";    // Tools.Result.SpeechLabel ("NONE" becomes "")
  std::string SilentLabel = "-";    // Tools.Result.SilentLabel ("NONE" becomes "")
  int SmoothWindowLen = 41;         // Tools.Result.SmoothWindowLen, frames
  bool OverlapWanted = false;       // Tools.Result.OverlapWanted
  bool SmoothEnergyWanted = false;  // Tools.Result.SmoothEnergyWanted
  int SmoothEnergyDelta = 0;        // Tools.Result.SmoothEnergyDelta, frames
  bool UseEnergyToCorrectVocSel = false;
  bool UseIndividualThres = false;
};

class CTool;

struct sVadOneRun {
  int nrchanwav = 0;  // N
  int totnrwav = 0;   // N + 1
  int nrframe = 0;    // F: the mix length, lowered when a signal ends early

  // Argument positions and the names from the command line.
  int wavfileoffset = 4;
  int mixfileindex = 0;  // argc - 2
  int outfileindex = 0;  // argc - 1
  std::vector<std::string> ChanFile;  // N
  std::string MixFile;
  std::string OutName;
  std::vector<std::string> ParFile;  // the three parameter file names, in argument order

  sVadOneSettings Set;

  // The three parameter files in argument order, open for reading and writing.
  FILE* chanfp = nullptr;
  FILE* vocselchancfgfp = nullptr;
  FILE* vocselmixcfgfp = nullptr;

  // Components, owned by the run. The detectors are deliberately never deleted
  // (nothing may be written back into the model files); the front-ends go at the
  // end of the run.
  CTool* Tool = nullptr;
  std::vector<gen2001::CLeanFront*> Ohrwerk;  // N
  gen2001::CLeanFront* OhrwerkMixFile = nullptr;
  std::vector<gen2001::CSpeechNonSpeech*> VocSel;  // N
  gen2001::CSpeechNonSpeech* VocSelMixFile = nullptr;

  // Current records; each points into the record its front-end owns.
  std::vector<gen2001::sPreFeature*> prefp;  // N
  gen2001::sPreFeature* prefpmixfile = nullptr;

  // Result streams: one per channel (standard error when its file could not be
  // created) and the global file.
  std::vector<FILE*> outfp;
  FILE* globoutfp = nullptr;

  // Per-signal statistics (N + 1 values).
  std::vector<float> energymin, sumloudmax, modloudmax, zcratemax;

  // Mean energies of the current frame in the detection pass.
  float meanenergy = 0.0f;         // channels and mix
  float meanenergyohnemix = 0.0f;  // channels alone

  // Per-frame tables (F rows).
  std::vector<ESpeechFlag> SpeechFlag;  // N + 1 columns, column N = mix
  std::vector<float> Energy;            // N + 1 columns
  std::vector<int> Channel;             // N slots: slot 0 the active channel or -1, the rest -1
  std::vector<int> Overlap;             // 1: change count, then level 0, 1 or 2
  std::vector<int> ChanCount;           // N + 1: count of id at entry id + 1

  int cols() const { return nrchanwav + 1; }
  ESpeechFlag& speechFlag(int f, int c) { return SpeechFlag[size_t(f) * size_t(cols()) + size_t(c)]; }
  float& energy(int f, int c) { return Energy[size_t(f) * size_t(cols()) + size_t(c)]; }
  int& channel(int f, int slot) { return Channel[size_t(f) * size_t(nrchanwav) + size_t(slot)]; }
  int& chanCount(int f, int entry) { return ChanCount[size_t(f) * size_t(cols()) + size_t(entry)]; }
};

#endif  // VADONE_DATA_H
