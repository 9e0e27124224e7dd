// vadone_data.h: the data of one vadone run, shared by every pass and stage.
//
// One record replaces the process-wide tables: members carry the names the
// passes use. N = nrchanwav channels, F = nrframe frames; the per-signal index
// and the table columns number channel i at i and the mix at N. The kit's
// sMultiChanRun holds what every multi-channel run has; the per-frame tables are
// CFrameTable (frame f, column c).
//
// Flags are held as ESpeechFlag and compared by position; the dumps print them
// as numbers of the January-2001 list (U 0, P 1, PUS 9, S 12).
#ifndef VADONE_DATA_H
#define VADONE_DATA_H

#include <vector>

#include "frame_table.h"
#include "run_kit.h"
#include "vocsel.h"

namespace gen2001 {
class CLeanFront;
class CSpeechNonSpeech;
struct sPreFeature;
}  // namespace gen2001

// The program's own settings (keys beginning "Tools."): the result keys alone.
struct sVadOneSettings : sResultSettings {};

// nrframe is the mix length, lowered when a signal ends early. The argument
// positions: channels from 4, the mix at argc - 2, the output at argc - 1.
struct sVadOneRun : sMultiChanRun {
  sVadOneSettings Set;

  // Components, owned by the run. The detectors are deliberately never deleted
  // (nothing may be written back into the model files); the front-ends go at the
  // end of the run.
  std::vector<gen2001::CLeanFront*> Ohrwerk;  // N
  gen2001::CLeanFront* OhrwerkMixFile = nullptr;
  std::vector<gen2001::CSpeechNonSpeech*> VocSel;  // N
  gen2001::CSpeechNonSpeech* VocSelMixFile = nullptr;

  // Per-signal statistics (N + 1 values), with energymin, sumloudmax and
  // modloudmax of the kit's record.
  std::vector<float> zcratemax;

  // Per-frame tables (F rows).
  CFrameTable<ESpeechFlag> SpeechFlag;  // N + 1 columns, column N = mix
  CFrameTable<float> Energy;            // N + 1 columns
  CFrameTable<int> Channel;             // N slots: slot 0 the active channel or -1, the rest -1
  std::vector<int> Overlap;             // one per frame: change count, then level 0, 1 or 2
  CFrameTable<int> ChanCount;           // N + 1: count of id at entry id + 1
};

#endif  // VADONE_DATA_H
