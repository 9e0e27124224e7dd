// round_reader.h: one round of frames of several signals, read in the order of a
// single-threaded run or on the shared pool, for every pass that reads signals
// frame by frame.
#ifndef ROUND_READER_H
#define ROUND_READER_H

#include <functional>
#include <vector>

// True when the passes must read the front-ends fe in the order of a
// single-threaded run: they filter with pre-emphasis, whose memory every window
// buffer of the process shares (deliberately). Every front-end reads the same
// parameter file, so the first one tells; an empty list reads on the pool.
template <class FrontEnd>
bool ReadsInOrder(const std::vector<FrontEnd*>& fe) {
  return !fe.empty() && fe[0] && fe[0]->sharesFilterMemory();
}

// Frame k of signal s into the caller's round: true, or false at the end of the
// signal's data (no frame k).
using RoundRead = std::function<bool(int s, int k)>;

// Reads frames 0 .. frames-1 of signals 0 .. signals-1 through read; got[s]
// receives the frames signal s delivered (frames when it did not end). inOrder:
// frame by frame, the signals in index order within a frame, up to the first
// signal without a frame k (its got is k; the others keep frames, those before
// it having read frame k and those after not). Otherwise every signal reads to
// its own end as one job on the shared pool, so read must serve different
// signals at once. Either way the first frame k that some signal lacks, and
// the first such signal, are the same.
void ReadRound(int signals, int frames, bool inOrder, const RoundRead& read, std::vector<int>& got);

#endif  // ROUND_READER_H
