// vocsel_ovl: the speech/silence/overlap mixture detector and its three-class
// duration graph.
#include "vocsel_ovl.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "dbg_mess.h"
#include "par_range.h"

static const char* const kModule = "vocsel";

// Failure numbers for the three-class graph build; its FATAL texts name 'CSpeechNonSpeech'.
static const SGraphFatal kFatalOv = {
    .ClassName = "CSpeechNonSpeech", .NrNoMemory = 825, .NrWrongCount = 954, .NrEmptySlot = 958};

// Each base length comes from durationFrames, and each return chain takes the smaller of the two
// classes it joins. For example, 0.2 s speech, 0.2 s silence and 0.03 s overlap at 0.01 s give nSp
// = nSi = 20 and nOv = 2, so the speech-silence chains are 20 long and every chain touching
// overlap on its return side is 2 long.
SOverlapCounts calcOverlapCounts(float minTimeSp, float minTimeSi, float minTimeOv,
                                 double framePeriod) {
  SOverlapCounts c;
  const int nSp = durationFrames(minTimeSp, framePeriod);
  const int nSi = durationFrames(minTimeSi, framePeriod);
  const int nOv = durationFrames(minTimeOv, framePeriod);
  const int m = std::min(nSp, nSi);
  c.SpToSi = nSi;
  c.SpToSp = m;
  c.SiToSp = nSp;
  c.SiToSi = m;
  c.SpToOv = c.SiToOv = nOv;
  c.OvToSp = nSp;
  c.OvToSi = nSi;
  c.SpToSp_Ov = c.OvToOv_Sp = std::min(nSp, nOv);
  c.SiToSi_Ov = c.OvToOv_Si = std::min(nSi, nOv);
  // Summed in long and clamped to INT_MAX; the 3 are the three main states. With the example
  // counts the total is 80 + 2 + 2 + 2 + 2 + 2 + 2 + 40 + 3 = 135.
  long total = long(c.SpToSi) + c.SpToSp + c.SiToSp + c.SiToSi + c.SpToOv + c.SiToOv +
               c.OvToOv_Si + c.OvToOv_Sp + c.SpToSp_Ov + c.SiToSi_Ov + c.OvToSi + c.OvToSp + 3L;
  c.Total = total > INT_MAX ? INT_MAX : int(total);
  return c;
}

namespace {

// A candidate chain of n states and its return chain of k states, as slots.
struct SChainPair {
  int Cand;  // slot of candidate 1
  int N;
  int Ret;   // slot of return state 1
  int K;
};

// Candidates follow main one by one; return 1 has candidates k..n, return j
// (j >= 2) has return j-1 and then candidate k-j+1. The links to the main
// states are made by the caller, in the order that fixes their lists.
void wirePair(CObjStochasticState** a, CObjStochasticState* main, const SChainPair& p) {
  auto cand = [&](int i) { return a[p.Cand + i - 1]; };
  auto ret = [&](int j) { return a[p.Ret + j - 1]; };
  cand(1)->addPreState(main);
  for (int i = 2; i <= p.N; ++i) cand(i)->addPreState(cand(i - 1));
  for (int i = p.K; i <= p.N; ++i) ret(1)->addPreState(cand(i));
  for (int j = 2; j <= p.K; ++j) {
    ret(j)->addPreState(ret(j - 1));
    ret(j)->addPreState(cand(p.K - j + 1));
  }
}

}  // namespace

// Every count equals one of nSi, nSp or nOv, or is a minimum of two of them. So checking these
// three longest chains covers every chain.
CObjStochasticState* buildThreeClassGraph(CDurationGraph& graph, const SOverlapCounts& c,
                                          float* logSp, float* logSi, float* logOv,
                                          const SGraphFatal& fatal) {
  checkDurationFrames(std::max(c.SpToSi, std::max(c.SiToSp, c.SpToOv)), fatal);
  graph.allocate(c.Total, fatal);
  // Only the four two-class counts live in the graph; the constructor keeps the overlap counts
  // itself.
  graph.CountSpToSi = c.SpToSi;
  graph.CountSpToSp = c.SpToSp;
  graph.CountSiToSp = c.SiToSp;
  graph.CountSiToSi = c.SiToSi;

  // All states first, in slot order, then the links: a failed allocation is
  // caught before any wiring reads a slot.
  CObjStochasticState** a = graph.StateArray;
  // placed counts every state asked for; only those inside the array are made.
  long placed = 0;
  // Returns the first slot of the run it asks for, clamped to Total. placed keeps counting past
  // the array, so a count that outgrows Total reaches checkBuilt as a mismatch (NrWrongCount)
  // instead of a write past the end.
  auto place = [&](int n, float* dens, ESpeechFlag type) {
    const int first = int(std::min(placed, long(c.Total)));
    for (int i = 0; i < n; ++i, ++placed)
      if (placed < c.Total) a[placed] = new (std::nothrow) CObjStochasticState(dens, nullptr, type);
    return first;
  };
  // Braced initialisers are evaluated left to right, so each pair's candidates take the slots just
  // before its returns. The layout is sp | sc | se | si | sd | sf | ov | sg | sh, with sc.Cand at
  // slot 1.
  const int spSlot = place(1, logSp, S);
  const SChainPair sc = {place(c.SpToSi, logSi, P), c.SpToSi, place(c.SpToSp, logSp, S), c.SpToSp};
  const SChainPair se = {place(c.SpToOv, logOv, O), c.SpToOv, place(c.SpToSp_Ov, logSp, S),
                         c.SpToSp_Ov};
  const int siSlot = place(1, logSi, P);
  const SChainPair sd = {place(c.SiToSp, logSp, S), c.SiToSp, place(c.SiToSi, logSi, P), c.SiToSi};
  const SChainPair sf = {place(c.SiToOv, logOv, O), c.SiToOv, place(c.SiToSi_Ov, logSi, P),
                         c.SiToSi_Ov};
  const int ovSlot = place(1, logOv, O);
  const SChainPair sg = {place(c.OvToSp, logSp, S), c.OvToSp, place(c.OvToOv_Sp, logOv, O),
                         c.OvToOv_Sp};
  const SChainPair sh = {place(c.OvToSi, logSi, P), c.OvToSi, place(c.OvToOv_Si, logOv, O),
                         c.OvToOv_Si};
  // A count above INT_MAX becomes -1, which can never equal TotalStates.
  graph.checkBuilt(placed > INT_MAX ? -1 : int(placed), fatal);

  // checkBuilt has already ended the process if any slot is null, so these reads are never null.
  CObjStochasticState* sp = a[spSlot];
  CObjStochasticState* si = a[siSlot];
  CObjStochasticState* ov = a[ovSlot];
  graph.SpMain = sp;
  graph.SiMain = si;
  auto lastCand = [&](const SChainPair& p) { return a[p.Cand + p.N - 1]; };
  auto lastRet = [&](const SChainPair& p) { return a[p.Ret + p.K - 1]; };
  // All chain links are made before any main state's list, so each main list starts with its
  // self-loop, added just below.
  for (const SChainPair* p : {&sc, &se}) wirePair(a, sp, *p);
  for (const SChainPair* p : {&sd, &sf}) wirePair(a, si, *p);
  for (const SChainPair* p : {&sg, &sh}) wirePair(a, ov, *p);

  // The main states' lists in the order their construction gives them.
  sp->addPreState(sp);
  // Speech is entered from its own return chains and from the last candidate of silence-to-speech
  // (sd) and overlap-to-speech (sg). The order fixes which entry calcAlpha starts its maximum
  // from.
  sp->addPreState(lastRet(sc));
  sp->addPreState(lastRet(se));
  sp->addPreState(lastCand(sd));
  sp->addPreState(lastCand(sg));
  si->addPreState(lastCand(sc));
  si->addPreState(si);
  si->addPreState(lastRet(sd));
  si->addPreState(lastRet(sf));
  si->addPreState(lastCand(sh));
  ov->addPreState(lastCand(se));
  ov->addPreState(lastCand(sf));
  ov->addPreState(ov);
  ov->addPreState(lastRet(sg));
  ov->addPreState(lastRet(sh));
  // The graph stores only SpMain and SiMain, so the overlap main state goes back to the caller.
  return ov;
}

void vocselClassWeights3(double a, double b, double c, double* pa, double* pb, double* pc) {
  double ea = std::exp(a), eb = std::exp(b), ec = std::exp(c);
  double m = (ea + eb) + ec;
  double ra = ea / m, rb = eb / m;
  if ((std::isnan(ra) || std::isnan(rb)) && std::isfinite(a) && std::isfinite(b) &&
      std::isfinite(c)) {
    // Overflow (inf/inf) or underflow (0/0): the same ratios relative to the largest.
    const double top = std::max(a, std::max(b, c));
    ea = std::exp(a - top);
    eb = std::exp(b - top);
    ec = std::exp(c - top);
    m = (ea + eb) + ec;
    ra = ea / m;
    rb = eb / m;
  }
  *pa = ra;
  *pb = rb;
  *pc = 1.0 - ra - rb;
}

// Reads the overlap mixture count (default 1) and ends the process outside 1..kMaxRecordingFrames.
static CParInt readCountOv(FILE* file) {
  CParInt n("VadDet.Overlap.NrGauss", file, 1);
  if (n.Par < 1)
    DbgFatal(kModule, 820, "'CSpeechNonSpeech' constructor: number of mixtures below 1 for:",
             "VadDet.Overlap.NrGauss");
  if (n.Par > kMaxRecordingFrames)
    DbgFatal(kModule, 821, "'CSpeechNonSpeech' constructor: more mixtures than frames of a recording for:",
             "VadDet.Overlap.NrGauss");
  return n;
}

// Mixture i reads its parameters under "VadDet.Overlap." with index i. Any failed allocation is
// FATAL, so the returned array holds no null entries.
static CProbGaussVar** makeOverlapMixtures(unsigned len, double frameTime, FILE* file,
                                           int shortTime, int n) {
  CProbGaussVar** mix = DbgNewArray<CProbGaussVar*>(size_t(n), kModule, 822,
                                                     "'CSpeechNonSpeech' constructor out of memory");
  for (int i = 0; i < n; ++i) {
    mix[i] = new (std::nothrow) CProbGaussVar(len, frameTime, file, "VadDet.Overlap.", shortTime, i);
    if (!mix[i]) DbgFatal(kModule, 823, "'CSpeechNonSpeech' constructor out of memory");
  }
  return mix;
}

// NrGaussOv.Par and UpdateShortTime.Par feed PropLogOv, and members are initialised in declaration
// order. So those two must be declared before PropLogOv.
CSpeechNonSpeechOverlap::CSpeechNonSpeechOverlap(unsigned len, double frameTime, FILE* file,
                                                 const SVocSelGeneration& gen)
    : CSpeechNonSpeech(len, frameTime, file, 0, gen),
      UpdateUseOv("VadDet.Update.Overlap.Use", gen.Flags->Names, file, gen.Flags->ToIndex(O)),
      ThresOv("VadDet.Overlap.Threshold", file, 0.5f),
      MinTimeOv("VadDet.Overlap.MinTime", file, 0.2f),
      CountSpToOv(0),
      CountSiToOv(0),
      CountOvToOv_Si(0),
      CountOvToOv_Sp(0),
      CountSpToSp_Ov(0),
      CountSiToSi_Ov(0),
      CountOvToSi(0),
      CountOvToSp(0),
      OvMain(nullptr),
      NrGaussOv(readCountOv(file)),
      PropLogOv(makeOverlapMixtures(len, frameTime, file, UpdateShortTime.Par, NrGaussOv.Par)),
      ArgMaxOv(0),
      LogOv(0.0f),
      probOv(0.0) {
  const SOverlapCounts c = calcOverlapCounts(MinTimeSp.Par, MinTimeSi.Par, MinTimeOv.Par, FrameTime);
  CountSpToOv = c.SpToOv;
  CountSiToOv = c.SiToOv;
  CountOvToOv_Si = c.OvToOv_Si;
  CountOvToOv_Sp = c.OvToOv_Sp;
  CountSpToSp_Ov = c.SpToSp_Ov;
  CountSiToSi_Ov = c.SiToSi_Ov;
  CountOvToSi = c.OvToSi;
  CountOvToSp = c.OvToSp;
  CountThres = 0;
  LastFlag = P;
  // Before the first frame, the three class weights are equal thirds.
  probSp = probSi = 1.0 / 3.0;
  probOv = 1.0 - probSp - probSi;
  // The graph keeps pointers to LogSp, LogSi and LogOv, so these members must outlive it.
  OvMain = buildThreeClassGraph(Graph, c, &LogSp, &LogSi, &LogOv, kFatalOv);
}

CSpeechNonSpeechOverlap::~CSpeechNonSpeechOverlap() {
  // Mixture parameters are written out before the mixtures are deleted.
  if (UpdateWrite.Par)
    for (int i = 0; i < NrGaussOv.Par; ++i) PropLogOv[i]->writePar();
  for (int i = 0; i < NrGaussOv.Par; ++i) delete PropLogOv[i];
  delete[] PropLogOv;
  PropLogOv = nullptr;
  // The graph's overlap states point at LogOv, which dies with this part.
  Graph.destroy();
  OvMain = nullptr;
}

// Reports the base class's key first, and only then the overlap mixtures'.
const char* CSpeechNonSpeechOverlap::unreadVectorKey() const {
  const char* key = CSpeechNonSpeech::unreadVectorKey();
  return key ? key : unreadVectorKeyOf(PropLogOv, NrGaussOv.Par);
}

SOverlapCounts CSpeechNonSpeechOverlap::getCounts() const {
  return calcOverlapCounts(MinTimeSp.Par, MinTimeSi.Par, MinTimeOv.Par, FrameTime);
}

// Each class density is its best mixture's value for x. These must be set before the step because
// every state reads them through PropDens.
ESpeechFlag CSpeechNonSpeechOverlap::decideOv(const float* x) {
  LogSp = bestOf(PropLogSp, NrGaussSp.Par, x, ArgMaxSp);
  LogSi = bestOf(PropLogSi, NrGaussSi.Par, x, ArgMaxSi);
  LogOv = bestOf(PropLogOv, NrGaussOv.Par, x, ArgMaxOv);

  const int best = Graph.step();
  // After the step, the best state's Alpha is 0. For example, alphas 0, -1 and -2 for speech,
  // silence and overlap give n = 1 + 0.368 + 0.135 = 1.503 and pSp = 0.665.
  const double aSp = std::exp(double(Graph.SpMain->getAlpha()));
  const double aSi = std::exp(double(Graph.SiMain->getAlpha()));
  const double aOv = std::exp(double(OvMain->getAlpha()));
  const double n = (aSi + aSp) + aOv;
  const double pSp = aSp / n;
  const double pSi = aSi / n;
  const double pOv = 1.0 - pSi - pSp;

  // These weights come from this frame's class densities alone, not from the graph.
  vocselClassWeights3(LogSp, LogSi, LogOv, &probSp, &probSi, &probOv);

  // Strict tests: a posterior that is NaN gives U.
  const CObjStochasticState* bestState = Graph.state(best);
  if (bestState == Graph.SpMain) return pSp > ThresSp.Par ? S : U;
  if (bestState == Graph.SiMain) return pSi > ThresSi.Par ? P : U;
  if (bestState == OvMain) return pOv > ThresOv.Par ? O : U;
  // The best state is inside a chain, so no class has lasted its minimum time yet.
  return U;
}

// The graph decision goes through the base class's hangover before it is returned.
ESpeechFlag CSpeechNonSpeechOverlap::detect(const float* x) { return hangover(decideOv(x)); }

ESpeechFlag CSpeechNonSpeechOverlap::detectandupdate(const float* x) {
  ESpeechFlag flag = decideOv(x);
  // Adapts only on firm decisions, using the flag from before the hangover.
  if ((flag == S || flag == P || flag == O) && UpdateFlag.Par) update(x, flag, 0, 0);
  return hangover(flag);
}

void CSpeechNonSpeechOverlap::update(const float* x, ESpeechFlag flag, short nrUndef,
                                     short inUndef) {
  (void)nrUndef;
  (void)inUndef;
  // The bestOf results are discarded; the ArgMax fields they are given are read below.
  if (flag == U || !UpdateFlag.Par) return;
  bestOf(PropLogSp, NrGaussSp.Par, x, ArgMaxSp);
  bestOf(PropLogSi, NrGaussSi.Par, x, ArgMaxSi);
  bestOf(PropLogOv, NrGaussOv.Par, x, ArgMaxOv);
  // Flags compare by position on purpose: overlap adapts on the flags from
  // VadDet.Update.Overlap.Use up to O that neither other class took.
  if (flag >= useSp())
    PropLogSp[ArgMaxSp]->updateProb(x);
  else if (flag <= useSi())
    PropLogSi[ArgMaxSi]->updateProb(x);
  else if (flag >= useOv() && flag <= O)
    PropLogOv[ArgMaxOv]->updateProb(x);
}

// Updates mixture mix of the class the flag selects, with the same tests as update. An
// out-of-range mix updates nothing for that class, yet still returns 1; 0 comes only for U or with
// updating off.
int CSpeechNonSpeechOverlap::updateOneMix(const float* x, ESpeechFlag flag, int mix,
                                          short nrUndef, short inUndef) {
  (void)nrUndef;
  (void)inUndef;
  if (flag == U || !UpdateFlag.Par) return 0;
  const bool inRange = mix >= 0;
  if (flag >= useSp() && inRange && mix < NrGaussSp.Par)
    PropLogSp[mix]->updateProb(x);
  else if (flag <= useSi() && inRange && mix < NrGaussSi.Par)
    PropLogSi[mix]->updateProb(x);
  else if (flag >= useOv() && flag <= O && inRange && mix < NrGaussOv.Par)
    PropLogOv[mix]->updateProb(x);
  return 1;
}

// Appends the overlap class's entry after the base class's entries and returns the new count.
int CSpeechNonSpeechOverlap::mixClasses(SMixClass (&out)[kMaxMixClasses]) {
  const int n = CSpeechNonSpeech::mixClasses(out);
  out[n] = {&UpdateUseOv, &NrGaussOv, PropLogOv, &ThresOv, &MinTimeOv};
  return n + 1;
}
