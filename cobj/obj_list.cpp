// obj_list: the owning doubly linked list of CObj pointers.
#include "obj_list.h"

#include <new>

#include "dbg_mess.h"

static const char* const kModule = "obj_list";

// One node; running out of memory ends the process with the caller's message number.
static SObjEntry* newEntry(CObj* obj, SObjEntry* next, SObjEntry* prev, int nr) {
  SObjEntry* e = new (std::nothrow) SObjEntry(obj, next, prev);
  if (!e) DbgFatal(kModule, nr, "'CListOfObj' add: out of memory");
  return e;
}

// Steps n entries along Next (n > 0) or Prev (n < 0); null once off the list.
static SObjEntry* stepBy(SObjEntry* p, long n) {
  while (p && n > 0) {
    p = p->Next;
    --n;
  }
  while (p && n < 0) {
    p = p->Prev;
    ++n;
  }
  return p;
}

CListOfObj::CListOfObj() : Head(nullptr), Tail(nullptr), NrEntries(0) {}

CListOfObj::~CListOfObj() { removeAll(); }

// Shared by addHead and every insertion that ends up at the head.
static SObjEntry* linkHead(CListOfObj* l, CObj* obj, int nr) {
  SObjEntry* e = newEntry(obj, l->Head, nullptr, nr);
  if (l->Head)
    l->Head->Prev = e;
  else
    l->Tail = e;
  l->Head = e;
  ++l->NrEntries;
  return e;
}

SObjEntry* CListOfObj::addHead(CObj* obj) { return linkHead(this, obj, 329); }

SObjEntry* CListOfObj::addTail(CObj* obj) {
  if (!Tail) return linkHead(this, obj, 343);
  SObjEntry* e = newEntry(obj, nullptr, Tail, 343);
  Tail->Next = e;
  Tail = e;
  ++NrEntries;
  return e;
}

// pos is copied first: it may be a reference to Head or Tail itself.
SObjEntry* CListOfObj::insertAfterEntry(SObjEntry* const& at, CObj* obj) {
  SObjEntry* const pos = at;
  if (NrEntries == 0 || !pos) return linkHead(this, obj, 329);
  SObjEntry* e = newEntry(obj, pos->Next, pos, 360);
  if (pos->Next)
    pos->Next->Prev = e;
  else
    Tail = e;
  pos->Next = e;
  ++NrEntries;
  return e;
}

SObjEntry* CListOfObj::insertBeforeEntry(SObjEntry* const& at, CObj* obj) {
  SObjEntry* const pos = at;
  if (NrEntries == 0) return linkHead(this, obj, 329);
  if (!pos) return addTail(obj);  // null here is the place past the tail
  SObjEntry* e = newEntry(obj, pos, pos->Prev, 377);
  if (pos->Prev)
    pos->Prev->Next = e;
  else
    Head = e;
  pos->Prev = e;
  ++NrEntries;
  return e;
}

SObjEntry* CListOfObj::insertSorted(CObj* obj) {
  if (NrEntries == 0) return linkHead(this, obj, 329);
  SObjEntry* pos = nullptr;
  searchSorted(pos, obj);
  if (!pos) return linkHead(this, obj, 329);
  return insertAfterEntry(pos, obj);
}

SObjEntry* CListOfObj::insertSortedExcl(CObj* obj) {
  if (NrEntries == 0) return linkHead(this, obj, 329);
  SObjEntry* pos = nullptr;
  if (searchSorted(pos, obj)) return nullptr;
  if (!pos) return linkHead(this, obj, 329);
  return insertAfterEntry(pos, obj);
}

CObj* CListOfObj::clearEntry(SObjEntry* entry) {
  if (!entry) return nullptr;
  if (entry->Prev)
    entry->Prev->Next = entry->Next;
  else
    Head = entry->Next;
  if (entry->Next)
    entry->Next->Prev = entry->Prev;
  else
    Tail = entry->Prev;
  --NrEntries;
  CObj* obj = entry->ObjPtr;
  delete entry;
  return obj;
}

void CListOfObj::removeEntry(SObjEntry* entry) { delete clearEntry(entry); }

void CListOfObj::removeHead() { delete clearHead(); }

void CListOfObj::removeTail() { delete clearTail(); }

CObj* CListOfObj::clearHead() { return Head ? clearEntry(Head) : nullptr; }

CObj* CListOfObj::clearTail() { return Tail ? clearEntry(Tail) : nullptr; }

void CListOfObj::removeAll() {
  while (Head) removeHead();
}

void CListOfObj::clearAll() {
  while (Head) clearHead();
}

// Makes other empty without touching its entries (they now belong elsewhere).
static void forget(CListOfObj* other) {
  other->Head = nullptr;
  other->Tail = nullptr;
  other->NrEntries = 0;
}

// Takes over all of other's entries when this list is empty.
static void takeOver(CListOfObj* self, CListOfObj* other) {
  self->Head = other->Head;
  self->Tail = other->Tail;
  self->NrEntries = other->NrEntries;
  forget(other);
}

SObjEntry* CListOfObj::concatHead(CListOfObj* other) {
  if (!other || other == this || other->NrEntries == 0) return Head;
  if (NrEntries == 0) {
    takeOver(this, other);
    return Head;
  }
  other->Tail->Next = Head;
  Head->Prev = other->Tail;
  Head = other->Head;
  NrEntries += other->NrEntries;
  forget(other);
  return Head;
}

SObjEntry* CListOfObj::concatTail(CListOfObj* other) {
  if (!other || other == this || other->NrEntries == 0) return Head;
  if (NrEntries == 0) {
    takeOver(this, other);
    return Head;
  }
  Tail->Next = other->Head;
  other->Head->Prev = Tail;
  Tail = other->Tail;
  NrEntries += other->NrEntries;
  forget(other);
  return Head;
}

// Walks by the counts only: inside quickSort the last entry of a run still
// carries its old links.
SObjEntry* CListOfObj::mergeSorted(CListOfObj* other) {
  if (!other || other == this || other->NrEntries == 0) return Head;
  if (NrEntries == 0) {
    takeOver(this, other);
    return Head;
  }
  SObjEntry* a = Head;
  SObjEntry* b = other->Head;
  int32_t na = NrEntries;
  int32_t nb = other->NrEntries;
  SObjEntry* first = nullptr;
  SObjEntry* last = nullptr;
  while (na > 0 && nb > 0) {
    SObjEntry* take;
    // Ties take other's entry first.
    if (a->ObjPtr->compare(b->ObjPtr) < 0) {
      take = a;
      a = a->Next;
      --na;
    } else {
      take = b;
      b = b->Next;
      --nb;
    }
    take->Prev = last;
    if (last)
      last->Next = take;
    else
      first = take;
    last = take;
  }
  if (na > 0) {
    last->Next = a;
    a->Prev = last;
  } else {
    last->Next = b;
    b->Prev = last;
    Tail = other->Tail;
  }
  Head = first;
  NrEntries += other->NrEntries;
  forget(other);
  return Head;
}

SObjEntry* CListOfObj::quickSort() {
  if (NrEntries < 2) return Head;
  const long n = NrEntries;
  CListOfObj* runs = new (std::nothrow) CListOfObj[n];
  if (!runs) DbgFatal(kModule, 296, "'CListOfObj' quickSort: out of memory");
  SObjEntry* e = Head;
  for (long i = 0; i < n; ++i) {
    runs[i].Head = e;
    runs[i].Tail = e;
    runs[i].NrEntries = 1;
    e = e->Next;
  }
  for (long w = 1; w < n; w *= 2) {
    for (long i = 0, j = w; j < n; i += 2 * w, j += 2 * w) runs[i].mergeSorted(&runs[j]);
  }
  Head = runs[0].Head;
  Tail = runs[0].Tail;
  Head->Prev = nullptr;
  Tail->Next = nullptr;
  for (long i = 0; i < n; ++i) forget(&runs[i]);
  delete[] runs;
  return Head;
}

// Lands on the last object ordering before or equal to key, stepping along the
// links with about log2(N) + 2 comparisons.
CObj* CListOfObj::searchSorted(SObjEntry*& pos, CObj* key) const {
  if (NrEntries == 0) {
    pos = nullptr;
    return nullptr;
  }
  long n = NrEntries;
  long h = n / 2;
  pos = stepBy(Head, h);
  while (n > 1) {
    n -= h;
    int c = pos->ObjPtr->compare(key);
    if (c <= 0) {
      h = n / 2;
      pos = stepBy(pos, h);
    } else {
      n = h;
      long newH = n / 2;
      pos = stepBy(pos, -(h - newH));
      h = newH;
    }
  }
  int c = pos->ObjPtr->compare(key);
  if (c == 0) return pos->ObjPtr;
  if (pos == Head && c > 0) pos = nullptr;
  return nullptr;
}

CObj* CListOfObj::findEntryNext(SObjEntry*& pos, CObj* obj) const {
  while (pos && pos->ObjPtr->compare(obj) != 0) pos = pos->Next;
  return pos ? pos->ObjPtr : nullptr;
}

CObj* CListOfObj::findEntryPrev(SObjEntry*& pos, CObj* obj) const {
  while (pos && pos->ObjPtr->compare(obj) != 0) pos = pos->Prev;
  return pos ? pos->ObjPtr : nullptr;
}

CObj* CListOfObj::findIndex(SObjEntry*& pos, long i) const {
  pos = stepBy(pos, i);
  return pos ? pos->ObjPtr : nullptr;
}

CObj* CListOfObj::getHeadEntry(SObjEntry*& pos) const {
  pos = Head;
  return pos ? pos->ObjPtr : nullptr;
}

CObj* CListOfObj::getTailEntry(SObjEntry*& pos) const {
  pos = Tail;
  return pos ? pos->ObjPtr : nullptr;
}

CObj* CListOfObj::getNextEntry(SObjEntry*& pos) const {
  pos = pos ? pos->Next : nullptr;
  return pos ? pos->ObjPtr : nullptr;
}

CObj* CListOfObj::getPrevEntry(SObjEntry*& pos) const {
  pos = pos ? pos->Prev : nullptr;
  return pos ? pos->ObjPtr : nullptr;
}

CListIterator CListIterator::operator+=(long n) {
  Ptr = stepBy(Ptr, n);
  return *this;
}

CListIterator CListIterator::operator-=(long n) {
  // Stepping one at a time avoids negating the most negative long.
  if (n > 0) {
    while (Ptr && n > 0) {
      Ptr = Ptr->Prev;
      --n;
    }
  } else {
    while (Ptr && n < 0) {
      Ptr = Ptr->Next;
      ++n;
    }
  }
  return *this;
}

// Null stands for the place after the tail, which a walk along Next reaches.
// Iterators in different lists give 0.
long CListIterator::operator-(const CListIterator& other) const {
  if (Ptr == other.Ptr) return 0;
  long k = 0;
  for (SObjEntry* p = other.Ptr; p;) {
    p = p->Next;
    ++k;
    if (p == Ptr) return k;
  }
  k = 0;
  for (SObjEntry* p = Ptr; p;) {
    p = p->Next;
    ++k;
    if (p == other.Ptr) return -k;
  }
  return 0;
}
