/*
 * Parses command-line counts and sizes files with stat, so that a program can reject a window that
 * no signal can fill; FindShortSignal sizes each name alone through SmallestFileBytes and keeps
 * the smallest.
 */
#include "count_arg.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

long ParseCountArg(const char* text) {
  if (!text) return 0;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  // Only text with no leading digits gives 0; anything after the digits is ignored, so "12x" gives
  // 12.
  if (end == text) return 0;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return v;
}

long SmallestFileBytes(const std::vector<std::string>& names) {
  long smallest = -1;
  for (const std::string& n : names) {
    struct stat st;
    if (::stat(n.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    long bytes = st.st_size > LONG_MAX ? LONG_MAX : long(st.st_size);
    if (smallest < 0 || bytes < smallest) smallest = bytes;
  }
  return smallest;
}

sShortSignal FindShortSignal(const std::vector<std::string>& names, long need) {
  sShortSignal shortest;
  long smallest = -1;
  for (const std::string& n : names) {
    const long bytes = SmallestFileBytes({n});
    // A strict less-than keeps the first of several files of equal size.
    if (bytes < 0 || (smallest >= 0 && bytes >= smallest)) continue;
    smallest = bytes;
    shortest.Name = n;
  }
  // Bytes halve to 16-bit samples: 1001 bytes give 500, returned for need 600 but not for need
  // 500.
  shortest.Samples = smallest / 2;
  if (smallest < 0 || shortest.Samples >= need) return sShortSignal();
  return shortest;
}
