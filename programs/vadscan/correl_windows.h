// correl_windows.h: the correlation windows a run's signals must hold, and the
// refusal of a correlation pass that measured fewer.
//
// A front-end gives 2R - 2 frames from R whole requests of 320 samples; a
// window buffer stepping by one frame gives a window while the window lies
// within whole requests. Every signal of a run has given at least nrframe
// frames, so it holds a known least number of windows; a pass that ends
// before those could not read its signal, whatever the file says.
#ifndef VADSCAN_CORREL_WINDOWS_H
#define VADSCAN_CORREL_WINDOWS_H

#include "vadscan_data.h"

// Windows of WinLen samples (> 0), one frame (160 samples) apart, that a
// window buffer gives at least from a signal of which a front-end gave frames
// frames from the same start: 2R - ceil(WinLen / 160) + 1 with R = (frames +
// 3) / 2 whole requests; 0 when they fill no ring (ceil(WinLen / 160) + 1
// blocks rounded up to whole requests).
long CorrelationWindowsHeld(int frames, int WinLen);

// After a pass over run.Framer that measured count frames from frame first on
// (window n of every buffer at frame first + n): 0 when it measured every
// frame up to nrframe - 1 whose windows the signals must hold (frames whose
// windows reach past the shortest signal stay unmeasured); else -1 after "ERROR <module> <nr>,
// can't read correlation windows from: <file> (<count> of <must> frames
// measured)\n" naming the signal whose buffer gave the fewest windows.
int CheckCorrelationWindows(const sVadScanRun& run, int first, int count, const char* module, int nr);

#endif  // VADSCAN_CORREL_WINDOWS_H
