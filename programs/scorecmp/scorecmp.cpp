// scorecmp.cpp: precision and recall of speech frames against a reference.
#include "scorecmp.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "file_bound.h"
#include "io_guard.h"
#include "result_guard.h"
#include "shown_name.h"

const char* const kScoreCmpUsage =
    "%s <ref-file.lst> <hyp-file.lst> <refchan> <hypchan> [s=startframe] [e=endframe]\n";

namespace {

// Far beyond any recording; keeps scaled values clear of overflow.
constexpr long long kFrameLimit = 1LL << 50;

bool isSep(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Splits on blanks, tabs, CR and LF; runs of separators yield no empty words, so "a  b\r" gives
// two words.
std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> w;
  size_t i = 0, n = line.size();
  while (i < n) {
    while (i < n && isSep(line[i])) ++i;
    size_t b = i;
    while (i < n && !isSep(line[i])) ++i;
    if (i > b) w.push_back(line.substr(b, i - b));
  }
  return w;
}

// A decimal integer, optionally followed by a fraction that is dropped ("2.9" is 2).
bool parseWhole(const std::string& s, long long* v) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long x = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || end == s.c_str() || !(end[-1] >= '0' && end[-1] <= '9')) return false;
  // A dot and any digits after it are skipped, so "2.9" and "2." both give 2, and "-3.5" gives -3.
  if (*end == '.') {
    ++end;
    while (*end >= '0' && *end <= '9') ++end;
  }
  // Any other trailing text rejects the word. The kept value is clamped to plus or minus 2^50, so
  // multiplying by ReadSegList's scale of 100 stays far below the long long limit.
  if (*end != '\0') return false;
  *v = std::max(-kFrameLimit, std::min(kFrameLimit, x));
  return true;
}

// Unlike parseWhole, the whole text must be the integer: no fraction and no clamping. An empty
// text fails because end then equals s.
bool parseDecimal(const char* s, long long* v) {
  errno = 0;
  char* end = nullptr;
  long long x = std::strtoll(s, &end, 10);
  if (errno != 0 || end == s || *end != '\0') return false;
  *v = x;
  return true;
}

}  // namespace

int ParseScoreCmpArgs(int argc, const char* const* argv, sScoreCmpArgs* args) {
  if (argc < 5) return -1;
  args->RefFile = argv[1];
  args->HypFile = argv[2];
  args->RefChan = argv[3];
  args->HypChan = argv[4];
  if (argc == 6 || argc == 7) {
    for (int i = 5; i < argc; ++i) {
      const char* a = argv[i];
      if (std::strncmp(a, "s=", 2) == 0) {
        if (!parseDecimal(a + 2, &args->StartFrame)) return -1;
      } else if (std::strncmp(a, "e=", 2) == 0) {
        // A repeated "s=" or "e=" overwrites the earlier value; EndGiven lets RangeEnd tell a
        // given end from the default.
        if (!parseDecimal(a + 2, &args->EndFrame)) return -1;
        args->EndGiven = true;
      }
    }
  }
  return 0;
}

int ReadSegList(FILE* f, const std::string& chan, long long scale, sSegList* list) {
  *list = sSegList();
  std::string line;
  while (ReadBoundedLine(f, line)) {
    std::vector<std::string> w = splitWords(line);
    if (w.empty() || w[0] != chan) continue;
    long long beg = 0, end = 0;
    if (w.size() < 3 || !parseWhole(w[1], &beg) || !parseWhole(w[2], &end)) return -1;
    sFrameRun r;
    // Scaling happens after the fraction is dropped: the hypothesis line "ch 3 4.5" becomes the
    // run [300, 400].
    r.Beg = beg * scale;
    r.End = end * scale;
    list->Runs.push_back(r);
    // LastEnd follows file order, not the largest end: a later line with a smaller end replaces
    // it.
    list->LastEnd = r.End;
  }
  // Both end of input and a read error stop the loop; ferror tells them apart.
  return std::ferror(f) ? -1 : 0;
}

std::vector<sFrameRun> MergeRuns(std::vector<sFrameRun> runs) {
  runs.erase(std::remove_if(runs.begin(), runs.end(), [](const sFrameRun& r) { return r.End < r.Beg; }),
             runs.end());
  // Inverted runs are dropped before sorting by Beg, so that one pass can merge.
  std::sort(runs.begin(), runs.end(), [](const sFrameRun& a, const sFrameRun& b) { return a.Beg < b.Beg; });
  std::vector<sFrameRun> out;
  for (const sFrameRun& r : runs) {
    // Ends are inclusive, so touching runs merge as well as overlapping ones: [0,4] and [5,9]
    // become [0,9], while [0,4] and [6,9] stay apart.
    if (!out.empty() && r.Beg <= out.back().End + 1)
      out.back().End = std::max(out.back().End, r.End);
    else
      out.push_back(r);
  }
  return out;
}

std::vector<sFrameRun> IntersectRuns(const std::vector<sFrameRun>& a, const std::vector<sFrameRun>& b) {
  std::vector<sFrameRun> out;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    sFrameRun r;
    r.Beg = std::max(a[i].Beg, b[j].Beg);
    r.End = std::min(a[i].End, b[j].End);
    if (r.Beg <= r.End) out.push_back(r);
    // Both inputs must be merged runs. The run that ends first cannot meet any later run of the
    // other list, so it is passed (b on a tie). Example: a [0,9] with b [5,6],[8,12] gives
    // [5,6],[8,9].
    if (a[i].End < b[j].End)
      ++i;
    else
      ++j;
  }
  return out;
}

long long CountFrames(const std::vector<sFrameRun>& runs, long long begin, long long end) {
  begin = std::max(begin, 0LL);  // there is no frame before 0
  long long n = 0;
  for (const sFrameRun& r : runs) {
    // Run ends are inclusive and the range end is exclusive, hence End + 1: the run [3,7] with
    // begin 5 and end 7 counts frames 5 and 6.
    long long b = std::max(r.Beg, begin), e = std::min(r.End + 1, end);
    if (e > b) n += e - b;
  }
  return n;
}

sScore ScoreRuns(const std::vector<sFrameRun>& ref, const std::vector<sFrameRun>& hyp,
                 long long start, long long end) {
  sScore s;
  s.NrRef = CountFrames(ref, start, end);
  s.NrDet = CountFrames(hyp, start, end);
  // Correct detections are the frames both lists mark, counted over the same range as the totals.
  s.NrDetCor = CountFrames(IntersectRuns(ref, hyp), start, end);
  if (s.NrDet != 0) s.Precision = float(s.NrDetCor) / float(s.NrDet);
  if (s.NrRef != 0) s.Recall = float(s.NrDetCor) / float(s.NrRef);
  return s;
}

long long RangeEnd(const sScoreCmpArgs& args, const sSegList& ref, const sSegList& hyp) {
  // The tables grow to a larger "e=", which then equals their length and so
  // counts as not given.
  const long long tableLen = std::max(kScoreCmpTableLen, args.EndFrame);
  // tableLen equals EndFrame whenever "e=" is at least kScoreCmpTableLen. So e=500 returns 500,
  // while e=2000000 falls back to the lists. A negative "e=" is returned as given and counts
  // nothing.
  if (args.EndGiven && args.EndFrame != tableLen) return args.EndFrame;
  // With no matching line in either list this is 0, and nothing is counted.
  return std::max(ref.LastEnd, hyp.LastEnd);
}

int ScoreCmpMain(int argc, char** argv) {
  // argv[0] may be absent when argc is 0; a fixed name then fills the messages.
  const char* prog = argc > 0 ? argv[0] : "scorecmp";
  sScoreCmpArgs a;
  if (ParseScoreCmpArgs(argc, argv, &a) != 0) {
    std::fprintf(stderr, kScoreCmpUsage, prog);
    return -1;
  }
  FILE* ref = OpenInputFile(a.RefFile, "r");
  if (!ref) {
    std::fprintf(stderr, "%s: can't open ref-file '%s'\n", prog, ShownName(a.RefFile).c_str());
    return -1;
  }
  FILE* hyp = OpenInputFile(a.HypFile, "r");
  if (!hyp) {
    std::fprintf(stderr, "%s: can't open hyp-file '%s'\n", prog, ShownName(a.HypFile).c_str());
    std::fclose(ref);
    return -1;
  }
  sSegList refList, hypList;
  int rc = 0;
  if (ReadSegList(ref, a.RefChan, 1, &refList) != 0) {
    std::fprintf(stderr, "%s: wrong line in ref-file '%s'\n", prog, a.RefFile.c_str());
    rc = -1;
  } else if (ReadSegList(hyp, a.HypChan, 100, &hypList) != 0) {
    std::fprintf(stderr, "%s: wrong line in hyp-file '%s'\n", prog, a.HypFile.c_str());
    rc = -1;
  }
  std::fclose(ref);
  std::fclose(hyp);
  if (rc != 0) return rc;

  // Both lists are merged first because IntersectRuns and CountFrames expect sorted, disjoint
  // runs; the range begins at "s=" or 0.
  sScore s = ScoreRuns(MergeRuns(refList.Runs), MergeRuns(hypList.Runs), a.StartFrame,
                       RangeEnd(a, refList, hypList));
  // A -1 default prints as -100.00.
  std::printf("%4.2f\t%4.2f\t%lld\n", s.Precision * 100.0f, s.Recall * 100.0f, s.NrRef);
  return CloseResult(stdout, "scorecmp", 1);
}
