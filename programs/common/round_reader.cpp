/*
 * Counts each signal's delivered frames, either frame-major on one thread stopping at the first
 * gap, or as one pool job per signal.
 */
#include "round_reader.h"

#include "thread_pool.h"

void ReadRound(int signals, int frames, bool inOrder, const RoundRead& read, std::vector<int>& got) {
  // A negative signal count gives an empty got.
  got.assign(size_t(signals > 0 ? signals : 0), frames);
  if (inOrder) {
    for (int k = 0; k < frames; ++k)
      for (int s = 0; s < signals; ++s)
        if (!read(s, k)) {
          got[size_t(s)] = k;
          return;
        }
    return;
  }
  RunJobs(signals, false, [&](int s) {
    for (int k = 0; k < frames; ++k)
      if (!read(s, k)) {
        got[size_t(s)] = k;
        return;
      }
  });
}
