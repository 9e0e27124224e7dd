// correl_windows.cpp: the correlation windows a run's signals must hold.
#include "correl_windows.h"

#include <algorithm>

#include "dbg_mess.h"
#include "framer.h"

namespace {

const long kBlock = 160;    // samples per window step (one frame)
const long kRequest = 320;  // samples per read of a front-end or a window buffer

}  // namespace

long CorrelationWindowsHeld(int frames, int WinLen) {
  if (frames < 0 || WinLen < 1) return 0;
  const long have = (long(frames) + 3) / 2 * (kRequest / kBlock);  // blocks of whole requests
  const long blocks = (long(WinLen) + kBlock - 1) / kBlock;        // blocks of one window
  // A buffer starts only on a full ring: a window and one more request's worth,
  // in whole requests.
  const long ring = (blocks + 1 + 1) / 2 * 2;
  return have < ring ? 0 : have - blocks + 1;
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
