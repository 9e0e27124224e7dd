#include "fit_args.h"

const char* const kVadFitUsage =
    "usage: vadfit <ohrwerk-cfg-file> <vocsel-chan-cfg-file> <vocsel-mix-cfg-file> <wavfile1> "
    "<wavfile2> ... <wavfileN> <labfile1> <labfile2> ... <labfileN> <mixfile> <pzmfile1> ... "
    "<nrpzm>\n";

int ParseVadFitArgs(int argc, const char* const* argv, sVadFitArgs& args) {
  // note: the pattern fits from eight arguments on, but fewer than ten get the
  // usage text: the smallest run is two channels with one PZM (or one with three)
  enum { kLeading = 3, kMinArgs = 10 };
  sVadFitArgs a;
  if (ParseRecordingArgs(argc, argv, kLeading, kMinArgs, a) != 0) return -1;
  a.OhrwerkCfg = argv[1];
  a.ChanCfg = argv[2];
  a.MixCfg = argv[3];
  args = a;
  return 0;
}
