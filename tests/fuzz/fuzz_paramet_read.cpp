// Fuzz target: the parameter-file reader. Input: a key on the first line, the
// file after it. Every value class reads the key; the lines of a line vector
// are stepped through to their end. Oracle: no sanitizer report, bounded time.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "paramet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vadfuzz::quiet();
  const char* nl = static_cast<const char*>(std::memchr(data, '\n', size));
  if (!nl) return 0;
  const size_t keyLen = size_t(nl - reinterpret_cast<const char*>(data));
  const std::string key(reinterpret_cast<const char*>(data), keyLen);
  if (key.find('\0') != std::string::npos) return 0;
  FILE* f = vadfuzz::memStream(data + keyLen + 1, size - keyLen - 1);
  if (!f) return 0;
  CParInt i(key.c_str(), f, 7);
  CParFloat x(key.c_str(), f, 0.5f);
  CParBool b(key.c_str(), f, 1);
  CParString s(key.c_str(), f, "none");
  CParEnum e(key.c_str(), "FrameWise, ZAR, XML, ZAR_OLD", f, 0);
  CParFloatVec v(key.c_str(), 3, f, 0.0f);
  CParFloatVec none(key.c_str(), 0, f, 0.0f);
  CParLineVec lines(key.c_str(), 0, f);
  // The lines follow the header just read; the count may announce more than the file holds.
  while (lines.getNextLine(f)) {
  }
  std::fclose(f);
  return 0;
}
