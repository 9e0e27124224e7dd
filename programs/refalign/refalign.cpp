// refalign.cpp: best correlation of a channel against the table microphones.
#include "refalign.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "chanid.h"
#include "dbg_mess.h"
#include "framer.h"
#include "io_guard.h"
#include "out_names.h"
#include "pfile.h"
#include "refalign_args.h"
#include "result_guard.h"

static const char* const kModule = "refalign";

namespace {

const int kPosStep = 4;  // every fourth position
const int kLagStep = 2;  // every second lag
const int kSkewRowBytes = 640;
const int kLagWindow = 2 * kLagChangeHalfWidth + 1;  // windows of a row's mean
const int kEdgeWindows = kLagChangeHalfWidth + 1;    // windows of a padding row's mean
const int kStatusDone = 1;  // a completed run ends with 1 (not 0), as the other utilities
const int kStatusFailed = -1;

// Sum of |DeltaShift| over windows from .. to (clamped to the table) as floats,
// divided by count; 0.0 without windows.
float meanAbsDelta(const sRefAlignTables& t, long from, long to, int count) {
  const long n = t.size();
  if (n == 0) return 0.0f;
  float sum = 0.0f;
  for (long g = from; g <= to; ++g) {
    const long k = g < 0 ? 0 : g >= n ? n - 1 : g;
    sum += float(std::abs(t.DeltaShift[size_t(k)]));
  }
  return sum / float(count);
}

}  // namespace

float ApproxBestCorrelation(const float* x, const float* y, int W, int M, int* lag) {
  *lag = 0;
  if (M <= 0) return -1.0f;
  float ex = 0.0f, ey = 0.0f;
  for (int j = M; j < W - M; j += kPosStep) {
    ex += x[j] * x[j];
    ey += y[j] * y[j];
  }
  const float b = ex * ey;
  if (!(b > 0.0f)) return 0.0f;
  const double root = std::sqrt(double(b));
  float best = -1.0f;
  for (int tau = -M; tau < M; tau += kLagStep) {
    float r = 0.0f;
    for (int j = M; j < W - M; j += kPosStep) r += x[j] * y[j - tau];
    const float c = std::fabs(float(double(r) / root));
    if (c > best) {
      best = c;
      *lag = tau;
    }
  }
  return best;
}

void RefAlignAddWindow(sRefAlignTables& t, const float* x, const std::vector<const float*>& pzm, int W, int M) {
  const size_t f = t.MaxCorrel.size();
  float maxCorrel = -FLT_MAX;
  int maxShift = 0, pzmNr = 0;
  for (size_t i = 0; i < t.Shift.size(); ++i) {
    int lag = 0;
    const float c = ApproxBestCorrelation(x, pzm[i], W, M, &lag);
    t.Shift[i].push_back(lag);
    if (c >= maxCorrel) {  // the last of equal microphones wins
      maxCorrel = c;
      maxShift = lag;
      pzmNr = int(i);
    }
  }
  t.MaxCorrel.push_back(maxCorrel);
  t.MaxCorrelShift.push_back(maxShift);
  t.PzmNr.push_back(pzmNr);
  const std::vector<int>& s = t.Shift.empty() ? t.MaxCorrelShift : t.Shift[size_t(pzmNr)];
  t.DeltaShift.push_back(f == 0 ? 0 : s[f] - s[f - 1]);
}

long RefAlignTrailingRows(int NrPad, int MaxSkew) {
  return long(NrPad) - NrPad / 2 + 2L * ((MaxSkew - 1) / kSkewRowBytes) - 1;
}

std::vector<sCorrelRow> RefAlignRows(const sRefAlignTables& t, int NrPad, int MaxSkew) {
  const long n = t.size();
  std::vector<sCorrelRow> rows;
  const float first = n > 0 ? t.MaxCorrel.front() : 0.0f;
  const float last = n > 0 ? t.MaxCorrel.back() : 0.0f;
  const float leadMean = meanAbsDelta(t, 0, kEdgeWindows - 1, kEdgeWindows);
  for (int r = 0; r < NrPad / 2; ++r) rows.push_back({first, leadMean});
  for (long f = 0; f < n; ++f)
    rows.push_back({t.MaxCorrel[size_t(f)],
                    meanAbsDelta(t, f - kLagChangeHalfWidth, f + kLagChangeHalfWidth, kLagWindow)});
  const float trailMean = meanAbsDelta(t, n - kEdgeWindows, n - 1, kEdgeWindows);
  for (long r = 0; r < RefAlignTrailingRows(NrPad, MaxSkew); ++r) rows.push_back({last, trailMean});
  return rows;
}

bool StartSignal(CFramerBuffer& buf, const std::string& name, int skewBytes) {
  // A reader left closed after a failed start could not open the file or its
  // header; an open one merely lacks the samples of a first window.
  return buf.startBuf(name.c_str(), skewBytes) == 0 || buf.getFrqSamp() != 0;
}

int WriteCorrelFile(FILE* f, const std::vector<sCorrelRow>& rows) {
  // The header announces the rows written (the padding formula can fall one short).
  if (pfileWriteHeader(f, long(rows.size()), 2, 0, kPfileFormatTwoFloat) != 0) return -1;
  for (size_t r = 0; r < rows.size(); ++r) {
    const float feat[2] = {rows[r].Correl, rows[r].MeanLagChange};
    if (pfileWriteRow(f, 0, int32_t(r), feat, 2, nullptr, 0) != 0) return -1;
  }
  return std::fflush(f) == 0 ? 0 : -1;
}

int RefAlignMain(int argc, char** argv) {
  sRefAlignArgs a;
  const int parsed = ParseRefAlignArgs(argc, argv, a);
  if (parsed == -1) {
    std::fprintf(stderr, kRefAlignUsage, argc > 0 ? argv[0] : "refalign");
    return kStatusFailed;
  }
  if (parsed == -2) {
    DbgErrorF(kModule, 52, "bad window settings:", "winlen %d, windowshift %d, maxcorrelshift %d\n",
              a.CrossCorrelWinLen, a.WindowShift, a.MaxShift);
    return kStatusFailed;
  }
  if (parsed != 0) {
    DbgErrorF(kModule, 53, "signal file too short for the window:", "%s holds at most %ld samples, winlen %d, "
              "windowshift %d\n", a.Short.Name.c_str(), a.Short.Samples, a.CrossCorrelWinLen, a.WindowShift);
    return kStatusFailed;
  }
  const int W = a.CrossCorrelWinLen;
  const int M = a.MaxShift;
  const int NrPad = W / a.WindowShift;
  const int NrPzm = int(a.PzmFile.size());

  std::vector<std::string> names{a.ChanFile};
  names.insert(names.end(), a.PzmFile.begin(), a.PzmFile.end());
  std::vector<int> skew(names.size());
  int MaxSkew = 0;
  for (size_t k = 0; k < names.size(); ++k) {
    const sChanIdentity id = GetChanIdentity(names[k].c_str());
    skew[k] = id.Skew;
    if (skew[k] > MaxSkew) MaxSkew = skew[k];
    std::fprintf(stderr, "chan: %d, Id: %s, skew: %d\n", int(k), id.Id.c_str(), id.Skew);
  }

  const std::string outName = FitOutName(a.ChanFile, "correl");
  if (RefuseSharedFiles(kModule, 71, {outName}, names) != 0) return kStatusFailed;
  FILE* out = OpenResult(outName, "wb");
  if (!out) {
    std::fprintf(stderr, "Can't open outfile '%s'\n", outName.c_str());
    return kStatusFailed;
  }

  // Microphones are started before the channel. A signal too short for its first
  // window just yields none; one that cannot be opened would leave a file of
  // padding rows that looks like a measurement, so the run fails and leaves none.
  CFramerBuffer framer(unsigned(a.WindowShift), unsigned(W), "FileNIST", 0, 0.0f);
  std::vector<std::unique_ptr<CFramerBuffer>> framerPzm;
  const char* unopened = nullptr;
  for (int i = 0; i < NrPzm && !unopened; ++i) {
    framerPzm.emplace_back(new CFramerBuffer(unsigned(a.WindowShift), unsigned(W), "FileNIST", 0, 0.0f));
    if (!StartSignal(*framerPzm.back(), a.PzmFile[size_t(i)], skew[size_t(i) + 1]))
      unopened = a.PzmFile[size_t(i)].c_str();
  }
  if (!unopened && !StartSignal(framer, a.ChanFile, skew[0])) unopened = a.ChanFile.c_str();
  if (unopened) {
    CloseResult(out);
    DbgError(kModule, 61, "can't open signal file:", unopened);
    return kStatusFailed;
  }

  sRefAlignTables t(NrPzm);
  std::vector<float> x(static_cast<size_t>(W));
  std::vector<std::vector<float>> y(static_cast<size_t>(NrPzm), std::vector<float>(static_cast<size_t>(W)));
  std::vector<const float*> yp;
  for (const std::vector<float>& v : y) yp.push_back(v.data());
  for (;;) {
    if (framer.getWin(x.data()) != 0) break;
    bool all = true;
    for (int i = 0; i < NrPzm && all; ++i) all = framerPzm[size_t(i)]->getWin(y[size_t(i)].data()) == 0;
    if (!all) break;  // the channel's window of this round is dropped
    RefAlignAddWindow(t, x.data(), yp, W, M);
  }

  if (WriteCorrelFile(out, RefAlignRows(t, NrPad, MaxSkew)) != 0) FailResult(out, errno);
  if (CloseResult(out) != 0) {
    DbgErrorSys(kModule, 98, "can't write outfile", outName.c_str());
    return kStatusFailed;
  }
  return CommitResults(kModule, 98) == 0 ? kStatusDone : kStatusFailed;
}
