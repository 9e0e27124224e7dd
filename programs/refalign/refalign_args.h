// refalign_args.h: the positional command line of refalign.
#ifndef REFALIGN_ARGS_H
#define REFALIGN_ARGS_H

#include <string>
#include <vector>

#include "count_arg.h"

// Printed on standard error with the program name when the command line does not fit.
extern const char* const kRefAlignUsage;

struct sRefAlignArgs {
  std::string ChanFile;              // argument 1
  int CrossCorrelWinLen = 0;         // 2: window length W in samples
  int WindowShift = 0;               // 3: step between windows in samples
  int MaxShift = 0;                  // 4: largest lag M in samples
  float CrossCorrelMin = 0.0f;       // 5: read, no effect on the output
  std::vector<std::string> PzmFile;  // the N arguments before the last
  sShortSignal Short;                // a signal too short for W or the shift (-3)
};

// Fills args from argv; the numbers are the leading decimal integers of their
// arguments, N the last argument. 0; -1 when there are fewer than six arguments
// (program name included) or N is below 1 or does not match the arguments given
// (the caller prints the usage line); -2 when W or the shift is below 1 or M
// below 0 (the caller reports the values); -3 when W or the shift exceeds the
// samples a signal file can hold (args.Short names it, FindShortSignal).
int ParseRefAlignArgs(int argc, const char* const* argv, sRefAlignArgs& args);

#endif  // REFALIGN_ARGS_H
