// segconv.cpp: segment time marks to per-channel frame label files.
#include "segconv.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "dbg_mess.h"
#include "io_guard.h"
#include "par_range.h"
#include "pfile.h"
#include "result_guard.h"

static const char* const kModule = "segconv";

const char* const kSegConvUsage = "%s <stmfile> <outfile> <nrchan> <startframe> <endframe>\n";

namespace {

constexpr double kFramesPerSecond = 100.0;  // 10 ms frame shift
// Frames are written as 32-bit numbers; beyond this a time cannot name a frame.
constexpr long kFrameLimit = 1L << 40;

bool isSep(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> f;
  size_t i = 0, n = line.size();
  while (i < n) {
    while (i < n && isSep(line[i])) ++i;
    size_t b = i;
    while (i < n && !isSep(line[i])) ++i;
    if (i > b) f.push_back(line.substr(b, i - b));
  }
  return f;
}

bool parseInt(const std::string& s, long lo, long hi, long* v) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long x = std::strtol(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || x < lo || x > hi) return false;
  *v = x;
  return true;
}

bool parseTime(const std::string& s, double* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  double x = std::strtod(s.c_str(), &end);
  if (*end != '\0' || !std::isfinite(x)) return false;
  *v = x;
  return true;
}

// Writes one row per frame of the range; speech runs sorted and disjoint.
int writeRows(FILE* f, const sSegConvArgs& a, const std::vector<std::pair<long, long>>& runs) {
  size_t r = 0;
  for (long fr = a.StartFrame; fr <= a.EndFrame; ++fr) {
    while (r < runs.size() && runs[r].second <= fr) ++r;
    int32_t lab = (r < runs.size() && runs[r].first <= fr) ? 1 : 0;
    if (pfileWriteRow(f, 0, int32_t(fr - a.StartFrame), nullptr, 0, &lab, 1) != 0) return -1;
  }
  return 0;
}

// One channel: reads the whole segment file, then writes the label file.
int convertChannel(const sSegConvArgs& a, int chan) {
  std::ifstream stm;
  if (!IsDirectory(a.StmFile)) stm.open(a.StmFile, std::ios::binary);
  if (!stm.is_open()) {
    std::fprintf(stderr, "Can't open file '%s' for reading\n", a.StmFile.c_str());
    return -1;
  }
  std::string outName = SegConvOutName(a.OutFile, chan);
  FILE* out = OpenResult(outName, "wb");
  if (!out) {
    std::fprintf(stderr, "Can't open file '%s' for writing\n", outName.c_str());
    return -1;
  }
  bool ok = pfileWriteHeader(out, a.nrFrame(), 0, 1, kPfileFormatLabel) == 0;

  // Lines of any length: the whole line is read, however long.
  std::vector<sSegLine> segs;
  std::string line;
  long lineNr = 0;
  while (ok && std::getline(stm, line)) {
    ++lineNr;
    sSegLine seg;
    const int parsed = ParseSegLine(line, &seg);
    if (parsed == -1) {
      std::fprintf(stderr, "Empty line found: channel %d, beg %ld, end %ld\n", seg.Channel,
                   seg.BegFrame, seg.EndFrame);
      CloseResult(out);
      return -1;
    }
    if (parsed != 0) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      DbgErrorF(kModule, 91, "channel or time not a number in line", "%ld: %s\n", lineNr, line.c_str());
      CloseResult(out);
      return -1;
    }
    if (seg.Channel == chan) segs.push_back(seg);
  }
  if (ok && stm.bad()) {
    std::fprintf(stderr, "Can't open file '%s' for reading\n", a.StmFile.c_str());
    CloseResult(out);
    return -1;
  }
  if (ok) ok = writeRows(out, a, SpeechRuns(segs)) == 0;
  if (!ok) FailResult(out, errno);
  if (CloseResult(out) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "Can't write file '%s'; %s\n", outName.c_str(), std::strerror(errno));
    return -1;
  }
  // Each channel's file is a result of its own: it keeps its name whatever
  // becomes of the channels after it.
  return CommitResults(kModule, 2);
}

}  // namespace

int ParseSegConvArgs(int argc, const char* const* argv, sSegConvArgs* args) {
  if (argc < 6) return -1;
  long nrChan = 0, start = 0, end = 0;
  if (!parseInt(argv[3], INT_MIN, INT_MAX, &nrChan) || !parseInt(argv[4], INT_MIN, INT_MAX, &start) ||
      !parseInt(argv[5], INT_MIN, INT_MAX, &end))
    return -1;
  // An empty range (end one before start) is a file of no rows; less cannot be a row count.
  // The rows are those of one recording: no more than the longest has frames.
  if (end - start + 1 < 0 || end - start + 1 > kMaxRecordingFrames) return -1;
  if (nrChan < 0) return -1;
  args->StmFile = argv[1];
  args->OutFile = argv[2];
  args->NrChan = int(nrChan);
  args->StartFrame = start;
  args->EndFrame = end;
  return 0;
}

long TimeToFrame(double sec) {
  double f = sec * kFramesPerSecond + 0.5;
  if (f >= double(kFrameLimit)) return kFrameLimit;
  if (f <= -double(kFrameLimit)) return -kFrameLimit;
  return long(f);  // truncates toward zero
}

int SegmentLabel(const std::vector<std::string>& words) {
  // A segment without words holds nothing said.
  if (words.empty()) return 0;
  if (words.size() == 1 && (words[0] == "[noise]" || words[0] == "[mouth]" || words[0] == "()"))
    return 0;
  return 1;
}

int ParseSegLine(const std::string& line, sSegLine* seg) {
  *seg = sSegLine();
  std::vector<std::string> f = splitFields(line);
  const int missing = f.size() < 6 ? -1 : -2;  // a missing field outranks a bad number
  long chan = 0;
  double beg = 0.0, end = 0.0;
  if (f.size() < 2 || !parseInt(f[1], INT_MIN, INT_MAX, &chan)) return missing;
  seg->Channel = int(chan);
  if (f.size() < 4 || !parseTime(f[3], &beg)) return missing;
  seg->BegFrame = TimeToFrame(beg);
  if (f.size() < 5 || !parseTime(f[4], &end)) return missing;
  seg->EndFrame = TimeToFrame(end);
  if (f.size() < 6) return -1;
  seg->Label = SegmentLabel(std::vector<std::string>(f.begin() + 6, f.end()));
  return 0;
}

std::vector<std::pair<long, long>> SpeechRuns(const std::vector<sSegLine>& segs) {
  std::vector<std::pair<long, long>> runs;
  for (const sSegLine& s : segs)
    if (s.Label == 1 && s.BegFrame < s.EndFrame) runs.emplace_back(s.BegFrame, s.EndFrame);
  std::sort(runs.begin(), runs.end());
  std::vector<std::pair<long, long>> merged;
  for (const auto& r : runs) {
    if (!merged.empty() && r.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, r.second);
    else
      merged.push_back(r);
  }
  return merged;
}

std::string SegConvOutName(const std::string& prefix, int chan) {
  return prefix + std::to_string(chan) + ".lab";
}

int SegConvMain(int argc, char** argv) {
  sSegConvArgs a;
  if (ParseSegConvArgs(argc, argv, &a) != 0) {
    std::fprintf(stderr, kSegConvUsage, argc > 0 ? argv[0] : "segconv");
    return -1;
  }
  std::fprintf(stderr, "start: %ld, end: %ld, nrframe: %ld\n", a.StartFrame, a.EndFrame,
               a.nrFrame());
  std::vector<std::string> outs;
  for (int c = 0; c < a.NrChan; ++c) outs.push_back(SegConvOutName(a.OutFile, c));
  if (RefuseSharedFiles("segconv", 1, outs, {a.StmFile}) != 0) return -1;
  for (int c = 0; c < a.NrChan; ++c)
    if (convertChannel(a, c) != 0) return -1;
  return 0;
}
