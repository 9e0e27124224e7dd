#include "refalign_args.h"

#include <algorithm>
#include <cstdlib>


const char* const kRefAlignUsage =
    "%s <chan1.wav> <winlen> <windowshift> <maxcorrelshift> <crosscorrelmin> <pzm1.wav> ... <pzmN.wav> <N>\n";

int ParseRefAlignArgs(int argc, const char* const* argv, sRefAlignArgs& args) {
  if (argc < 6) return -1;
  const long n = ParseCountArg(argv[argc - 1]);
  // note: the count must name exactly the files given; a wrong N would read the
  // numbers (or nothing) as file names.
  if (n < 1 || long(argc) != n + 7) return -1;
  args.ChanFile = argv[1];
  args.CrossCorrelWinLen = int(ParseCountArg(argv[2]));
  args.WindowShift = int(ParseCountArg(argv[3]));
  args.MaxShift = int(ParseCountArg(argv[4]));
  args.CrossCorrelMin = float(std::strtod(argv[5], nullptr));
  args.PzmFile.assign(argv + 6, argv + 6 + n);
  if (args.CrossCorrelWinLen < 1 || args.WindowShift < 1 || args.MaxShift < 0) return -2;
  // A window or step longer than a signal has samples can never be filled.
  std::vector<std::string> names{args.ChanFile};
  names.insert(names.end(), args.PzmFile.begin(), args.PzmFile.end());
  args.Short = FindShortSignal(names, std::max(args.CrossCorrelWinLen, args.WindowShift));
  return args.Short.Name.empty() ? 0 : -3;
}
