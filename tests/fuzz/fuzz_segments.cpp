// Fuzz target: segment files: segconv's time marks (every line parsed, the
// speech runs merged) and scorecmp's segment lists (two channels read, merged,
// intersected and scored). Oracle: no sanitizer report; merged runs are sorted,
// disjoint and not touching.
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "scorecmp.h"
#include "segconv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vadfuzz::quiet();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<sSegLine> segs;
  std::string line;
  while (std::getline(in, line)) {
    sSegLine seg;
    if (ParseSegLine(line, &seg) == 0) segs.push_back(seg);
  }
  const std::vector<std::pair<long, long>> runs = SpeechRuns(segs);
  for (size_t i = 0; i < runs.size(); ++i)
    if (runs[i].first >= runs[i].second || (i > 0 && runs[i - 1].second >= runs[i].first))
      vadfuzz::fail("segconv speech runs not sorted and disjoint");

  sSegList ref, hyp;
  FILE* f = vadfuzz::memStream(data, size);
  if (!f) return 0;
  const bool refOk = ReadSegList(f, "0", 1, &ref) == 0;
  std::fclose(f);
  f = vadfuzz::memStream(data, size);
  if (!f) return 0;
  const bool hypOk = ReadSegList(f, "1", 100, &hyp) == 0;
  std::fclose(f);
  if (!refOk || !hypOk) return 0;
  sScoreCmpArgs args;
  const long long end = RangeEnd(args, ref, hyp);
  ScoreRuns(MergeRuns(ref.Runs), MergeRuns(hyp.Runs), 0, end);
  return 0;
}
