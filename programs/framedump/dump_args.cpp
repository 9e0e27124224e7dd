/*
 * Parses framedump's command line: ParseRecordingArgs handles the recording, then the two leading
 * arguments are taken.
 */
#include "dump_args.h"

const char* const kFrameDumpUsage =
    "usage: vadfit <ohrwerk-cfg-file> <outpath> <wavfile1> <wavfile2> ... <wavfileN> "
    "<labfile1> <labfile2> ... <labfileN> <mixfile> <pzmfile1> ... <nrpzm>\n";

int ParseFrameDumpArgs(int argc, const char* const* argv, sFrameDumpArgs& args) {
  enum { kLeading = 2, kMinArgs = 7 };
  // Filling a local copy leaves args untouched when parsing fails.
  sFrameDumpArgs a;
  if (ParseRecordingArgs(argc, argv, kLeading, kMinArgs, a) != 0) return -1;
  a.CfgFile = argv[1];
  a.OutPath = argv[2];
  args = a;
  return 0;
}
