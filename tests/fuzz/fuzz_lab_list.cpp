// Fuzz target: label files in the three formats. Input: a first byte choosing
// the format (Zar with tag "???", Kiel with blank and tab separators, XML), the
// file after it. The list is read, searched and written as the programs do.
// Oracle: no sanitizer report, bounded time.
//
// Inputs with numbers of more than seven digits, exponents, hexadecimal floats
// or "nan"/"inf" are passed over: label times outside the frame range are
// refused by the label reader itself and tested there.
#include <cctype>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "lab_list.h"

namespace {

bool plainNumbers(const uint8_t* d, size_t n) {
  size_t digits = 0;
  for (size_t i = 0; i < n; ++i) {
    const int c = std::tolower(d[i]);
    const bool digit = std::isdigit(c) != 0;
    digits = digit ? digits + 1 : 0;
    if (digits > 7) return false;
    if (i > 0 && (std::isdigit(d[i - 1]) || d[i - 1] == '.') && (c == 'e' || c == 'x')) return false;
    if (i + 2 < n) {
      const char w[4] = {char(c), char(std::tolower(d[i + 1])), char(std::tolower(d[i + 2])), '\0'};
      if (!std::strcmp(w, "nan") || !std::strcmp(w, "inf")) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vadfuzz::quiet();
  if (size < 1 || !plainNumbers(data + 1, size - 1)) return 0;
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
