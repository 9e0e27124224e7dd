// fake_ohrwerk.h: a stand-in for the look-ahead preprocessor that the live
// programs' catalogue loops run on: per signal name a list of frame flags,
// read out through the normalised path (frames below the read mode after a
// delivered one make a gap) or the raw path (then five end-fill copies), with every call counted.
#ifndef FAKE_OHRWERK_H
#define FAKE_OHRWERK_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vocsel.h"

namespace livetest {

struct sFakeRecord {
  long Num = -1;
};

class CFakeOhrwerk {
 public:
  std::map<std::string, std::vector<ESpeechFlag>> Signals;  // names that start
  ESpeechFlag ReadMode = P;
  bool Stuck = false;  // getNext answers NULL forever while the reader runs

  std::vector<std::string> Started;  // names started, in order
  int Clears = 0;
  int StartsWhileOpen = 0;  // starts with the previous signal not cleared
  std::vector<std::pair<long, ESpeechFlag>> Updates;  // updateVocSel: frame, flag

  int startOhrwerk(const char* name) {
    if (Open) StartsWhileOpen++;
    auto it = Signals.find(name);
    if (it == Signals.end()) return -1;
    Frames = it->second;
    Pos = 0;
    Reading = true;
    InRun = false;
    Open = true;
    Started.push_back(name);
    return 0;
  }
  void clearOhrwerk() {
    Open = false;
    Reading = false;
    Clears++;
  }
  int testRdIsRun() const { return Reading ? 1 : 0; }
  sFakeRecord* getNext() {
    if (Stuck) return nullptr;
    if (Pos >= Frames.size()) {
      Reading = false;
      return nullptr;
    }
    if (Frames[Pos] < ReadMode) {
      // As the preprocessor: frames below the read mode are skipped; after a
      // delivered frame that skip is a gap (NULL), at the start or after a
      // gap it is silent.
      while (Pos < Frames.size() && Frames[Pos] < ReadMode) Pos++;
      if (InRun) {
        InRun = false;
        return nullptr;
      }
      if (Pos >= Frames.size()) {
        Reading = false;
        return nullptr;
      }
    }
    InRun = true;
    return deliver(Frames[Pos]);
  }
  sFakeRecord* getNextPre() {
    if (Pos >= Frames.size() + 5) return nullptr;
    return deliver(Pos < Frames.size() ? Frames[Pos] : P);
  }
  long getRdNum() const { return Rec.Num; }
  ESpeechFlag getRdFlag() const { return Flag; }
  unsigned long getWrTotal() const { return Frames.size(); }
  void updateVocSel(sFakeRecord* r, ESpeechFlag f) { Updates.emplace_back(r->Num, f); }

 private:
  sFakeRecord* deliver(ESpeechFlag f) {
    Rec.Num = long(Pos++);
    Flag = f;
    return &Rec;
  }
  std::vector<ESpeechFlag> Frames;
  size_t Pos = 0;
  bool Reading = false;
  bool InRun = false;  // a frame was delivered since the start or the last gap
  bool Open = false;
  sFakeRecord Rec;
  ESpeechFlag Flag = P;
};

// Flags of n frames: P, then S for the frames from to to (both included), P after.
inline std::vector<ESpeechFlag> SpeechRun(size_t n, size_t from, size_t to) {
  std::vector<ESpeechFlag> v(n, P);
  for (size_t i = from; i <= to && i < n; i++) v[i] = S;
  return v;
}

}  // namespace livetest

#endif  // FAKE_OHRWERK_H
