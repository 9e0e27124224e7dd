// netcheck.cpp: the posterior-detector test program.
#include "netcheck.h"

#include "dbg_mess.h"
#include "io_guard.h"
#include "result_guard.h"
#include "pfile.h"
#include "vocsel.h"

static const char* const kModule = "netcheck";

const char* const kNetCheckUsage = "usage: netcheck <vadcfg-file> <apost-file>\n";

namespace {

const double kFramePeriod = 0.01;  // seconds
const int kStatusDone = 1;         // a completed run ends with 1 (not 0), as the other utilities
const int kStatusFailed = -1;

// Why the detector rejected apostName: 0 when the header announces no frame (an
// empty run, not a failure); -1 for any other rejection, after an ERROR line
// when the file cannot be opened at all.
int ClassifyRejected(const char* apostName) {
  FILE* f = std::fopen(apostName, "rb");
  if (!f) {
    DbgErrorSys(kModule, 42, "can't open apost-file", apostName);
    return -1;
  }
  SPfileHeader h;
  pfileReadHeader(f, &h);
  std::fclose(f);
  const int kFramesLine = 3;  // the header line that announces the frames
  const bool framesRead = (h.BadLine == 0 || h.BadLine > kFramesLine) && h.NumFramesOk;
  return framesRead && h.NumFrames == 0 ? 0 : -1;
}

}  // namespace

long NetCheckRun(FILE* par, const char* apostName, FILE* out) {
  CSpeechNonSpeechANN det(kFramePeriod, par);
  // A rejected file leaves the detector unstarted, so it answers INVALID at once.
  if (det.start(apostName) != 1 && ClassifyRejected(apostName) != 0) return -1;
  long n = 0;
  for (ESpeechFlag f = det.detect(); f != INVALID; f = det.detect(), ++n) std::fprintf(out, "%d\n", int(f));
  return n;
}

int NetCheckMain(int argc, char** argv) {
  if (argc < 3) {
    std::fputs(kNetCheckUsage, stderr);
    return kStatusFailed;
  }
  FILE* par = OpenInputFile(argv[1], "r");
  if (!par) {
    DbgErrorSys(kModule, 41, "can't open vadcfg-file", argv[1]);
    return kStatusFailed;
  }
  const long n = NetCheckRun(par, argv[2], stdout);
  std::fclose(par);
  if (CloseResult(stdout, kModule, 45) != 0) return kStatusFailed;
  return n < 0 ? kStatusFailed : kStatusDone;
}
