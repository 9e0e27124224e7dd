// correl_framer.cpp: the correlation pass over the run's window buffers.
#include "correl.h"
#include "framer.h"
#include "leanfront.h"
#include "round_reader.h"

WindowSource FramerWindowSource(sVadScanRun& run, int WinLen) {
  return [&run, WinLen](int index, float* win) -> int {
    if (index < 0 || size_t(index) >= run.Framer.size()) return -1;
    CFramerBuffer* fb = run.Framer[size_t(index)];
    // win has room for WinLen samples only: a buffer of another length cannot serve.
    if (fb == nullptr || fb->getWinLen() != unsigned(WinLen)) return -1;
    return fb->getWin(win);
  };
}

int GetCorrelationsOnOverlapsAndSpeech(sVadScanRun& run, int& count, int WinLen, int S,
                                       const CCorrelationReads& reads) {
  // Each buffer reads its own file; only the shared pre-emphasis memory ties them.
  return GetCorrelationsOnOverlapsAndSpeech(run, count, WinLen, S, FramerWindowSource(run, WinLen),
                                            !ReadsInOrder(run.Ohrwerk), reads);
}
