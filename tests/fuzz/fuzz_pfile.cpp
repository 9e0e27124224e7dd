// Fuzz target: the frame file reader: the nine header lines, then the rows in
// the layout the header announces. Oracle: no sanitizer report; rows are read
// within the file's bytes.
#include <vector>

#include "fuzz_support.h"
#include "pfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vadfuzz::quiet();
  FILE* f = vadfuzz::memStream(data, size);
  if (!f) return 0;
  SPfileHeader h;
  const int r = pfileReadHeader(f, &h);
  if (r == 0 && h.NumFeaturesOk && h.NumLabelsOk && h.NumFeatures >= 0 && h.NumLabels >= 0 &&
      h.NumFeatures + h.NumLabels + kPfileIndexColumns <= kPfileMaxColumns && pfileSeekData(f) == 0) {
    const int nfeat = int(h.NumFeatures), nlab = int(h.NumLabels);
    std::vector<float> feat(size_t(nfeat) + 1);
    std::vector<int32_t> lab(size_t(nlab) + 1);
    const long rowBytes = 4L * (kPfileIndexColumns + nfeat + nlab);
    long rows = 0;
    int32_t sentence = 0, frame = 0;
    while (pfileReadRow(f, nfeat, nlab, &sentence, &frame, feat.data(), lab.data()) == 1) ++rows;
    if (rows * rowBytes > long(size)) vadfuzz::fail("more rows read than the file holds");
  }
  std::fclose(f);
  return 0;
}
