// fit_args.h: the positional command line of vadfit.
#ifndef FIT_ARGS_H
#define FIT_ARGS_H

#include <string>

#include "rec_args.h"

// Printed on standard error, byte for byte, when the command line does not fit.
extern const char* const kVadFitUsage;

// The arguments by meaning: the three parameter files, then the recording
// (channels from argument 4, PZM 0 the last table microphone named).
struct sVadFitArgs : sRecordingArgs {
  std::string OhrwerkCfg;  // argument 1: program and front-end keys
  std::string ChanCfg;     // argument 2: model file of every channel model
  std::string MixCfg;      // argument 3: model file of the mix model
};

// Fills args from argv: M is the last argument read as a decimal integer,
// N = (argc - M - 6) / 2. Returns 0, or -1 when there are fewer than ten
// arguments or the counts do not fit them exactly (N < 1, M < 0, M too large,
// an argument left over); the caller then prints the usage text.
int ParseVadFitArgs(int argc, const char* const* argv, sVadFitArgs& args);

#endif  // FIT_ARGS_H
