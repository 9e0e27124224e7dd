// correl_windows.cpp: the correlation windows a run's signals must hold.
#include "correl_windows.h"

#include <algorithm>

#include "dbg_mess.h"
#include "framer.h"
#include "leanfront.h"

long CorrelationWindowsHeld(int frames, int WinLen) {
  if (frames < 0 || WinLen < 1) return 0;
  // The whole requests of a front-end that gave frames frames: 2R - 2 frames of R.
  const long requests = (long(frames) + 3) / 2;
  return FramerWindowsFrom(requests, kLeanFrameShift, unsigned(WinLen));
}

int CheckCorrelationWindows(const sVadScanRun& run, int first, int count, const char* module, int nr) {
  const long frames = run.nrframe > first ? long(run.nrframe) - first : 0;
  const long must = std::min(frames, CorrelationWindowsHeld(run.nrframe, run.Set.CorrelationWinLen));
  if (count >= must) return 0;
  // The buffer that ended: the fewest windows, the first in reading order on a tie.
  size_t ended = 0;
  for (size_t k = 1; k < run.Framer.size(); ++k)
    if (run.Framer[k] && (!run.Framer[ended] || run.Framer[k]->getWindowAnz() < run.Framer[ended]->getWindowAnz()))
      ended = k;
  const size_t n = run.ChanFile.size();
  std::string name;
  if (ended < n)
    name = run.ChanFile[ended];
  else if (ended - n < run.PZMFile.size())
    name = run.PZMFile[ended - n];
  DbgErrorF(module, nr, "can't read correlation windows from:", "%s (%d of %ld frames measured)\n", name.c_str(), count,
            must);
  return -1;
}
