// Fuzz target: the file lists of ovlfit and the catalogues of the live
// programs, read line by line as the programs do. Oracle: no sanitizer report;
// every line read consumes input, and the reading ends.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "live_catalog.h"
#include "ovlfit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vadfuzz::quiet();
  FILE* f = vadfuzz::memStream(data, size);
  if (!f) return 0;
  std::string line;
  long lines = 0;
  while (ReadBoundedLine(f, line)) {
    SplitListLine(line);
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
    if (kind == kCatalogEnd) {
      NextCatalogTokenLine(f, c.LineNr);
      break;
    }
  }
  std::fclose(f);
  return 0;
}
