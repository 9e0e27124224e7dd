// vocsel_ovl.h: the speech/silence/overlap mixture detector.
//
// The three-class form of CSpeechNonSpeech: a third set of Gaussian mixtures
// scores overlapping speech, and a three-class minimum-duration graph turns the
// three class scores into S, P, O or U. Everything not named here (speech and
// silence keys and mixtures, start, the undecided limit, the accessors) is the
// base's. Owners may hold and destroy it through a CSpeechNonSpeech pointer: the
// destructor is virtual, and the overlap mixtures are written back too. The
// model file forms (writePar, appendFixPar, appendUpdPar, appendPar) are the
// base's over the three classes: overlap follows speech and silence.
#ifndef VOCSEL_OVL_H
#define VOCSEL_OVL_H

#include <cstdio>

#include "paramet.h"
#include "probgauss.h"
#include "vocsel_gmm.h"
#include "vocsel_graph.h"

// Chain lengths (frames) of the three-class graph. Each minimum time gives
// n = durationFrames(time, period): nSp from speech, nSi from silence, nOv from
// overlap; m = min(nSp, nSi).
struct SOverlapCounts {
  int SpToSi;     // nSi  (base CountSpToSi)
  int SpToSp;     // m    (base CountSpToSp)
  int SiToSp;     // nSp  (base CountSiToSp)
  int SiToSi;     // m    (base CountSiToSi)
  int SpToOv;     // nOv
  int SiToOv;     // nOv
  int OvToOv_Si;  // min(nSi, nOv)
  int OvToOv_Sp;  // min(nSp, nOv)
  int SpToSp_Ov;  // min(nSp, nOv)
  int SiToSi_Ov;  // min(nSi, nOv)
  int OvToSi;     // nSi
  int OvToSp;     // nSp
  int Total;      // the twelve counts + 3 (243 for three times 0.2 s at 0.01 s)
};
// Minimum times in seconds (taken as stored floats), period in seconds.
SOverlapCounts calcOverlapCounts(float minTimeSp, float minTimeSi, float minTimeOv,
                                 double framePeriod);

// Builds the three-class graph into graph (any earlier one destroyed): blocks
// speech, silence, overlap in slot order, each its main state followed by a
// candidate chain and a return chain for each of the two other classes. Speech
// states emit *logSp (type S), silence *logSi (P), overlap *logOv (O); the
// densities must outlive the graph. Sets graph's four two-class counts, SpMain
// and SiMain, and returns the main overlap state (owned by graph). Ends the
// process with the FATAL lines of fatal when the graph cannot be built.
CObjStochasticState* buildThreeClassGraph(CDurationGraph& graph, const SOverlapCounts& c,
                                          float* logSp, float* logSi, float* logOv,
                                          const SGraphFatal& fatal);

// Normalised likelihoods of three log scores: pa = e^a / M, pb = e^b / M,
// pc = 1 - pa - pb with M = (e^a + e^b) + e^c. For finite scores never NaN:
// where the plain quotients overflow or underflow the form shifted by the
// largest score is used instead.
void vocselClassWeights3(double a, double b, double c, double* pa, double* pb, double* pc);

class CSpeechNonSpeechOverlap : public CSpeechNonSpeech {
 public:
  // len: feature length (24 from the look-ahead preprocessor); frameTime: frame
  // period in seconds (0.01); file: open model parameter file, read here and kept
  // for the write-back at destruction (not owned, must stay open). Reads the
  // base's settings and mixtures, then VadDet.Update.Overlap.Use,
  // VadDet.Overlap.Threshold, VadDet.Overlap.MinTime, VadDet.Overlap.NrGauss and
  // the overlap mixtures ("VadDet.Overlap.<i>.Mean/Var", VadDet.Overlap.UpdateTau),
  // and builds the three-class graph. A mixture count below 1 or a graph that
  // cannot be built ends the process with a FATAL line of module "vocsel".
  // gen: the library generation's flag list (only the current one is built).
  CSpeechNonSpeechOverlap(unsigned len, double frameTime, FILE* file,
                          const SVocSelGeneration& gen = kVocSelGenCurrent);
  // With VadDet.Update.Write on, rewrites every overlap mixture's vectors in
  // place in the constructor's file, then the base rewrites speech and silence
  // (failures reported and ignored). Also when destroyed through the base.
  ~CSpeechNonSpeechOverlap() override;

  // One frame of len values: S, P, O or U (or the last decision after 190
  // undecided frames). Sets getProbSp/getProbSi/getProbOv (sum 1).
  ESpeechFlag detect(const float* x) override;
  // As detect; a frame decided S, P or O adapts the model (update) when
  // VadDet.Update.MeansAndVars is on. A frame released by the undecided limit
  // is not adapted.
  ESpeechFlag detectandupdate(const float* x) override;
  // Adapts the best mixture of the class flag selects: speech at or above
  // VadDet.Update.Speech.Use, else silence at or below VadDet.Update.Silent.Use,
  // else overlap from VadDet.Update.Overlap.Use up to O, else nothing. U or
  // adaptation off: nothing. The two shorts are not used.
  void update(const float* x, ESpeechFlag flag, short nrUndef = 0, short inUndef = 0) override;
  // Adapts mixture mix of the class flag selects (as update; an index outside
  // a class falls through to the next test). 0 when flag is U or adaptation is
  // off, else 1 (also when nothing adapted).
  int updateOneMix(const float* x, ESpeechFlag flag, int mix, short nrUndef = 0,
                   short inUndef = 0) override;

  // The base's keys, then the overlap mixtures'.
  const char* unreadVectorKey() const override;

  int getNrOfMixOv() const { return NrGaussOv.Par; }
  // Normalised overlap likelihood of the last detected frame.
  double getProbOv() const { return probOv; }
  // Overlap mixture i (owned by the detector), or null outside the class.
  CProbGaussVar* getMixOv(int i) const {
    return (i >= 0 && i < NrGaussOv.Par) ? PropLogOv[i] : nullptr;
  }
  int getArgMaxOv() const { return ArgMaxOv; }
  float getLogOv() const { return LogOv; }
  // The main overlap state (a state of getGraph()).
  const CObjStochasticState* getOvMain() const { return OvMain; }
  // All twelve chain lengths and the state count.
  SOverlapCounts getCounts() const;

 protected:
  // The whole decision of a frame (three class scores, graph step, posteriors,
  // likelihoods, decision) without the undecided limit.
  ESpeechFlag decideOv(const float* x);
  ESpeechFlag useOv() const { return Gen->Flags->FromIndex(UpdateUseOv.Par); }
  // Speech, silence, overlap.
  int mixClasses(SMixClass (&out)[kMaxMixClasses]) override;

  CParEnum UpdateUseOv;
  CParFloat ThresOv;
  CParFloat MinTimeOv;
  int CountSpToOv;
  int CountSiToOv;
  int CountOvToOv_Si;
  int CountOvToOv_Sp;
  int CountSpToSp_Ov;
  int CountSiToSi_Ov;
  int CountOvToSi;
  int CountOvToSp;
  CObjStochasticState* OvMain;
  CParInt NrGaussOv;
  CProbGaussVar** PropLogOv;
  int ArgMaxOv;
  // Every overlap state of the graph points at LogOv.
  float LogOv;
  double probOv;
};

#endif  // VOCSEL_OVL_H
