// Fuzz target: posterior files through both posterior detectors: the one-file
// form and the two-file form (rows of two files read in step). Input: a first
// byte choosing the form and the row to restart at, then, for the two-file form,
// a 4-byte little-endian length of the first file; the files follow.
// Oracle: no sanitizer report; every detection ends (INVALID) within the rows
// the files hold.
#include <string>

#include "fuzz_support.h"
#include "vocsel_ann.h"
#include "vocsel_ann2.h"

namespace {

const char kSettings[] =
    "VadDet.Speech.Threshold = 0.5\nVadDet.Silent.Threshold = 0.5\n"
    "VadDet.Speech.MinTime = 0.03\nVadDet.Silent.MinTime = 0.03\n"
    "VadDet.Speech.Prior = 0.5\nVadDet.Silent.Prior = 0.5\n";

FILE* settings() {
  static std::string text(kSettings);
  return fmemopen(&text[0], text.size(), "r");
}

// Rows a file of n bytes can hold at most (16 bytes a row), plus the end.
long rowBound(size_t n) { return long(n / 16) + 2; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vadfuzz::quiet();
  if (size < 1) return 0;
  const unsigned mode = data[0];
  ++data, --size;
  static CSpeechNonSpeechANN* one = nullptr;
  static ann2::CSpeechNonSpeechANN* two = nullptr;
  if (!one) {
    FILE* f = settings();
    one = new CSpeechNonSpeechANN(0.01, f);
    two = new ann2::CSpeechNonSpeechANN(0.01, f);
    std::fclose(f);
  }
  if ((mode & 1) == 0) {
    const std::string path = vadfuzz::tempFile("one.apost", std::string(reinterpret_cast<const char*>(data), size));
    if (one->start(path.c_str()) != 1) return 0;
    long k = 0;
    while (one->detect() != INVALID)
      if (++k > rowBound(size)) vadfuzz::fail("the one-file detector runs past its file");
    return 0;
  }
  if (size < 4) return 0;
  size_t first = size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16 | size_t(data[3]) << 24;
  data += 4, size -= 4;
  first = size ? first % (size + 1) : 0;
  const std::string a = vadfuzz::tempFile("a.apost", std::string(reinterpret_cast<const char*>(data), first));
  const std::string b =
      vadfuzz::tempFile("b.apost", std::string(reinterpret_cast<const char*>(data) + first, size - first));
  if (two->start(a.c_str(), (mode & 2) ? b.c_str() : nullptr) != 1) return 0;
  for (int pass = 0; pass < 2; ++pass) {
    long k = 0;
    while (two->detect(int(mode & 4)) != INVALID)
      if (++k > rowBound(size)) vadfuzz::fail("the two-file detector runs past its files");
    two->restartat(int(mode >> 3) - 2);
  }
  return 0;
}
