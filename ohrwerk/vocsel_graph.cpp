// vocsel_graph.cpp: speech flags, duration-graph states and the two-class
// minimum-duration graph.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

#include "dbg_mess.h"
#include "par_range.h"
#include "vocsel_graph.h"

static const char* const kModule = "vocsel";

namespace {

const char* const kFlagNames[kNrSpeechFlags] = {"INVALID", "U",   "P",   "PUP", "OUP",
                                                "SUP",     "PUO", "OUO", "SUO", "O",
                                                "PUS",     "OUS", "SUS", "S"};

// The 1996 list in its own order.
const ESpeechFlag kOrder1996[kNrSpeechFlags1996] = {U, P, PUP, SUP, PUS, SUS, S};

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
}

CObjStochasticState::CObjStochasticState(float* dens, CObjStochasticState* pre1,
                                         CObjStochasticState* pre2, ESpeechFlag type)
    : Alpha(kLowestAlpha), TmpAlpha(kLowestAlpha), PropDens(dens), VocSelType(type) {
  if (pre1) PreStateList.push_back(pre1);
  if (pre2) PreStateList.push_back(pre2);
}

CObjStochasticState::~CObjStochasticState() {}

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
  CountSpToSi = CountSpToSp = CountSiToSp = CountSiToSi = 0;
}

void CDurationGraph::reset() {
  for (int i = 0; i < TotalStates; ++i) StateArray[i]->setAlpha(kLowestAlpha);
  if (SiMain) SiMain->setAlpha(1.0f);
}

int CDurationGraph::step() {
  int best = 0;
  float bestVal = kLowestAlpha;
  for (int i = 0; i < TotalStates; ++i) {
    float t = StateArray[i]->calcAlpha();
    // Ties go to the lower slot.
    if (i == 0 || t > bestVal) {
      best = i;
      bestVal = t;
    }
  }
  for (int i = 0; i < TotalStates; ++i) StateArray[i]->normAlpha(bestVal);
  return best;
}

int CDurationGraph::stepFromLowest() {
  int best = 0;
  float bestVal = kLowestAlpha;
  for (int i = 0; i < TotalStates; ++i) {
    float t = StateArray[i]->calcAlpha();
    if (t > bestVal) {
      best = i;
      bestVal = t;
    }
  }
  for (int i = 0; i < TotalStates; ++i) StateArray[i]->normAlpha(bestVal);
  return best;
}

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
