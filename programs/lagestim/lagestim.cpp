// lagestim.cpp: lag histogram between two channels.
#include "lagestim.h"

#include <algorithm>
#include <cstdlib>

#include "count_arg.h"
#include "dbg_mess.h"
#include "framer.h"
#include "result_guard.h"

static const char* const kModule = "lagestim";

const char* const kLagEstimUsage =
    "%s <chan1.wav> <chan2.wav> <winlen> <windowshift> <maxcorrelshift> [crosscorrelmin]\n";

namespace {

const int kStatusDone = 1;  // a completed run ends with 1 (not 0), as the other utilities
const int kStatusFailed = -1;

// Starts buf on the signal file name: 0, or -1 after the reader's or the
// buffer's report and, for a file whose header was refused, a line naming it
// (the SPHERE reader's own lines do not).
int startSignal(CFramerBuffer& buf, const std::string& name) {
  if (buf.startBuf(name.c_str()) == 0) return 0;
  // An open reader merely lacks the samples of a first window; the buffer named the file.
  if (buf.getFrqSamp() == 0) DbgError(kModule, 63, "can't open signal file:", name.c_str());
  return -1;
}

}  // namespace

int ParseLagEstimArgs(int argc, const char* const* argv, sLagEstimArgs& args) {
  if (argc < 6) return -1;
  args.ChanFile1 = argv[1];
  args.ChanFile2 = argv[2];
  args.CrossCorrelWinLen = int(ParseCountArg(argv[3]));
  args.WindowShift = int(ParseCountArg(argv[4]));
  args.MaxShift = int(ParseCountArg(argv[5]));
  args.CrossCorrelMin = argc == 7 ? float(std::strtod(argv[6], nullptr)) : 0.0f;
  if (args.CrossCorrelWinLen < 1 || args.WindowShift < 1 || args.MaxShift < 0) return -2;
  // A window of at most 2M samples leaves no position to sum at any lag.
  if (long(args.CrossCorrelWinLen) <= 2L * args.MaxShift) return -2;
  // A window or step longer than a signal has samples can never be filled.
  args.Short = FindShortSignal({args.ChanFile1, args.ChanFile2}, std::max(args.CrossCorrelWinLen, args.WindowShift));
  return args.Short.Name.empty() ? 0 : -3;
}

float LagEstimation(const float* x, const float* y, int W, int M, int& lag) {
  return BestNormCrossCorrelation(x, y, W, M, &lag);
}

sLagEstimRun::sLagEstimRun(int W, int M, float min)
    : WinLen(W), MaxShift(M), CrossCorrelMin(min), Hist(size_t(2 * M + 1), 0) {}

void sLagEstimRun::addWindowPair(const float* x, const float* y) {
  Px.reset(x);
  Py.reset(y);
  int lag = 0;
  const float best = BestNormCrossCorrelation(Px, Py, WinLen, MaxShift, Cross, &lag);
  // No lag improves on -1.0: the pair is recorded at lag 0, and so counted
  // there only when the minimum lies below -1.
  if (best < 0.0f) lag = 0;
  Correl.push_back(best);
  CorrelShift.push_back(lag);
  if (best > CrossCorrelMin) ++Hist[size_t(lag + MaxShift)];
}

void sLagEstimRun::printHistogram(FILE* out) const {
  for (int lag = -MaxShift; lag <= MaxShift; ++lag)
    std::fprintf(out, "%d\t%ld\n", lag, Hist[size_t(lag + MaxShift)]);
}

int LagEstimMain(int argc, char** argv) {
  sLagEstimArgs a;
  const int parsed = ParseLagEstimArgs(argc, argv, a);
  if (parsed == -1) {
    std::fprintf(stderr, kLagEstimUsage, argc > 0 ? argv[0] : "lagestim");
    return kStatusFailed;
  }
  if (parsed == -2) {
    DbgErrorF(kModule, 61, "bad window settings:", "winlen %d, windowshift %d, maxcorrelshift %d\n",
              a.CrossCorrelWinLen, a.WindowShift, a.MaxShift);
    return kStatusFailed;
  }
  if (parsed != 0) {
    DbgErrorF(kModule, 62, "signal file too short for the window:", "%s holds at most %ld samples, winlen %d, "
              "windowshift %d\n", a.Short.Name.c_str(), a.Short.Samples, a.CrossCorrelWinLen, a.WindowShift);
    return kStatusFailed;
  }
  const unsigned W = unsigned(a.CrossCorrelWinLen);
  CFramerBuffer framer1(unsigned(a.WindowShift), W, "FileNIST", 0, 0.0f);
  CFramerBuffer framer2(unsigned(a.WindowShift), W, "FileNIST", 0, 0.0f);
  // Both are started, so each file that fails is reported.
  const int s1 = startSignal(framer1, a.ChanFile1);
  const int s2 = startSignal(framer2, a.ChanFile2);
  if (s1 != 0 || s2 != 0) return kStatusFailed;

  sLagEstimRun run(a.CrossCorrelWinLen, a.MaxShift, a.CrossCorrelMin);
  std::vector<float> x(W), y(W);
  while (framer1.getWin(x.data()) == 0 && framer2.getWin(y.data()) == 0) run.addWindowPair(x.data(), y.data());
  run.printHistogram(stdout);
  if (CloseResult(stdout, kModule, 65) != 0) return kStatusFailed;
  return kStatusDone;
}
