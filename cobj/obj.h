// obj.h: the base of every object kept in a list, and the number objects used
// to rank values (minima, maxima, percentiles).
#ifndef OBJ_H
#define OBJ_H

#include <cstdint>

// Base of every listable object. compare() returns <0, 0 or >0 when this object
// orders before, equal to or after other; the base orders everything equal.
class CObj {
 public:
  virtual ~CObj() {}
  virtual int compare(const CObj* other) const;
};

// Number objects: compare() orders by value (greater-than tested first, then
// less-than, everything else equal), so a NaN compares equal to every value.
// other must be of the same class.
class CIntObj : public CObj {
 public:
  explicit CIntObj(int32_t v) : Val(v) {}
  int compare(const CObj* other) const override;
  int32_t Val;
};

class CFloatObj : public CObj {
 public:
  explicit CFloatObj(float v) : Val(v) {}
  int compare(const CObj* other) const override;
  float Val;
};

class CDoubleObj : public CObj {
 public:
  explicit CDoubleObj(double v) : Val(v) {}
  int compare(const CObj* other) const override;
  double Val;
};

// A double that carries an index; orders by the value alone.
class CDoubleAndIndex : public CDoubleObj {
 public:
  CDoubleAndIndex(double v, long index) : CDoubleObj(v), Index(index) {}
  long Index;
};

#endif  // OBJ_H
