// Fuzz target: mixture model files through the speech/silence mixture
// detector: read, detect and adapt on a few frames, rewritten in place when the
// file asks for it. Input: a first byte choosing the feature length (1 to 4),
// the model file after it. Oracle: no sanitizer report, bounded time.
//
// Files whose component counts lie outside 1..16 or whose minimum durations lie
// outside 0..1 s are passed over: the detector refuses those counts with its
// FATAL line, and the settings' bounds are checked and tested where they are read.
#include <cmath>
#include <string>

#include "fuzz_support.h"
#include "paramet.h"
#include "vocsel_gmm.h"

namespace {

bool inRange(FILE* f, const char* key, double lo, double hi, double def) {
  CParFloat v(key, f, float(def));
  return v.Par >= lo && v.Par <= hi;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vadfuzz::quiet();
  if (size < 1) return 0;
  const unsigned len = 1 + data[0] % 4;
  FILE* f = vadfuzz::tempStream(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  const bool fit = [&] {
    CParInt sp("VadDet.Speech.NrGauss", f, 1), si("VadDet.Silent.NrGauss", f, 1);
    return sp.Par >= 1 && sp.Par <= 16 && si.Par >= 1 && si.Par <= 16 &&
           inRange(f, "VadDet.Speech.MinTime", 0.0, 1.0, 0.2) && inRange(f, "VadDet.Silent.MinTime", 0.0, 1.0, 0.2);
  }();
  if (fit) {
    CSpeechNonSpeech d(len, 0.01, f);
    d.start();
    float x[4];
    for (int t = 0; t < 40; ++t) {
      for (unsigned i = 0; i < len; ++i) x[i] = float(std::sin(0.37 * t + i)) * 6.0f;
      if (t % 2)
        d.detectandupdate(x);
      else
        d.detect(x);
    }
  }
  std::fclose(f);
  return 0;
}
