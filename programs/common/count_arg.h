// count_arg.h: the count arguments of the programs' command lines and the
// bound that the signals put on a window length.
#ifndef COUNT_ARG_H
#define COUNT_ARG_H

#include <string>
#include <vector>

// The count at the end of a command line: the leading decimal integer of text
// ("" or no digits count as 0), saturated to the int range.
long ParseCountArg(const char* text);

// The size in bytes of the smallest regular file among names, or -1 when none
// can be sized. A signal file holds no more samples than bytes, so no window
// or step of more samples than this can ever be filled from all of them.
long SmallestFileBytes(const std::vector<std::string>& names);

// A signal file too short for a window: its name and the most 16-bit samples
// its bytes can hold (header bytes counted as samples).
struct sShortSignal {
  std::string Name;  // "" when every signal can hold the window
  long Samples = 0;
};

// The smallest regular file among names when it holds fewer than need samples
// by that count, so that no window or step of need samples can ever be filled
// from it; else a record of Name "". Files that cannot be sized are left out.
sShortSignal FindShortSignal(const std::vector<std::string>& names, long need);

#endif  // COUNT_ARG_H
