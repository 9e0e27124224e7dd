// par_open: parameter files opened for reading, and for update where a write-back asks.
#include "par_open.h"

#include <cerrno>

#include "dbg_mess.h"
#include "io_guard.h"

FILE* OpenParameterFile(const std::string& name, const char* module, int nr, const char* text) {
  FILE* f = OpenInputFile(name, "r");
  if (!f) DbgError(module, nr, text, name.c_str());
  return f;
}

int OpenForWriteBack(FILE*& f, const std::string& name, const std::vector<const char*>& keys, const char* module,
                     int nr, const char* text) {
  // A null result means no key asks, and f stays the stream opened for reading.
  const char* asking = AskedWriteBack(f, keys);
  if (!asking) return 0;
  FILE* upd = std::fopen(name.c_str(), "r+");
  if (!upd) {
    // errno is saved because building the message may change it before the report that names the
    // reason.
    const int err = errno;
    std::string what(text);
    if (!what.empty() && what.back() == ':') what.pop_back();
    what += std::string(" for writing back (") + asking + " = Yes)";
    errno = err;
    DbgErrorSys(module, nr, what.c_str(), name.c_str());
    return -1;
  }
  // The read stream is closed only once the update stream is open, so on failure the caller still
  // holds a usable f.
  std::fclose(f);
  f = upd;
  return 0;
}
