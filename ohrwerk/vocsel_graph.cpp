// vocsel_graph.cpp: speech flags, duration-graph states and the two-class
// minimum-duration graph.
#include "vocsel_graph.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

#include "dbg_mess.h"
#include "par_range.h"

static const char* const kModule = "vocsel";

namespace {

const char* const kFlagNames[kNrSpeechFlags] = {"INVALID", "U",   "P",   "PUP", "OUP",
                                                "SUP",     "PUO", "OUO", "SUO", "O",
                                                "PUS",     "OUS", "SUS", "S"};

// The 1996 list in its own order.
const ESpeechFlag kOrder1996[kNrSpeechFlags1996] = {U, P, PUP, SUP, PUS, SUS, S};

// Counts every change to any state's wiring; a graph whose flat copy was made
// under another count makes it again. Only the number matters, not its order
// against other memory: each graph reads its own states.
std::atomic<unsigned> gWiringEpoch{0};

void wiringChanged() { gWiringEpoch.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

const char* speechFlagName(ESpeechFlag flag) {
  int i = int(flag);
  return (i >= 0 && i < kNrSpeechFlags) ? kFlagNames[i] : "?";
}

ESpeechFlag flagFromCurrent(int index) {
  return (index >= 0 && index < kNrSpeechFlags) ? ESpeechFlag(index) : INVALID;
}

int flagToCurrent(ESpeechFlag flag) { return int(flag); }

ESpeechFlag flagFrom2001(int index) {
  return (index >= 0 && index < kNrSpeechFlags2001) ? ESpeechFlag(index + 1) : INVALID;
}

int flagTo2001(ESpeechFlag flag) {
  int i = int(flag);
  return (i >= 1 && i < kNrSpeechFlags) ? i - 1 : -1;
}

ESpeechFlag flagFrom1996(int index) {
  return (index >= 0 && index < kNrSpeechFlags1996) ? kOrder1996[index] : INVALID;
}

int flagTo1996(ESpeechFlag flag) {
  for (int i = 0; i < kNrSpeechFlags1996; ++i)
    if (kOrder1996[i] == flag) return i;
  return -1;
}

// ---------------------------------------------------------------------------

CObjStochasticState::CObjStochasticState(float* dens, CObjStochasticState* pre, ESpeechFlag type)
    : Alpha(kLowestAlpha), TmpAlpha(kLowestAlpha), PropDens(dens), VocSelType(type) {
  if (pre) PreStateList.push_back(pre);
  wiringChanged();
}

CObjStochasticState::CObjStochasticState(float* dens, CObjStochasticState* pre1,
                                         CObjStochasticState* pre2, ESpeechFlag type)
    : Alpha(kLowestAlpha), TmpAlpha(kLowestAlpha), PropDens(dens), VocSelType(type) {
  if (pre1) PreStateList.push_back(pre1);
  if (pre2) PreStateList.push_back(pre2);
  wiringChanged();
}

CObjStochasticState::~CObjStochasticState() { wiringChanged(); }

float CObjStochasticState::calcAlpha() {
  // note: the maximum starts from the first predecessor, so a state whose
  // predecessors all sit at kLowestAlpha stays there (plus its density).
  float best = kLowestAlpha;
  const size_t n = PreStateList.size();
  if (n > 0) {
    best = PreStateList[0]->Alpha;
    for (size_t k = 1; k < n; ++k) {
      float a = PreStateList[k]->Alpha;
      if (a > best) best = a;
    }
  }
  TmpAlpha = best + *PropDens;
  return TmpAlpha;
}

void CObjStochasticState::addPreState(CObjStochasticState* pre) {
  if (pre) PreStateList.push_back(pre);
  wiringChanged();
}

void CObjStochasticState::clearPreState() {
  PreStateList.clear();
  wiringChanged();
}

int CObjStochasticState::compare(const CObj* other) const {
  const CObjStochasticState* o = static_cast<const CObjStochasticState*>(other);
  float d = Alpha - o->Alpha;
  // Converting a float outside the int range (or NaN) is undefined: saturate.
  if (std::isnan(d)) return 0;
  if (d >= 2147483648.0f) return INT_MAX;
  if (d <= -2147483648.0f) return INT_MIN;
  return int(d);
}

// ---------------------------------------------------------------------------

int durationFrames(float minTime, double framePeriod) {
  // The float setting is divided as stored (0.03f is slightly below 0.03).
  double q = double(minTime) / framePeriod;
  if (!(q >= 1.0)) return 1;  // also NaN
  if (q >= double(INT_MAX)) return INT_MAX;
  return int(q);
}

SDurationCounts calcDurationCounts(float minTimeSp, float minTimeSi, double framePeriod) {
  SDurationCounts c;
  c.SiToSp = durationFrames(minTimeSp, framePeriod);
  c.SpToSi = durationFrames(minTimeSi, framePeriod);
  c.SpToSp = c.SiToSi = (c.SiToSp < c.SpToSi) ? c.SiToSp : c.SpToSi;
  long total = long(c.SiToSp) + long(c.SpToSi) + 2L * c.SpToSp + 2L;
  c.Total = total > INT_MAX ? INT_MAX : int(total);
  return c;
}

// ---------------------------------------------------------------------------

namespace {

void fatalText(const SGraphFatal& f, int nr, const char* what) {
  char text[200];
  std::snprintf(text, sizeof text, "'%s' constructor %s", f.ClassName, what);
  DbgFatal(kModule, nr, text);
}

}  // namespace

void checkDurationFrames(int frames, const SGraphFatal& fatal) {
  // A minimum duration longer than the longest recording can never be met, and
  // its chain of states would take memory in proportion.
  if (frames > kMaxRecordingFrames) fatalText(fatal, 264, "minimum time longer than a recording");
}

void CDurationGraph::allocate(int total, const SGraphFatal& fatal) {
  destroy();
  if (total <= 0) fatalText(fatal, fatal.NrNoMemory, "out of memory");
  StateArray = new (std::nothrow) CObjStochasticState*[size_t(total)]();
  if (!StateArray) fatalText(fatal, fatal.NrNoMemory, "out of memory");
  TotalStates = total;
}

void CDurationGraph::checkBuilt(int placed, const SGraphFatal& fatal) const {
  if (placed != TotalStates) fatalText(fatal, fatal.NrWrongCount, "internal model-structure error");
  for (int i = 0; i < TotalStates; ++i)
    if (!StateArray[i]) fatalText(fatal, fatal.NrEmptySlot, "out of memory");
}

void CDurationGraph::buildTwoClass(float minTimeSp, float minTimeSi, double framePeriod,
                                   float* logSp, float* logSi, const SGraphFatal& fatal) {
  SDurationCounts c = calcDurationCounts(minTimeSp, minTimeSi, framePeriod);
  checkDurationFrames(std::max(c.SiToSp, c.SpToSi), fatal);
  allocate(c.Total, fatal);
  CountSpToSi = c.SpToSi;
  CountSpToSp = c.SpToSp;
  CountSiToSp = c.SiToSp;
  CountSiToSi = c.SiToSi;
  const int nSp = c.SiToSp, nSi = c.SpToSi, m = c.SpToSp;

  // Slots: 0 SpMain | 1..nSi c(k) | r(1..m) | SiMain | d(1..nSp) | s(1..m).
  const int cBase = 1;              // c(k) at cBase + k - 1
  const int rBase = nSi + 1;        // r(j) at rBase + j - 1
  const int siSlot = nSi + m + 1;
  const int dBase = nSi + m + 2;    // d(k) at dBase + k - 1
  const int sBase = nSi + m + nSp + 2;

  // All states first, then the links: each list gets its entries in the order of
  // the construction sequence, and a failed allocation never reaches the wiring.
  int placed = 0;
  auto place = [&](int slot, float* dens, ESpeechFlag type) {
    StateArray[slot] = new (std::nothrow) CObjStochasticState(dens, nullptr, type);
    ++placed;
  };
  place(0, logSp, S);
  for (int k = 1; k <= nSi; ++k) place(cBase + k - 1, logSi, P);
  for (int j = 1; j <= m; ++j) place(rBase + j - 1, logSp, S);
  place(siSlot, logSi, P);
  for (int k = 1; k <= nSp; ++k) place(dBase + k - 1, logSp, S);
  for (int j = 1; j <= m; ++j) place(sBase + j - 1, logSi, P);
  checkBuilt(placed, fatal);

  CObjStochasticState** a = StateArray;
  auto cc = [&](int k) { return a[cBase + k - 1]; };
  auto rr = [&](int j) { return a[rBase + j - 1]; };
  auto dd = [&](int k) { return a[dBase + k - 1]; };
  auto ss = [&](int j) { return a[sBase + j - 1]; };
  SpMain = a[0];
  SiMain = a[siSlot];

  SpMain->addPreState(SpMain);
  cc(1)->addPreState(SpMain);
  for (int k = 2; k <= nSi; ++k) cc(k)->addPreState(cc(k - 1));
  rr(1)->addPreState(cc(m));
  for (int k = m + 1; k <= nSi; ++k) rr(1)->addPreState(cc(k));
  for (int j = 2; j <= m; ++j) {
    rr(j)->addPreState(rr(j - 1));
    rr(j)->addPreState(cc(m - j + 1));
  }
  SpMain->addPreState(rr(m));

  SiMain->addPreState(cc(nSi));
  SiMain->addPreState(SiMain);
  dd(1)->addPreState(SiMain);
  for (int k = 2; k <= nSp; ++k) dd(k)->addPreState(dd(k - 1));
  ss(1)->addPreState(dd(m));
  for (int k = m + 1; k <= nSp; ++k) ss(1)->addPreState(dd(k));
  for (int j = 2; j <= m; ++j) {
    ss(j)->addPreState(ss(j - 1));
    ss(j)->addPreState(dd(m - j + 1));
  }
  SiMain->addPreState(ss(m));
  SpMain->addPreState(dd(nSp));
}

void CDurationGraph::destroy() {
  if (StateArray) {
    for (int i = 0; i < TotalStates; ++i)
      if (StateArray[i]) StateArray[i]->clearPreState();
    for (int i = 0; i < TotalStates; ++i) delete StateArray[i];
    delete[] StateArray;
  }
  StateArray = nullptr;
  SpMain = SiMain = nullptr;
  TotalStates = 0;
  FlatReady = false;
  CountSpToSi = CountSpToSp = CountSiToSp = CountSiToSi = 0;
}

void CDurationGraph::reset() {
  for (int i = 0; i < TotalStates; ++i) StateArray[i]->setAlpha(kLowestAlpha);
  if (SiMain) SiMain->setAlpha(1.0f);
}

void CDurationGraph::compileStep() {
  FlatEpoch = gWiringEpoch.load(std::memory_order_relaxed);
  FlatRuns.clear();
  FlatPre.clear();
  for (int i = 0; i < TotalStates; ++i) {
    const CObjStochasticState* s = StateArray[i];
    const int nrPre = s->getNrPreStates();
    if (FlatRuns.empty() || FlatRuns.back().NrPre != nrPre || FlatRuns.back().Dens != s->PropDens)
      FlatRuns.push_back({i, i, nrPre, int(FlatPre.size()), s->PropDens});
    FlatRuns.back().End = i + 1;
    for (int k = 0; k < nrPre; ++k) FlatPre.push_back(&s->getPreState(k)->Alpha);
  }
  FlatTmp.assign(size_t(TotalStates), 0.0f);
  FlatReady = true;
}

namespace {

// TmpAlpha of the slots [first, end) with nrPre predecessors each (kPre when it
// is not 0), pointers to their Alpha in pre, one row per slot. The maximum is
// calcAlpha's: the first predecessor's Alpha as start, a later one replaces it
// only when strictly greater.
template <int kPre>
void stepRun(int first, int end, int nrPre, const float* const* pre, float dens, float* tmp) {
  if (kPre) nrPre = kPre;
  for (int i = first; i < end; ++i, pre += nrPre) {
    float mx = kLowestAlpha;
    if (nrPre > 0) {
      mx = *pre[0];
      for (int k = 1; k < nrPre; ++k) {
        const float a = *pre[k];
        if (a > mx) mx = a;
      }
    }
    tmp[i] = mx + dens;
  }
}

// Where a running best over v[0..n) ends when it starts at start and moves only
// to a strictly greater value (never to NaN): the first of the largest values
// above start, or 0 when none is above it. *bestVal: that value, or start.
int firstBest(const float* v, int n, float start, float* bestVal) {
  // Eight running maxima instead of one chain of compares. The largest value does
  // not depend on the order (NaN is never taken; equal values differ at most in
  // the sign of zero, and the search below takes the first one's).
  float m[8];
  for (float& x : m) x = start;
  int i = 0;
  for (; i + 8 <= n; i += 8)
    for (int k = 0; k < 8; ++k) m[k] = v[i + k] > m[k] ? v[i + k] : m[k];
  for (; i < n; ++i) m[0] = v[i] > m[0] ? v[i] : m[0];
  float top = m[0];
  for (int k = 1; k < 8; ++k) top = m[k] > top ? m[k] : top;
  if (!(top > start)) {
    *bestVal = start;
    return 0;
  }
  int b = 0;
  while (!(v[b] == top)) ++b;
  *bestVal = v[b];
  return b;
}

}  // namespace

int CDurationGraph::stepFlat(bool fromLowest) {
  if (!FlatReady || FlatEpoch != gWiringEpoch.load(std::memory_order_relaxed)) compileStep();
  const int n = TotalStates;
  float* tmp = FlatTmp.data();
  // Every score from the Alpha values the states hold now: no state is written
  // before all are computed.
  const float* const* pre = FlatPre.data();
  for (const SStepRun& r : FlatRuns) {
    const float dens = *r.Dens;
    const float* const* p = pre + r.PreAt;
    switch (r.NrPre) {
      case 1:
        stepRun<1>(r.First, r.End, 1, p, dens, tmp);
        break;
      case 2:
        stepRun<2>(r.First, r.End, 2, p, dens, tmp);
        break;
      case 3:
        stepRun<3>(r.First, r.End, 3, p, dens, tmp);
        break;
      default:
        stepRun<0>(r.First, r.End, r.NrPre, p, dens, tmp);
        break;
    }
  }
  // From -infinity, slot 0 becomes best unless it is NaN, and every later state
  // must exceed it: ties go to the lower slot.
  float bestVal;
  int best = firstBest(tmp, n, fromLowest ? kLowestAlpha : -HUGE_VALF, &bestVal);
  // step(): slot 0 starts the running best even as NaN, and then nothing beats it.
  if (!fromLowest && n > 0 && std::isnan(tmp[0])) {
    best = 0;
    bestVal = tmp[0];
  }
  for (int i = 0; i < n; ++i) {
    CObjStochasticState* s = StateArray[i];
    s->TmpAlpha = tmp[i];
    s->Alpha = tmp[i] - bestVal;
  }
  return best;
}

int CDurationGraph::step() { return stepFlat(false); }

int CDurationGraph::stepFromLowest() { return stepFlat(true); }

double CDurationGraph::weightSp() const {
  double aSp = std::exp(double(SpMain->getAlpha()));
  double aSi = std::exp(double(SiMain->getAlpha()));
  return aSp / (aSi + aSp);
}

int CDurationGraph::slotOf(const CObjStochasticState* s) const {
  for (int i = 0; i < TotalStates; ++i)
    if (StateArray[i] == s) return i;
  return -1;
}
