// par_range.h: settings that size a buffer, a table or a loop, checked against
// what they can mean before anything is built from them.
#ifndef PAR_RANGE_H
#define PAR_RANGE_H

#include <cmath>

#include "dbg_mess.h"

// Frames of the longest recording any program reads: a channel is read up to
// frame 1,080,000 (three hours of 10 ms frames), so 1,080,001 frames.
constexpr long kMaxRecordingFrames = 1080001;

// Samples per 10 ms frame at 16 kHz.
constexpr long kSamplesPerFrame = 160;

// true when lo <= v <= hi. Otherwise false after
//   "ERROR <module> <nr>, setting out of range: <key> = <v> (allowed <lo> .. <hi>)\n".
inline bool CheckSettingRange(const char* module, int nr, const char* key, long v, long lo, long hi) {
  if (v >= lo && v <= hi) return true;
  DbgErrorF(module, nr, "setting out of range:", "%s = %ld (allowed %ld .. %ld)\n", key, v, lo, hi);
  return false;
}

// The same for a real value; NaN and infinities are never in range.
inline bool CheckSettingRange(const char* module, int nr, const char* key, double v, double lo, double hi) {
  if (std::isfinite(v) && v >= lo && v <= hi) return true;
  DbgErrorF(module, nr, "setting out of range:", "%s = %g (allowed %g .. %g)\n", key, v, lo, hi);
  return false;
}

#endif  // PAR_RANGE_H
