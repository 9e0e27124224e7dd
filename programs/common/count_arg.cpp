#include "count_arg.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

long ParseCountArg(const char* text) {
  if (!text) return 0;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text) return 0;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return v;
}
