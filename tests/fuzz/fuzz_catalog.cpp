// Fuzz target: the file lists of ovlfit and the catalogues of the live
// programs, read line by line as the programs do. Oracle: no sanitizer report;
// every line read consumes input, and the reading ends; no name keeps a line
// end (a CR LF list reads as an LF one), and every name as a diagnostic shows
// it holds no control byte.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "live_catalog.h"
#include "ovlfit.h"
#include "shown_name.h"

namespace {

void checkName(const std::string& name) {
  if (name.find_first_of("\r\n") != std::string::npos) vadfuzz::fail("a line end in a listed name");
  for (unsigned char c : ShownName(name))
    if (c < 0x20 || c == 0x7f) vadfuzz::fail("a control byte in a shown name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vadfuzz::quiet();
  FILE* f = vadfuzz::memStream(data, size);
  if (!f) return 0;
  std::string line;
  long lines = 0;
  while (ReadBoundedLine(f, line)) {
    for (const std::string& w : SplitListLine(line)) checkName(w);
    if (++lines > long(size)) vadfuzz::fail("more list lines than bytes");
  }
  std::fclose(f);

  f = vadfuzz::memStream(data, size);
  if (!f) return 0;
  sCatalogLine c;
  long n = 0;
  for (;;) {
    const ECatalogLine kind = ReadCatalogLine(f, c);
    if (++n > long(size) + 1) vadfuzz::fail("more catalogue lines than bytes");
    if (kind == kCatalogEntry) {
      checkName(c.Signal);
      checkName(c.Label);
    }
    if (kind == kCatalogEnd) {
      NextCatalogTokenLine(f, c.LineNr);
      break;
    }
  }
  std::fclose(f);
  return 0;
}
