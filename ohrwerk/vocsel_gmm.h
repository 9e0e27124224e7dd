// vocsel_gmm.h: the speech/silence mixture detector.
//
// Scores each frame with a Gaussian mixture for speech and one for silence,
// steps the two-class minimum-duration graph and decides S, P or U; a run of
// more than 190 undecided frames falls back to the last decision. The mixtures
// can adapt on line and are written to model parameter files (append form) or
// rewritten in place. The three-class detector derives from this class and is
// destroyed through it: the destructor is virtual.
#ifndef VOCSEL_GMM_H
#define VOCSEL_GMM_H

#include <cstdio>

#include "paramet.h"
#include "probgauss.h"
#include "vocsel_graph.h"

// What differs between the library generations of the detector: the flag list
// of the Use settings and how the components are keyed (generations.cpp).
struct SVocSelGeneration {
  const SFlagList* Flags;  // value list of VadDet.Update.*.Use
  bool MixtureKeys;        // true: NrGauss keys and indexed components;
                           // false: one Gaussian per class, keys without index
};
extern const SVocSelGeneration& kVocSelGenCurrent;

// e^a / (e^a + e^b), the relative weight of two log scores. For finite a and b
// it never gives NaN: where that quotient overflows or underflows the equal
// form 1 / (1 + e^(b - a)) is used; elsewhere the quotient itself.
double vocselClassWeight(double a, double b);

// Frames an undecided run may last before the last decision is repeated.
enum { kVocSelMaxUndecided = 190 };

class CSpeechNonSpeech {
 public:
  // The bool that makes the destructor write the model back into its file.
  static constexpr const char* kWriteBackKey = "VadDet.Update.Write";

  // len: feature length (24, 25 or 26); frameTime: frame period in seconds
  // (0.01); file: open model parameter file, read here and kept for the
  // write-back at destruction (not owned, must stay open). Reads the VadDet.
  // settings, then NrGaussSp speech and NrGaussSi silence components, and
  // builds the graph. A component count below 1 or a graph that cannot be
  // built ends the process with a FATAL line of module "vocsel".
  CSpeechNonSpeech(unsigned len, double frameTime, FILE* file);
  // The same; buildGraph 1 builds the graph, any other value none (Graph then
  // holds only the four counts; a derived class builds its own graph).
  CSpeechNonSpeech(unsigned len, double frameTime, FILE* file, int buildGraph,
                   const SVocSelGeneration& gen = kVocSelGenCurrent);
  // With VadDet.Update.Write on, rewrites every component's vectors in place in
  // the file given to the constructor (failures reported and ignored); then
  // releases graph and components. Does not close the file.
  virtual ~CSpeechNonSpeech();
  CSpeechNonSpeech(const CSpeechNonSpeech&) = delete;
  CSpeechNonSpeech& operator=(const CSpeechNonSpeech&) = delete;

  // The model file forms walk the classes in order (speech, silence, then
  // overlap in the three-class detector). In-place form: the classes' NrGauss
  // entries (results not checked), then every component's Mean and Var, class
  // by class. 0, or -1 at the first vector that fails (the rest not written).
  virtual int writePar(FILE* file);
  // Append forms of the model parameter file. appendFixPar: the settings
  // (13 for two classes, 18 for three), all attempted, -1 if any failed: the
  // three update switches, then Use, NrGauss (where the generation has the
  // keys), the first component's UpdateTau, Threshold and MinTime, each entry
  // for every class before the next. appendUpdPar: Mean and Var of every
  // component, class by class, -1 at the first failure. appendPar: both, the
  // second only when the first succeeded; returns 1 (not -1) on failure, else 0.
  virtual int appendFixPar(FILE* file);
  virtual int appendUpdPar(FILE* file);
  virtual int appendPar(FILE* file);
  // One frame of len values: S, P or U (or the last decision after 190
  // undecided frames). Also sets getProbSp()/getProbSi().
  virtual ESpeechFlag detect(const float* x);
  // As detect; a frame decided S or P adapts the model (update) when
  // VadDet.Update.MeansAndVars is on. A frame released by the undecided limit
  // is not adapted.
  virtual ESpeechFlag detectandupdate(const float* x);
  // Adapts the best component of the class flag selects: speech for flags at
  // or above VadDet.Update.Speech.Use, else silence for flags at or below
  // VadDet.Update.Silent.Use, else nothing. U or adaptation off: nothing.
  // The two shorts are not used.
  virtual void update(const float* x, ESpeechFlag flag, short nrUndef = 0, short inUndef = 0);
  // Adapts component mix of the class flag selects (selection as update; an
  // index outside a class falls through to the next test). 0 when flag is U or
  // adaptation is off, else 1 (also when nothing adapted).
  virtual int updateOneMix(const float* x, ESpeechFlag flag, int mix, short nrUndef = 0,
                           short inUndef = 0);

  // Key of the first component vector the constructor could not take from its
  // file (missing, or stored with another length): speech components, then
  // silence, then overlap, each Mean before its Var. Null when all were read.
  virtual const char* unreadVectorKey() const;

  // Before the first frame of every signal: the graph starts in silence, the
  // undecided run is 0 and the last decision P.
  void start();

  // Normalised class likelihoods of the last detected frame (sum 1).
  double getProbSp() const { return probSp; }
  double getProbSi() const { return probSi; }
  int getNrOfMixSp() const { return NrGaussSp.Par; }
  int getNrOfMixSi() const { return NrGaussSi.Par; }
  int& getUpdateFlag() { return UpdateFlag.Par; }
  int& getUpdateShortTime() { return UpdateShortTime.Par; }
  int& getUpdateWrite() { return UpdateWrite.Par; }

  // Component i of a class (owned by the detector), or null outside the class.
  CProbGaussVar* getMixSp(int i) const { return (i >= 0 && i < NrGaussSp.Par) ? PropLogSp[i] : nullptr; }
  CProbGaussVar* getMixSi(int i) const { return (i >= 0 && i < NrGaussSi.Par) ? PropLogSi[i] : nullptr; }
  int getArgMaxSp() const { return ArgMaxSp; }
  int getArgMaxSi() const { return ArgMaxSi; }
  float getLogSp() const { return LogSp; }
  float getLogSi() const { return LogSi; }
  long getCountThres() const { return CountThres; }
  ESpeechFlag getLastFlag() const { return LastFlag; }
  const CDurationGraph& getGraph() const { return Graph; }
  unsigned getLen() const { return Len; }

 protected:
  // The three-argument constructor of an earlier generation: its flag list and
  // keys, the same FATAL numbers.
  CSpeechNonSpeech(unsigned len, double frameTime, FILE* file, const SVocSelGeneration& gen);
  // The delegated constructor; graphFatal carries the FATAL numbers of the
  // public constructor used.
  CSpeechNonSpeech(unsigned len, double frameTime, FILE* file, int buildGraph,
                   const SVocSelGeneration& gen, const SGraphFatal& graphFatal);

  // The whole decision of a frame (scores, graph step, weights, likelihoods,
  // decision) without the undecided limit.
  ESpeechFlag decide(const float* x);
  // The undecided limit applied to a decision.
  ESpeechFlag hangover(ESpeechFlag flag);

  // One class as the model file holds it (the members it points at are the
  // detector's own): its settings and its NrGauss->Par components.
  struct SMixClass {
    CParEnum* Use;
    CParInt* NrGauss;
    CProbGaussVar** Mix;
    CParFloat* Thres;
    CParFloat* MinTime;
  };
  enum { kMaxMixClasses = 3 };  // speech, silence, overlap
  // The classes in file order into out (speech, silence, then a derived
  // detector's); their count. Not for constructors and destructors.
  virtual int mixClasses(SMixClass (&out)[kMaxMixClasses]);

  // Best component of a class for x (first maximum, strictly greater, as float).
  static float bestOf(CProbGaussVar* const* mix, int n, const float* x, int& argMax);
  ESpeechFlag useSp() const { return Gen->Flags->FromIndex(UpdateUseSp.Par); }
  ESpeechFlag useSi() const { return Gen->Flags->FromIndex(UpdateUseSi.Par); }

  const SVocSelGeneration* const Gen;
  const unsigned Len;
  const double FrameTime;
  FILE* const ParFile;

  CParBool UpdateFlag;
  CParBool UpdateShortTime;
  CParBool UpdateWrite;
  CParEnum UpdateUseSp;
  CParEnum UpdateUseSi;
  CParFloat ThresSp;
  CParFloat ThresSi;
  CParFloat MinTimeSp;
  CParFloat MinTimeSi;
  // StateArray, SpMain, SiMain and the counts (CountSpToSi ... TotalStates).
  CDurationGraph Graph;
  CParInt NrGaussSp;
  CParInt NrGaussSi;
  CProbGaussVar** PropLogSp;
  CProbGaussVar** PropLogSi;
  int ArgMaxSp;
  int ArgMaxSi;
  // The graph's speech states point at LogSp, its silence states at LogSi.
  float LogSp;
  float LogSi;
  long CountThres;
  ESpeechFlag LastFlag;
  double probSp;
  double probSi;
};

// Key of the first unread vector among n components (Mean before Var), or null.
const char* unreadVectorKeyOf(CProbGaussVar* const* mix, int n);

// For the programs whose detectors score before they adapt, so that zero
// defaults are never taken for a model. 0 when every vector of det was read
// from fileName; else -1 after "ERROR <module> <nr>, can't read model vector
// from vocsel-cfg-file: <fileName> (key <key>, <len> values)".
int VocSelCheckModel(const CSpeechNonSpeech& det, const char* module, int nr, const char* fileName);

#endif  // VOCSEL_GMM_H
