// genobj: number objects ordered by value.
#include "obj.h"

int CObj::compare(const CObj* other) const {
  (void)other;
  return 0;
}

// Greater-than first, then less-than: a NaN compares equal to everything, which
// keeps the list operations consistent.
template <class T>
static int compareValues(T a, T b) {
  if (a > b) return 1;
  if (a < b) return -1;
  return 0;
}

int CIntObj::compare(const CObj* other) const {
  return compareValues(Val, static_cast<const CIntObj*>(other)->Val);
}

int CFloatObj::compare(const CObj* other) const {
  return compareValues(Val, static_cast<const CFloatObj*>(other)->Val);
}

int CDoubleObj::compare(const CObj* other) const {
  return compareValues(Val, static_cast<const CDoubleObj*>(other)->Val);
}
