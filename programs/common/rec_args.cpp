#include "rec_args.h"

#include "count_arg.h"

int ParseRecordingArgs(int argc, const char* const* argv, int nlead, int minArgs, sRecordingArgs& rec) {
  if (argc - 1 < minArgs || !argv) return -1;
  long m = ParseCountArg(argv[argc - 1]);
  // note: every position is derived from N and M, so both must leave the
  // pattern exactly filled before any argument is taken; the four are one
  // channel, its label file, the mix and the count
  if (m < 0 || m > argc - 1 - nlead - 4) return -1;
  long rest = argc - m - nlead - 3;
  if (rest < 2 || rest % 2 != 0) return -1;
  int n = int(rest / 2);
  int nm = int(m);

  rec = sRecordingArgs();
  for (int i = 0; i < n; i++) rec.ChanFile.push_back(argv[nlead + 1 + i]);
  for (int i = 0; i < n; i++) rec.LabFile.push_back(argv[nlead + 1 + n + i]);
  rec.MixFile = argv[argc - nm - 2];
  for (int p = 0; p < nm; p++) rec.PzmFile.push_back(argv[argc - 2 - p]);
  return 0;
}
