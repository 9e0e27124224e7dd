/*
 * Formats printf-style text into a 256-byte stack buffer and appends it; longer text is formatted
 * a second time into a heap buffer sized from the first count.
 */
#include "str_append.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

void AppendF(std::string& out, const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // A formatting error appends nothing.
  if (n < 0) return;
  if (size_t(n) < sizeof buf) {
    out.append(buf, size_t(n));
    return;
  }
  std::vector<char> big(size_t(n) + 1);
  // The first va_list was used up, so it restarts; for n = 300, big holds 301 bytes.
  va_start(ap, fmt);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  va_end(ap);
  out.append(big.data(), size_t(n));
}
