// obj_list.h: the owning doubly linked list of CObj pointers.
//
// The list owns its objects: remove* operations and the destructor delete them,
// clear* operations only unlink and hand them back. Head, Tail, Next, Prev and
// ObjPtr are public on purpose: programs walk the links directly.
// A "position" is an SObjEntry* held by the caller; null means no entry.
#ifndef OBJ_LIST_H
#define OBJ_LIST_H

#include <cstdint>

#include "obj.h"

struct SObjEntry {
  SObjEntry(CObj* obj, SObjEntry* next, SObjEntry* prev) : ObjPtr(obj), Next(next), Prev(prev) {}
  CObj* ObjPtr;
  SObjEntry* Next;
  SObjEntry* Prev;
};

class CListOfObj {
 public:
  CListOfObj();
  // Deletes every entry and its object, head first.
  ~CListOfObj();
  CListOfObj(const CListOfObj&) = delete;
  CListOfObj& operator=(const CListOfObj&) = delete;

  // Adding: each returns the new entry; out of memory is FATAL (exit 1).
  SObjEntry* addHead(CObj* obj);
  SObjEntry* addTail(CObj* obj);
  // On an empty list both act as addHead and ignore pos. A null pos stands for
  // the place before the head (insertAfterEntry: new head) or past the tail
  // (insertBeforeEntry: new tail). pos may be a reference to Head or Tail.
  SObjEntry* insertAfterEntry(SObjEntry* const& pos, CObj* obj);
  SObjEntry* insertBeforeEntry(SObjEntry* const& pos, CObj* obj);
  // Keeps an ascending list ascending; an equal object goes after the last equal one.
  SObjEntry* insertSorted(CObj* obj);
  // As insertSorted, but returns null (caller keeps obj) when an equal object exists.
  SObjEntry* insertSortedExcl(CObj* obj);

  // Removing: remove* delete the object, clear* return it. Head/tail forms do
  // nothing (or return null) on an empty list.
  void removeEntry(SObjEntry* entry);
  CObj* clearEntry(SObjEntry* entry);
  void removeHead();
  void removeTail();
  CObj* clearHead();
  CObj* clearTail();
  void removeAll();
  void clearAll();

  // Joining and sorting relink entries; other is left empty. Return the new Head.
  SObjEntry* concatHead(CListOfObj* other);
  SObjEntry* concatTail(CListOfObj* other);
  // Merges ascending other into this ascending list; ties take other's entry first.
  SObjEntry* mergeSorted(CListOfObj* other);
  // Bottom-up merge sort, ascending. Equal objects end in reverse order (deliberate:
  // every merge takes the later run first on ties).
  SObjEntry* quickSort();

  // Binary search of an ascending list: the (last) equal object with pos at it, or
  // null with pos at the last object ordering before key (null if none).
  CObj* searchSorted(SObjEntry*& pos, CObj* key) const;
  // From pos itself along Next (Prev): first entry whose compare(obj) is 0, or null
  // with pos null.
  CObj* findEntryNext(SObjEntry*& pos, CObj* obj) const;
  CObj* findEntryPrev(SObjEntry*& pos, CObj* obj) const;
  // Moves pos by i entries (negative: backward); null with pos null off the list.
  CObj* findIndex(SObjEntry*& pos, long i) const;
  CObj* getHeadEntry(SObjEntry*& pos) const;
  CObj* getTailEntry(SObjEntry*& pos) const;
  // pos must not be null on entry.
  CObj* getNextEntry(SObjEntry*& pos) const;
  CObj* getPrevEntry(SObjEntry*& pos) const;

  // Small accessors.
  SObjEntry* getHead() const { return Head; }
  SObjEntry* getTail() const { return Tail; }
  static SObjEntry* getNext(SObjEntry* e) { return e ? e->Next : nullptr; }
  static SObjEntry* getPrev(SObjEntry* e) { return e ? e->Prev : nullptr; }
  static CObj* getEntry(SObjEntry* e) { return e ? e->ObjPtr : nullptr; }
  static void setEntry(SObjEntry* e, CObj* obj) { if (e) e->ObjPtr = obj; }
  int32_t getNrEntries() const { return NrEntries; }
  bool isEmpty() const { return NrEntries == 0; }
  CObj* head() const { return Head ? Head->ObjPtr : nullptr; }
  CObj* tail() const { return Tail ? Tail->ObjPtr : nullptr; }
  CObj* findNext(SObjEntry*& pos, CObj* obj) const { return findEntryNext(pos, obj); }
  CObj* findPrev(SObjEntry*& pos, CObj* obj) const { return findEntryPrev(pos, obj); }
  CObj* search(SObjEntry*& pos, CObj* key) const { return searchSorted(pos, key); }
  SObjEntry* insertPrev(SObjEntry* const& pos, CObj* obj) { return insertBeforeEntry(pos, obj); }
  SObjEntry* insertNext(SObjEntry* const& pos, CObj* obj) { return insertAfterEntry(pos, obj); }
  void clear() { clearAll(); }
  void remove() { removeAll(); }
  CListOfObj& operator+=(CObj* obj) { addTail(obj); return *this; }
  CListOfObj& operator+=(CListOfObj& other) { concatTail(&other); return *this; }
  CListOfObj& operator-=(SObjEntry* entry) { removeEntry(entry); return *this; }

  SObjEntry* Head;
  SObjEntry* Tail;
  int32_t NrEntries;
};

// A position wrapped as a value.
class CListIterator {
 public:
  explicit CListIterator(SObjEntry* p = nullptr) : Ptr(p) {}
  // Moves n entries (backward for negative n), stopping at null off the list.
  CListIterator operator+=(long n);
  CListIterator operator-=(long n);
  // Signed distance in entries from other to this (null counts as past the tail).
  long operator-(const CListIterator& other) const;
  CListIterator& operator++() { if (Ptr) Ptr = Ptr->Next; return *this; }
  CListIterator& operator--() { if (Ptr) Ptr = Ptr->Prev; return *this; }
  CObj* operator*() const { return Ptr ? Ptr->ObjPtr : nullptr; }
  CObj* operator[](long i) const { CListIterator it(*this); it += i; return *it; }
  bool operator==(const CListIterator& o) const { return Ptr == o.Ptr; }
  bool operator!=(const CListIterator& o) const { return Ptr != o.Ptr; }

  SObjEntry* Ptr;
};

#endif  // OBJ_LIST_H
