#include "fit_args.h"

#include "count_arg.h"

const char* const kVadFitUsage =
    "usage: vadfit <ohrwerk-cfg-file> <vocsel-chan-cfg-file> <vocsel-mix-cfg-file> <wavfile1> "
    "<wavfile2> ... <wavfileN> <labfile1> <labfile2> ... <labfileN> <mixfile> <pzmfile1> ... "
    "<nrpzm>\n";

int ParseVadFitArgs(int argc, const char* const* argv, sVadFitArgs& args) {
  if (argc - 1 < 10 || !argv) return -1;
  long m = ParseCountArg(argv[argc - 1]);
  // note: every position is derived from N and M, so both must leave the
  // pattern exactly filled before any argument is taken
  if (m < 0 || m > argc - 8) return -1;
  long rest = argc - m - 6;
  if (rest < 2 || rest % 2 != 0) return -1;
  int n = int(rest / 2);
  int nm = int(m);

  args = sVadFitArgs();
  args.OhrwerkCfg = argv[1];
  args.ChanCfg = argv[2];
  args.MixCfg = argv[3];
  for (int i = 0; i < n; i++) args.ChanFile.push_back(argv[4 + i]);
  for (int i = 0; i < n; i++) args.LabFile.push_back(argv[4 + n + i]);
  args.MixFile = argv[argc - nm - 2];
  for (int p = 0; p < nm; p++) args.PzmFile.push_back(argv[argc - 2 - p]);
  return 0;
}
