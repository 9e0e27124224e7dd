// vecitem: the delta features of vadscan-e.
#include "vecitem.h"

#include "featcalc.h"
#include "older.h"

sPreFeature* CalcDelta(const CListOfObj& items) {
  float D[kOlderRecordLen] = {};
  sPreFeature* middle = nullptr;
  // k runs -2 .. 2 from the head, so the weights are -1, -0.5, 0, 0.5, 1; with only three items
  // just -1, -0.5 and 0 apply, and the delta then rests on earlier frames alone.
  int k = -2;
  for (SObjEntry* e = items.getHead(); e && k <= 2; e = e->Next, ++k) {
    const CVecItem* item = static_cast<const CVecItem*>(e->ObjPtr);
    const float* v = CConstPreRecordView(*item->Feat).values();
    const float w = float(k) * 0.5f;
    for (int i = 0; i < kOlderRecordLen; ++i) D[i] += w * v[i];
    if (k == 0) middle = item->Feat;
  }
  // A list of fewer than three items never reaches k = 0.
  if (!middle) return nullptr;
  float* const b = CPreRecordView(*middle).bands();
  const float* const db = D + kFeatSpec;
  // Ascending m: pair m is written to band m only after both its bands (2m, 2m+1 >= m) were read.
  for (int m = 0; m < 10; ++m) b[m] = b[2 * m] + b[2 * m + 1];
  // Band 10 + m is only written here, after the first loop has already read bands 10 .. 19 for its
  // pairs.
  for (int m = 0; m < 10; ++m) b[10 + m] = db[2 * m] + db[2 * m + 1];
  return middle;
}

// A negative count gives no lists at all.
CDeltaLists::CDeltaLists(int nrSignals)
    : Lists(size_t(nrSignals > 0 ? nrSignals : 0), nullptr),
      Out(Lists.size(), sPreFeature()),
      Last(Lists.size(), nullptr) {
  for (CListOfObj*& l : Lists) l = new CListOfObj;
}

CDeltaLists::~CDeltaLists() {
  for (CListOfObj* l : Lists) delete l;
}

sPreFeature* CDeltaLists::step(int signal, const sPreFeature* record) {
  CListOfObj& list = *Lists[size_t(signal)];
  list.addTail(new CVecItem(record));
  SObjEntry* third = list.getHead() ? CListOfObj::getNext(CListOfObj::getNext(list.getHead())) : nullptr;
  sPreFeature* result = nullptr;
  if (third) {
    sPreFeature* feat = static_cast<CVecItem*>(third->ObjPtr)->Feat;
    const sPreFeature kept = *feat;
    sPreFeature* merged = CalcDelta(list);
    if (merged) {
      Out[size_t(signal)] = *merged;
      result = &Out[size_t(signal)];
    }
    *feat = kept;
  }
  // Trimmed only after the delta, so five items take part once the list is full and four remain
  // for the next append.
  if (list.getNrEntries() >= 5) list.removeHead();
  Last[size_t(signal)] = result;
  return result;
}
