#include "dump_args.h"

#include "count_arg.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

const char* const kFrameDumpUsage =
    "usage: vadfit <ohrwerk-cfg-file> <outpath> <wavfile1> <wavfile2> ... <wavfileN> "
    "<labfile1> <labfile2> ... <labfileN> <mixfile> <pzmfile1> ... <nrpzm>\n";

int ParseFrameDumpArgs(int argc, const char* const* argv, sFrameDumpArgs& args) {
  if (argc - 1 < 7 || !argv) return -1;
  long m = ParseCountArg(argv[argc - 1]);
  // note: every position is derived from N and M, so both must leave the
  // pattern exactly filled before any argument is taken
  if (m < 0 || m > argc - 7) return -1;
  long rest = argc - m - 5;
  if (rest < 2 || rest % 2 != 0) return -1;
  int n = int(rest / 2);
  int nm = int(m);

  args = sFrameDumpArgs();
  args.CfgFile = argv[1];
  args.OutPath = argv[2];
  for (int i = 0; i < n; i++) args.ChanFile.push_back(argv[3 + i]);
  for (int i = 0; i < n; i++) args.LabFile.push_back(argv[3 + n + i]);
  args.MixFile = argv[argc - nm - 2];
  for (int p = 0; p < nm; p++) args.PzmFile.push_back(argv[argc - 2 - p]);
  return 0;
}
