// table_fixture.h: hand-made vadscan runs for the table-stage, correlation and
// transcript tests (no audio: the tables are filled directly).
#ifndef VADSCAN_TABLE_FIXTURE_H
#define VADSCAN_TABLE_FIXTURE_H

#include <string>
#include <vector>

#include "vadscan_data.h"
#include "vocsel.h"

namespace vadtest {

// N channels, M table microphones, F frames: SpeechFlag and SpeechFlag2 all P,
// Energy/ModLoud/SumLoud 0, OverlapFlag allocated and 0. fillTables sets up a
// record of its own type (the older builds derive theirs from vadscan's).
inline void fillTables(sVadScanRun& run, int N, int F, int M) {
  run.nrchanwav = N;
  run.nrpzm = M;
  run.totnrwav = N + 1;
  run.nrframe = F;
  run.SpeechFlag.assign(F, N + 1, P);
  run.SpeechFlag2.assign(F, N + 1, P);
  run.Energy.assign(F, N + 1, 0.0f);
  run.ModLoud.assign(F, N + 1, 0.0f);
  run.SumLoud.assign(F, N + 1, 0.0f);
  run.OverlapFlag.assign(F, N, 0);
}

inline sVadScanRun makeRun(int N, int F, int M = 1) {
  sVadScanRun run;
  fillTables(run, N, F, M);
  return run;
}

// Sets OverlapFlag of channel c to v over frames [from, to).
inline void flagRange(sVadScanRun& run, int c, int from, int to, int v = 1) {
  for (int f = from; f < to; ++f) run.OverlapFlag(f, c) = v;
}

// One column of OverlapFlag.
inline std::vector<int> flagColumn(sVadScanRun& run, int c) {
  std::vector<int> col;
  for (int f = 0; f < run.nrframe; ++f) col.push_back(run.OverlapFlag(f, c));
  return col;
}

}  // namespace vadtest

#endif  // VADSCAN_TABLE_FIXTURE_H
