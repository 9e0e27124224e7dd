// one_fixture.h: hand-made vadone runs for the stage and result tests (no audio:
// the tables are filled directly).
#ifndef ONE_FIXTURE_H
#define ONE_FIXTURE_H

#include <vector>

#include "vadone_data.h"
#include "vocsel.h"

namespace onetest {

// N channels, F frames: SpeechFlag all P, Energy 0, Channel all -1, Overlap and
// ChanCount 0.
inline sVadOneRun makeRun(int N, int F) {
  sVadOneRun run;
  run.nrchanwav = N;
  run.totnrwav = N + 1;
  run.nrframe = F;
  run.SpeechFlag.assign(F, N + 1, P);
  run.Energy.assign(F, N + 1, 0.0f);
  run.Channel.assign(F, N, -1);
  run.Overlap.assign(size_t(F), 0);
  run.ChanCount.assign(F, N + 1, 0);
  return run;
}

// One column of SpeechFlag.
inline std::vector<ESpeechFlag> flagColumn(sVadOneRun& run, int c) {
  std::vector<ESpeechFlag> col;
  for (int f = 0; f < run.nrframe; ++f) col.push_back(run.SpeechFlag(f, c));
  return col;
}

// Slot 0 of Channel, frame by frame.
inline std::vector<int> activeColumn(sVadOneRun& run) {
  std::vector<int> col;
  for (int f = 0; f < run.nrframe; ++f) col.push_back(run.Channel(f, 0));
  return col;
}

}  // namespace onetest

#endif  // ONE_FIXTURE_H
