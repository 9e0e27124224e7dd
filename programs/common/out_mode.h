// out_mode.h: the result modes of the multi-channel programs and the value lists
// of the keys that choose them.
#ifndef OUT_MODE_H
#define OUT_MODE_H

// Result modes, numbered by their place in kOutputModeNames.
enum EOutPutMode { FrameWise = 0, ZAR = 1, XML = 2, ZAR_OLD = 3, XML_MULT = 4 };

// Value list of Tools.Result.OutputMode in vadscan and vadone, in EOutPutMode order.
inline constexpr char kOutputModeNames[] = "FrameWise, ZAR, XML, ZAR_OLD, XML_MULT";

// Value list of the label and result modes of the training programs: the same
// names without XML_MULT, which those programs do not know (deliberate: a
// parameter file naming it gets their ERROR line and the default).
inline constexpr char kToolModeList[] = "FrameWise, ZAR, XML, ZAR_OLD";

// Name of mode as the value lists spell it; null for a number outside EOutPutMode.
inline const char* OutputModeName(int mode) {
  static const char* const kNames[] = {"FrameWise", "ZAR", "XML", "ZAR_OLD", "XML_MULT"};
  return mode >= 0 && mode <= XML_MULT ? kNames[mode] : nullptr;
}

// XML or XML_MULT: the modes whose results are transcripts.
inline bool IsXmlMode(int mode) { return mode == XML || mode == XML_MULT; }

#endif  // OUT_MODE_H
