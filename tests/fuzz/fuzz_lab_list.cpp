// Fuzz target: label files in the three formats. Input: a first byte choosing
// the format (Zar with tag "???", Kiel with blank and tab separators, XML), the
// file after it. The list is read, searched and written as the programs do.
// Oracle: no sanitizer report, bounded time.
// Times outside the frame range (huge, NaN, infinite) are in scope: the reader
// refuses them.
#include <string>

#include "fuzz_support.h"
#include "lab_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vadfuzz::quiet();
  if (size < 1) return 0;
  static const char* const kKeys[3] = {"???", " \t", "XML"};
  const char* key = kKeys[data[0] % 3];
  FILE* f = vadfuzz::memStream(data + 1, size - 1);
  if (!f) return 0;
  CListOfLabel list(key, f);
  std::fclose(f);
  const long n = list.getNrLabels();
  if (n == 0) return 0;

  list.getLabelName(0);
  list.getLabelName(int(list.getEndFrameOfLastEntry()));
  // The speech runs, bounded: each label begins at most one run.
  static const char* const kSilence[2] = {"sil", "<s>"};
  long from = 0, start = 0, stop = 0;
  for (long k = 0; k <= n && list.getNextStartStop(from, start, stop, 2, kSilence) == 0 && stop > from; ++k)
    from = stop;
  list.getStartStop(start, stop, "sil", "sil");
  list.getFirstStartStop(start, stop, "sil", "pau");
  for (long i = 0; i < n; ++i) list.getNr(i);
  FILE* out = std::fopen("/dev/null", "w");
  if (out) {
    list.writeLabels(out);
    std::fclose(out);
  }
  list.correctEndFrames();
  return 0;
}
