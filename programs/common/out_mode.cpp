// out_mode: the names of the result modes.
#include "out_mode.h"

const char* OutputModeName(int mode) {
  static const char* const kNames[] = {"FrameWise", "ZAR", "XML", "ZAR_OLD", "XML_MULT"};
  return mode >= 0 && mode <= XML_MULT ? kNames[mode] : nullptr;
}
