// dump_args.h: the positional command line of framedump.
#ifndef DUMP_ARGS_H
#define DUMP_ARGS_H

#include <string>

#include "count_arg.h"
#include "rec_args.h"

// Printed on standard error, byte for byte, when the command line does not fit
// (it names vadfit: deliberate, since scripts that match the usage line expect
// exactly this text).
extern const char* const kFrameDumpUsage;

// The arguments by meaning: the two leading ones, then the recording
// (channels from argument 3, PZM 0 the last table microphone named).
struct sFrameDumpArgs : sRecordingArgs {
  std::string CfgFile;  // argument 1
  std::string OutPath;  // argument 2
};

// Fills args from argv: M is the last argument read as a decimal integer,
// N = (argc - M - 5) / 2. Returns 0, or -1 when there are fewer than seven
// arguments or the counts do not fit them exactly (N < 1, M < 0, M too large,
// an argument left over); the caller then prints the usage text.
int ParseFrameDumpArgs(int argc, const char* const* argv, sFrameDumpArgs& args);

#endif  // DUMP_ARGS_H
