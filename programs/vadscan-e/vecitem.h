// vecitem.h: the delta features of vadscan-e. A CVecItem keeps a copy of one
// frame's record in a list; CalcDelta turns five such frames into the record of
// the middle one with its band pairs merged and their deltas added.
//
// Record values (kOlderRecordLen = 25): 0 energy, 1 zero-crossing rate, 2
// loudness sum, 3 modulation loudness, 4 .. 23 the 20 band loudnesses, 24 the
// further value.
#ifndef VADSCAN_VECITEM_H
#define VADSCAN_VECITEM_H

#include <cstddef>
#include <vector>

#include "feature.h"
#include "obj.h"
#include "obj_list.h"

// One frame's record in a CListOfObj; all items compare equal (the base compare).
class CVecItem : public CObj {
 public:
  // Copies *record (not kept); the item owns the copy.
  explicit CVecItem(const sPreFeature* record) : Feat(new sPreFeature(*record)) {}
  ~CVecItem() override { delete Feat; }
  CVecItem(const CVecItem&) = delete;
  CVecItem& operator=(const CVecItem&) = delete;

  sPreFeature* Feat;  // the item's own copy
};

// items: CVecItem in time order, the oldest at the head. With weights k x 0.5 for
// the items k = -2 .. 2 from the head (at most five; fewer at the end of the
// list), in single precision: the record of the third item (k = 0) is rewritten
// in place, values 4 + m (m = 0 .. 9) to the band pair 4+2m, 5+2m summed and
// values 14 + m to the weighted sum of that pair over the items (its delta, not
// normalised); values 0 .. 3 and 24 stay. Returns that record (owned by its
// item), or null when the list holds fewer than three items. Only reads the list.
sPreFeature* CalcDelta(const CListOfObj& items);

// The five-frame lists of vadscan-e, one per signal. Every frame, step appends a
// copy of the signal's record and returns the delta record of the frame two
// behind (frames f-4 .. f once five are present; the middle of the first three or
// four frames before), or null for the first two frames.
//
// Deliberate: CalcDelta rewrites the middle item in place, which would make its
// merged values the neighbours of the next frames' deltas; step keeps every item
// as read and hands out the rewritten record from its own copy instead.
class CDeltaLists {
 public:
  explicit CDeltaLists(int nrSignals);
  ~CDeltaLists();
  CDeltaLists(const CDeltaLists&) = delete;
  CDeltaLists& operator=(const CDeltaLists&) = delete;

  // signal 0 .. nrSignals-1; record: the frame's record (copied). The result is
  // owned here and valid until the next step of the same signal.
  sPreFeature* step(int signal, const sPreFeature* record);
  // The result of the last step of signal (null before three frames).
  sPreFeature* last(int signal) const { return Last[size_t(signal)]; }
  int size(int signal) const { return Lists[size_t(signal)]->getNrEntries(); }

 private:
  std::vector<CListOfObj*> Lists;
  std::vector<sPreFeature> Out;
  std::vector<sPreFeature*> Last;
};

#endif  // VADSCAN_VECITEM_H
