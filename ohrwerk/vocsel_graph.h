// vocsel_graph.h: what every speech/non-speech detector shares: the per-frame
// speech decision and its flag lists, the duration-graph state and the
// two-class minimum-duration graph.
//
// Module name in diagnostics: "vocsel".
#ifndef VOCSEL_GRAPH_H
#define VOCSEL_GRAPH_H

#include <cfloat>
#include <cstddef>
#include <vector>

#include "obj.h"

// The decision of one frame. Flags are compared by position on purpose: the order
// ranks a frame from no evidence of speech to speech (at least PUS ends in speech,
// O lies below PUS), and settings that name a flag select everything at or
// above/below it. Three-letter values mark an undecided frame between the
// decision before and the decision after it (PUS: pause before, speech after).
enum ESpeechFlag {
  INVALID = 0,  // no frame: a posterior detector has read past its last frame
  U,            // undecided
  P,            // pause (silence, non-speech)
  PUP,
  OUP,
  SUP,
  PUO,
  OUO,
  SUO,
  O,            // overlapping speech
  PUS,
  OUS,
  SUS,
  S             // speech
};

// Name lists for enumeration settings over flags (CParEnum). Each generation of
// the library lists the names of its own flags; a setting is stored by name, so
// a file is read correctly by the generation whose list holds the names.
// Current library: index == ESpeechFlag value.
inline constexpr char kSpeechFlagNames[] =
    "INVALID, U, P, PUP, OUP, SUP, PUO, OUO, SUO, O, PUS, OUS, SUS, S";
// January-2001 generation (vadone, ovlfit): the same without INVALID, so each
// index is the ESpeechFlag value minus one.
inline constexpr char kSpeechFlagNames2001[] =
    "U, P, PUP, OUP, SUP, PUO, OUO, SUO, O, PUS, OUS, SUS, S";
// 1996 generation (vadlive, vadlivefit, the channel compensation's update
// setting): seven values, no overlap.
inline constexpr char kSpeechFlagNames1996[] = "U, P, PUP, SUP, PUS, SUS, S";

enum { kNrSpeechFlags = 14, kNrSpeechFlags2001 = 13, kNrSpeechFlags1996 = 7 };

// Name of a current flag ("INVALID" ... "S"), or "?" for a value outside the list.
const char* speechFlagName(ESpeechFlag flag);

// Conversions between the generations' indices and the current flags.
// flagFrom2001(i): index i of the 2001 list (0..12) -> flag; INVALID when out of range.
// flagTo2001(f): flag -> 2001 index, -1 for INVALID or out of range.
ESpeechFlag flagFrom2001(int index);
int flagTo2001(ESpeechFlag flag);
// flagFrom1996(i): index i of the 1996 list (0..6) -> the flag of the same name;
// INVALID when out of range. flagTo1996(f): -1 for a flag the 1996 list lacks.
ESpeechFlag flagFrom1996(int index);
int flagTo1996(ESpeechFlag flag);

// flagFromCurrent(i): index i of the current list -> flag (i itself); INVALID when
// out of range. flagToCurrent(f): the flag's value.
ESpeechFlag flagFromCurrent(int index);
int flagToCurrent(ESpeechFlag flag);

// The value list of an enumeration setting over flags and the two conversions
// between its indices and the flags.
struct SFlagList {
  const char* Names;                  // value list of the setting (CParEnum)
  ESpeechFlag (*FromIndex)(int);      // index in Names -> flag, INVALID outside
  int (*ToIndex)(ESpeechFlag);        // flag -> index in Names, -1 when it lacks the flag
};
// The flag lists of the library generations (generations.cpp).
extern const SFlagList& kFlagsCurrent;
extern const SFlagList& kFlags2001;
extern const SFlagList& kFlags1996;

// The lowest finite float: the score of a state no path reaches.
inline constexpr float kLowestAlpha = -FLT_MAX;

// One state of a duration graph. It emits the class log density that PropDens
// points at (a member of the owning detector, shared by every state of the
// class) and keeps the score of the best path ending in it.
class CObjStochasticState : public CObj {
 public:
  // dens: the class log density this state emits (not owned, must outlive the
  // state). Each non-null predecessor is appended, the first before the second.
  // Alpha and TmpAlpha start at kLowestAlpha. Making, linking, unlinking or
  // deleting a state makes every graph read its wiring afresh at its next step.
  CObjStochasticState(float* dens, CObjStochasticState* pre, ESpeechFlag type);
  CObjStochasticState(float* dens, CObjStochasticState* pre1, CObjStochasticState* pre2,
                      ESpeechFlag type);
  // Predecessors are referred to, never owned: deleting a state deletes no other.
  ~CObjStochasticState() override;
  CObjStochasticState(const CObjStochasticState&) = delete;
  CObjStochasticState& operator=(const CObjStochasticState&) = delete;

  // One frame: TmpAlpha = best predecessor Alpha (first maximum, strictly greater,
  // starting from the first predecessor's Alpha) + *PropDens. Reads only Alpha
  // values, so states may be stepped in any order within a frame. Returns TmpAlpha.
  float calcAlpha();
  // Alpha = TmpAlpha - best.
  void normAlpha(float best) { Alpha = TmpAlpha - best; }
  float getAlpha() const { return Alpha; }
  void setAlpha(float a) { Alpha = a; }
  float getTmpAlpha() const { return TmpAlpha; }
  ESpeechFlag getVocSelType() const { return VocSelType; }

  void addPreState(CObjStochasticState* pre);
  // Unlinks all predecessors (they are not deleted).
  void clearPreState();
  int getNrPreStates() const { return int(PreStateList.size()); }
  CObjStochasticState* getPreState(int i) const { return PreStateList[size_t(i)]; }

  // Alpha of this state minus Alpha of other (another CObjStochasticState),
  // truncated toward zero; states closer than 1 compare equal. A difference
  // beyond the int range saturates, NaN compares equal.
  int compare(const CObj* other) const override;

  float Alpha;
  float TmpAlpha;
  float* PropDens;
  // Non-owning references, in the order added.
  std::vector<CObjStochasticState*> PreStateList;
  ESpeechFlag VocSelType;
};

// Number of frames of a minimum duration: minTime (seconds, as stored in a float)
// divided by framePeriod (seconds) in double, truncated toward zero, at least 1.
// 0.2 s at 0.01 s gives 20; 0.03 s gives 2 (the float is slightly below 0.03).
int durationFrames(float minTime, double framePeriod);

// The four counts and the state count of the two-class graph.
struct SDurationCounts {
  int SpToSi;  // nSi: frames of the speech-to-silence chain
  int SpToSp;  // m = min(nSp, nSi): return-to-speech chain
  int SiToSp;  // nSp: frames of the silence-to-speech chain
  int SiToSi;  // m: return-to-silence chain
  int Total;   // nSp + nSi + 2m + 2
};
SDurationCounts calcDurationCounts(float minTimeSp, float minTimeSi, double framePeriod);

// What a graph builder reports when it fails: FATAL lines of module "vocsel",
// "'<ClassName>' constructor out of memory" (NrNoMemory when the array cannot be
// allocated, NrEmptySlot when a slot stays empty) and "'<ClassName>' constructor
// internal model-structure error" (NrWrongCount when the states placed differ from
// the state count).
struct SGraphFatal {
  const char* ClassName;
  int NrNoMemory;
  int NrWrongCount;
  int NrEmptySlot;
};

// FATAL 264 (module vocsel, the class name of fatal) when a chain of frames
// minimum-duration states is longer than the longest recording.
void checkDurationFrames(int frames, const SGraphFatal& fatal);

// A duration graph: the owned array of states in slot order (the order the step
// computes them), its two main states and its counts. Not copyable: the states
// point into each other and at their owner's densities.
class CDurationGraph {
 public:
  CDurationGraph() {}
  ~CDurationGraph() { destroy(); }
  CDurationGraph(const CDurationGraph&) = delete;
  CDurationGraph& operator=(const CDurationGraph&) = delete;

  // Builds the two-class minimum-duration graph for the given minimum times
  // (seconds) and frame period (seconds); speech states emit *logSp, silence
  // states *logSi (both must outlive the graph). Any earlier graph is destroyed
  // first. Ends the process with the FATAL lines of fatal on failure.
  void buildTwoClass(float minTimeSp, float minTimeSi, double framePeriod, float* logSp,
                     float* logSi, const SGraphFatal& fatal);
  // For other wirings: allocates an array of total empty slots (FATAL NrNoMemory on
  // failure); the caller places states into StateArray and sets SpMain/SiMain, then
  // calls checkBuilt with the number of states it placed.
  void allocate(int total, const SGraphFatal& fatal);
  // FATAL NrWrongCount when placed != TotalStates, FATAL NrEmptySlot when a slot is null.
  void checkBuilt(int placed, const SGraphFatal& fatal) const;

  // Clears every predecessor list, deletes the states and the array.
  void destroy();

  // Every Alpha to kLowestAlpha, then SiMain's to 1.0: every run starts in silence.
  void reset();

  // One frame after the owner has set its densities. Every state computes its
  // TmpAlpha in slot order (all from the previous Alpha values); the best state is
  // the first with the largest TmpAlpha; every Alpha is normalised by that value.
  // Returns the slot of the best state.
  int step();
  // The same, but the running best starts at kLowestAlpha instead of slot 0's
  // value: a state becomes best only when it exceeds that value and every earlier
  // one (slot 0 when none does), and the scores are normalised by the best value
  // found, never below kLowestAlpha. Keeps states no path reaches from turning NaN
  // (the posterior detectors).
  int stepFromLowest();

  // The steps work on a flat copy of the wiring (each slot's predecessors' Alpha
  // and its density as pointers), made at the first step after a build and
  // again after any state anywhere was made, linked, unlinked or deleted. Every
  // Alpha and TmpAlpha is read from and written back to the states, so callers
  // may read or set them between steps. A stepped graph changed another way
  // (PropDens or a PreStateList written directly, states moved between slots)
  // is not seen; no builder does that.

  // Relative weight of the main speech state: e^a / (e^a + e^b) with a, b the
  // Alpha of SpMain and SiMain, in double. NaN when both are -infinity.
  double weightSp() const;

  bool isBuilt() const { return StateArray != nullptr; }
  CObjStochasticState* state(int slot) const { return StateArray[slot]; }
  int slotOf(const CObjStochasticState* s) const;  // -1 when not in the graph

  int CountSpToSi = 0;
  int CountSpToSp = 0;
  int CountSiToSp = 0;
  int CountSiToSi = 0;
  int TotalStates = 0;
  CObjStochasticState** StateArray = nullptr;
  CObjStochasticState* SpMain = nullptr;
  CObjStochasticState* SiMain = nullptr;

 private:
  // Consecutive slots with the same number of predecessors and the same density.
  struct SStepRun {
    int First;          // first slot
    int End;            // the slot after the last
    int NrPre;          // predecessors of every slot of the run
    int PreAt;          // FlatPre index of the first slot's first predecessor
    const float* Dens;  // the density every slot of the run emits
  };
  void compileStep();
  // Both steps on the flat copy (made first when it is missing or stale).
  int stepFlat(bool fromLowest);

  bool FlatReady = false;
  unsigned FlatEpoch = 0;
  std::vector<SStepRun> FlatRuns;
  std::vector<const float*> FlatPre;  // the predecessors' Alpha, row by row
  std::vector<float> FlatTmp;         // TmpAlpha of every slot
};

#endif  // VOCSEL_GRAPH_H
