// vocsel_gmm: the speech/silence mixture detector.
#include "vocsel_gmm.h"

#include <cmath>
#include <new>

#include "dbg_mess.h"
#include "par_range.h"

// Module name of the FATAL lines raised by readCount and makeMixtures; VocSelCheckModel reports
// under the module its caller passes.
static const char* const kModule = "vocsel";

// The graph builder's FATAL numbers of the three-argument constructor (also
// every earlier generation's) and of the one with buildGraph.
static const SGraphFatal kFatal3 = {
    .ClassName = "CSpeechNonSpeech", .NrNoMemory = 260, .NrWrongCount = 307, .NrEmptySlot = 311};
// The buildGraph constructor's numbers differ from kFatal3's, so a graph FATAL line shows which
// public constructor was used.
static const SGraphFatal kFatal4 = {
    .ClassName = "CSpeechNonSpeech", .NrNoMemory = 362, .NrWrongCount = 409, .NrEmptySlot = 413};

// Non-finite scores (zero variances) keep the plain quotient's result.
double vocselClassWeight(double a, double b) {
  double ea = std::exp(a);
  double eb = std::exp(b);
  double p = ea / (ea + eb);
  // Where both exponentials overflow or underflow, the quotient is inf/inf or 0/0. For example, a
  // = 1000 and b = 999 give NaN here, and the fallback gives 1 / (1 + e^-1), about 0.731. With a =
  // 1000 and b = 0 the fallback gives 1.
  if (std::isnan(p) && std::isfinite(a) && std::isfinite(b)) p = 1.0 / (1.0 + std::exp(b - a));
  return p;
}

// Component count of a class: 1 without the NrGauss keys (older model files).
static CParInt readCount(const char* key, FILE* file, bool mixtureKeys) {
  // The count is made from the default alone, without the file, so a generation without mixture
  // keys always has exactly one component per class.
  if (!mixtureKeys) return CParInt(key, 1);
  CParInt n(key, file, 1);
  // DbgFatal ends the process, so the count this function returns is always between 1 and
  // kMaxRecordingFrames.
  if (n.Par < 1)
    DbgFatal(kModule, 250, "'CSpeechNonSpeech' constructor: number of mixtures below 1 for:", key);
  // More components than frames of the longest recording could never all be
  // trained, and each costs its vectors and a scan of the file.
  if (n.Par > kMaxRecordingFrames)
    DbgFatal(kModule, 256, "'CSpeechNonSpeech' constructor: more mixtures than frames of a recording for:", key);
  return n;
}

static CProbGaussVar** makeMixtures(unsigned len, double frameTime, FILE* file, const char* prefix,
                                    int shortTime, int n, bool indexed) {
  CProbGaussVar** mix = DbgNewArray<CProbGaussVar*>(size_t(n), kModule, 252,
                                                     "'CSpeechNonSpeech' constructor out of memory");
  for (int i = 0; i < n; ++i) {
    // Each component reads its own vectors under prefix. Index -1 selects the keys without an
    // index, which the older generations use.
    mix[i] = new (std::nothrow) CProbGaussVar(len, frameTime, file, prefix, shortTime, indexed ? i : -1);
    // The nothrow form returns null instead of throwing, so this check is what reports the failed
    // allocation.
    if (!mix[i]) DbgFatal(kModule, 254, "'CSpeechNonSpeech' constructor out of memory");
  }
  return mix;
}

// The current generation with a built graph; graph failures carry kFatal3's numbers.
CSpeechNonSpeech::CSpeechNonSpeech(unsigned len, double frameTime, FILE* file)
    : CSpeechNonSpeech(len, frameTime, file, kVocSelGenCurrent) {}

CSpeechNonSpeech::CSpeechNonSpeech(unsigned len, double frameTime, FILE* file, const SVocSelGeneration& gen)
    : CSpeechNonSpeech(len, frameTime, file, 1, gen, kFatal3) {}

CSpeechNonSpeech::CSpeechNonSpeech(unsigned len, double frameTime, FILE* file, int buildGraph,
                                   const SVocSelGeneration& gen)
    : CSpeechNonSpeech(len, frameTime, file, buildGraph, gen, kFatal4) {}

// Members are initialised in their declaration order in the header, not in the order of this list.
// That order is what lets makeMixtures see NrGaussSp/NrGaussSi and UpdateShortTime already read,
// and what fixes the order in which the settings are read from the file. Reordering the header's
// members would break both.
CSpeechNonSpeech::CSpeechNonSpeech(unsigned len, double frameTime, FILE* file, int buildGraph,
                                   const SVocSelGeneration& gen, const SGraphFatal& graphFatal)
    : Gen(&gen),
      Len(len),
      FrameTime(frameTime),
      ParFile(file),
      UpdateFlag("VadDet.Update.MeansAndVars", file, 0),
      UpdateShortTime("VadDet.Update.ShortTime", file, 0),
      UpdateWrite(kWriteBackKey, file, 0),
      UpdateUseSp("VadDet.Update.Speech.Use", gen.Flags->Names, file, gen.Flags->ToIndex(S)),
      UpdateUseSi("VadDet.Update.Silent.Use", gen.Flags->Names, file, gen.Flags->ToIndex(P)),
      ThresSp("VadDet.Speech.Threshold", file, 0.5f),
      ThresSi("VadDet.Silent.Threshold", file, 0.5f),
      MinTimeSp("VadDet.Speech.MinTime", file, 0.2f),
      MinTimeSi("VadDet.Silent.MinTime", file, 0.2f),
      NrGaussSp(readCount("VadDet.Speech.NrGauss", file, gen.MixtureKeys)),
      NrGaussSi(readCount("VadDet.Silent.NrGauss", file, gen.MixtureKeys)),
      PropLogSp(makeMixtures(len, frameTime, file, "VadDet.Speech.", UpdateShortTime.Par,
                             NrGaussSp.Par, gen.MixtureKeys)),
      PropLogSi(makeMixtures(len, frameTime, file, "VadDet.Silent.", UpdateShortTime.Par,
                             NrGaussSi.Par, gen.MixtureKeys)),
      ArgMaxSp(0),
      ArgMaxSi(0),
      LogSp(0.0f),
      LogSi(0.0f),
      CountThres(0),
      LastFlag(P),
      probSp(0.5),
      probSi(0.5) {
  // The graph keeps pointers to LogSp and LogSi, which is one reason the object cannot be copied.
  if (buildGraph == 1) {
    Graph.buildTwoClass(MinTimeSp.Par, MinTimeSi.Par, FrameTime, &LogSp, &LogSi, graphFatal);
  } else {
    // Without a graph only the four counts are filled, so the count getters still answer. decide
    // then returns U until a graph exists.
    SDurationCounts c = calcDurationCounts(MinTimeSp.Par, MinTimeSi.Par, FrameTime);
    Graph.CountSpToSi = c.SpToSi;
    Graph.CountSpToSp = c.SpToSp;
    Graph.CountSiToSp = c.SiToSp;
    Graph.CountSiToSi = c.SiToSi;
  }
}

CSpeechNonSpeech::~CSpeechNonSpeech() {
  // The vectors are written back while the components still exist, before any deletion below.
  if (UpdateWrite.Par) {
    // Only the vectors: counts and settings stay as the file has them.
    for (int i = 0; i < NrGaussSp.Par; ++i) PropLogSp[i]->writePar();
    for (int i = 0; i < NrGaussSi.Par; ++i) PropLogSi[i]->writePar();
  }
  Graph.destroy();
  for (int i = 0; i < NrGaussSp.Par; ++i) delete PropLogSp[i];
  for (int i = 0; i < NrGaussSi.Par; ++i) delete PropLogSi[i];
  delete[] PropLogSp;
  delete[] PropLogSi;
}

const char* unreadVectorKeyOf(CProbGaussVar* const* mix, int n) {
  // The search stops at the first component with an unread Mean or Var, checking the Mean first.
  for (int i = 0; i < n; ++i) {
    if (!mix[i]->isMeanRead()) return mix[i]->getMeanKey();
    if (!mix[i]->isVarRead()) return mix[i]->getVarKey();
  }
  return nullptr;
}

const char* CSpeechNonSpeech::unreadVectorKey() const {
  const char* key = unreadVectorKeyOf(PropLogSp, NrGaussSp.Par);
  // Speech components are searched before silence components.
  return key ? key : unreadVectorKeyOf(PropLogSi, NrGaussSi.Par);
}

int VocSelCheckModel(const CSpeechNonSpeech& det, const char* module, int nr, const char* fileName) {
  const char* key = det.unreadVectorKey();
  // When every vector was read, nothing is printed.
  if (!key) return 0;
  DbgErrorF(module, nr, "can't read model vector from vocsel-cfg-file:", "%s (key %s, %u values)\n", fileName, key,
            det.getLen());
  return -1;
}

void CSpeechNonSpeech::start() {
  // A detector built without a graph has no states to reset; only the hangover state is cleared.
  if (Graph.isBuilt()) Graph.reset();
  CountThres = 0;
  LastFlag = P;
}

float CSpeechNonSpeech::bestOf(CProbGaussVar* const* mix, int n, const float* x, int& argMax) {
  // n must be at least 1, because mix[0] is scored unconditionally. Ties keep the lower index:
  // scores -5, -3, -3 give argMax 1.
  argMax = 0;
  float best = float(mix[0]->getLogProb(x));
  for (int i = 1; i < n; ++i) {
    float v = float(mix[i]->getLogProb(x));
    if (v > best) {
      best = v;
      argMax = i;
    }
  }
  return best;
}

ESpeechFlag CSpeechNonSpeech::decide(const float* x) {
  // The scores must be set before Graph.step, since the graph's states read LogSp and LogSi.
  LogSp = bestOf(PropLogSp, NrGaussSp.Par, x, ArgMaxSp);
  LogSi = bestOf(PropLogSi, NrGaussSi.Par, x, ArgMaxSi);
  // For example, LogSp = -10 and LogSi = -12 give probSp = 1 / (1 + e^-2), about 0.881.
  probSp = vocselClassWeight(LogSp, LogSi);
  probSi = 1.0 - probSp;
  if (!Graph.isBuilt()) return U;  // built without a graph and none added

  const int best = Graph.step();
  const double pSp = Graph.weightSp();
  const double pSi = 1.0 - pSp;
  const CObjStochasticState* bestState = Graph.state(best);
  // The decision uses the graph's weight, not probSp, and only a main state can decide. With the
  // default threshold of 0.5, pSp = 0.6 gives S and 0.4 gives U.
  if (bestState == Graph.SpMain) return pSp > ThresSp.Par ? S : U;
  if (bestState == Graph.SiMain) return pSi > ThresSi.Par ? P : U;
  return U;
}

ESpeechFlag CSpeechNonSpeech::hangover(ESpeechFlag flag) {
  if (flag == U) {
    // Undecided frames 1 to 190 return U. The 191st returns LastFlag and sets the count back to 0,
    // so the following run returns U for 190 frames again. A released frame does not change
    // LastFlag.
    if (++CountThres <= kVocSelMaxUndecided) return U;
    CountThres = 0;
    return LastFlag;
  }
  CountThres = 0;
  LastFlag = flag;
  return flag;
}

ESpeechFlag CSpeechNonSpeech::detect(const float* x) { return hangover(decide(x)); }

ESpeechFlag CSpeechNonSpeech::detectandupdate(const float* x) {
  ESpeechFlag flag = decide(x);
  // Adaptation uses decide's own flag, before hangover can replace U with the last decision.
  if ((flag == S || flag == P) && UpdateFlag.Par) update(x, flag, 0, 0);
  return hangover(flag);
}

void CSpeechNonSpeech::update(const float* x, ESpeechFlag flag, short nrUndef, short inUndef) {
  (void)nrUndef;
  (void)inUndef;
  if (flag == U || !UpdateFlag.Par) return;
  // The best components are recomputed here, so the adapted component belongs to x even when x is
  // not the frame last decided.
  bestOf(PropLogSp, NrGaussSp.Par, x, ArgMaxSp);
  bestOf(PropLogSi, NrGaussSi.Par, x, ArgMaxSi);
  // Flags compare by position on purpose (INVALID, which no caller passes,
  // lies below P and adapts silence with the defaults).
  if (flag >= useSp())
    PropLogSp[ArgMaxSp]->updateProb(x);
  else if (flag <= useSi())
    PropLogSi[ArgMaxSi]->updateProb(x);
}

int CSpeechNonSpeech::updateOneMix(const float* x, ESpeechFlag flag, int mix, short nrUndef,
                                   short inUndef) {
  (void)nrUndef;
  (void)inUndef;
  // Only the flag test and the adaptation switch can return 0; a mix index outside both classes
  // still returns 1.
  if (flag == U || !UpdateFlag.Par) return 0;
  // A negative index belongs to no class.
  if (flag >= useSp() && mix >= 0 && mix < NrGaussSp.Par)
    PropLogSp[mix]->updateProb(x);
  else if (flag <= useSi() && mix >= 0 && mix < NrGaussSi.Par)
    PropLogSi[mix]->updateProb(x);
  return 1;
}

int CSpeechNonSpeech::mixClasses(SMixClass (&out)[kMaxMixClasses]) {
  // The pointers refer to this object's own members and arrays, so they are valid only while the
  // detector lives.
  out[0] = {&UpdateUseSp, &NrGaussSp, PropLogSp, &ThresSp, &MinTimeSp};
  out[1] = {&UpdateUseSi, &NrGaussSi, PropLogSi, &ThresSi, &MinTimeSi};
  return 2;
}

int CSpeechNonSpeech::writePar(FILE* file) {
  SMixClass c[kMaxMixClasses];
  const int n = mixClasses(c);
  if (Gen->MixtureKeys)
    for (int k = 0; k < n; ++k) c[k].NrGauss->writePar(file);
  // Writing stops at the first failing component, and the classes after it are not written.
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < c[k].NrGauss->Par; ++i)
      if (c[k].Mix[i]->writePar(file) != 0) return -1;
  return 0;
}

int CSpeechNonSpeech::appendFixPar(FILE* file) {
  SMixClass c[kMaxMixClasses];
  const int n = mixClasses(c);
  // The results are combined with OR rather than returned early, so every entry is attempted even
  // after a failure.
  int bad = 0;
  bad |= UpdateFlag.appendPar(file);
  bad |= UpdateShortTime.appendPar(file);
  bad |= UpdateWrite.appendPar(file);
  for (int k = 0; k < n; ++k) bad |= c[k].Use->appendPar(file);
  if (Gen->MixtureKeys)
    for (int k = 0; k < n; ++k) bad |= c[k].NrGauss->appendPar(file);
  // One UpdateTau entry per class: its first component's.
  for (int k = 0; k < n; ++k) bad |= c[k].Mix[0]->appendFixPar(file);
  for (int k = 0; k < n; ++k) bad |= c[k].Thres->appendPar(file);
  for (int k = 0; k < n; ++k) bad |= c[k].MinTime->appendPar(file);
  return bad ? -1 : 0;
}

int CSpeechNonSpeech::appendUpdPar(FILE* file) {
  SMixClass c[kMaxMixClasses];
  const int n = mixClasses(c);
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < c[k].NrGauss->Par; ++i)
      if (c[k].Mix[i]->appendUpdPar(file) != 0) return -1;
  return 0;
}

int CSpeechNonSpeech::appendPar(FILE* file) {
  // 1, not -1, on failure: callers test for nonzero.
  if (appendFixPar(file) != 0) return 1;
  // appendUpdPar runs only after appendFixPar succeeded, so a failed settings block is never
  // followed by vectors.
  return appendUpdPar(file) != 0 ? 1 : 0;
}
