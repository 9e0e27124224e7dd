#include "frame_values.h"

#include "leanfront.h"

sPreFeature* CFrontEndValues::next() { return Fe->getNextPreValues(); }

bool CFrontEndValues::skip() { return Fe->passFrames(1) == 0; }

int CFrontEndValues::restart() {
  Fe->clearOhrwerk();
  return Fe->startOhrwerk(Name.c_str(), Skew) == -1 ? -1 : 0;
}

CKeptFrameValues::CKeptFrameValues(std::unique_ptr<CFrameValueSource> inner, size_t most)
    : Inner(std::move(inner)), Most(most) {
  // Reserved at once: the list grows to a meeting's length, and every regrowth
  // would copy it into fresh pages; pages never written take no memory.
  Kept.reserve(Most);
}

sPreFeature* CKeptFrameValues::next() {
  if (Replay) {
    if (Pos >= Kept.size()) return nullptr;
    const sValues& v = Kept[Pos++];
    Rec.TotalEnergy = v.TotalEnergy;
    Rec.SumLoud = v.SumLoud;
    Rec.ModLoud = v.ModLoud;
    Rec.ZCRate = v.ZCRate;
    return &Rec;
  }
  sPreFeature* rec = Inner->next();
  if (Pos == Kept.size() && Kept.size() < Most) {
    if (rec) {
      Kept.push_back({rec->TotalEnergy, rec->SumLoud, rec->ModLoud, rec->ZCRate});
      ++Pos;
    } else {
      Complete = true;
    }
  }
  return rec;
}

bool CKeptFrameValues::skip() {
  if (Replay) return Pos < Kept.size() ? (++Pos, true) : false;
  // Frames passed are not kept: the list would have a hole.
  forget();
  return Inner->skip();
}

int CKeptFrameValues::restart() {
  if (Complete) {
    Replay = true;
    Pos = 0;
    return 0;
  }
  forget();
  return Inner->restart();
}

void CKeptFrameValues::forget() {
  std::vector<sValues>().swap(Kept);
  Most = 0;
  Pos = 0;
  Replay = Complete = false;
}
