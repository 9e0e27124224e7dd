/*
 * Exercises the doubly linked object list. Each test fills a CListOfObj with tagged int objects,
 * runs one operation, then walks the links to check both order and structure. The tag letter tells
 * equal values apart, so the tests can see three orders: quickSort reverses equal objects,
 * insertSorted keeps them in insertion order, and mergeSorted puts ties from the other list first.
 * A shared deletion counter shows which operations delete objects (remove*, removeAll, the
 * destructor) and which only unlink them (clear*).
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "obj_list.h"
#include "seeded_noise.h"

namespace {

// An int that remembers which object it is, to see the order of equal values,
// and counts its deletions.
struct CTagged : public CIntObj {
  // Deleted may be null; then the destructor counts nothing.
  CTagged(int v, char tag, int* deleted = nullptr) : CIntObj(v), Tag(tag), Deleted(deleted) {}
  ~CTagged() override {
    if (Deleted) ++*Deleted;
  }
  char Tag;
  int* Deleted;
};

// Casts without checking, so it holds only for lists filled with CTagged objects, as every list
// here is.
CTagged* tagged(SObjEntry* e) { return static_cast<CTagged*>(e->ObjPtr); }

// Builds a list of values; tags are 'a', 'b', ... in order of addition.
void fill(CListOfObj& l, const std::vector<int>& vals, int* deleted = nullptr) {
  // The i-th added value gets tag 'a' + i, so {1, 5, 5, 9} walks as 1a 5b 5c 9d.
  char tag = 'a';
  for (int v : vals) l.addTail(new CTagged(v, tag++, deleted));
}

// "value+tag" from head to tail, after checking every invariant of the links.
std::string walk(const CListOfObj& l) {
  std::string s;
  int n = 0;
  const SObjEntry* prev = nullptr;
  // Each entry's Prev must be the entry visited just before it, and null for the head.
  for (const SObjEntry* e = l.Head; e; e = e->Next) {
    EXPECT_EQ(e->Prev, prev);
    prev = e;
    ++n;
    const CTagged* t = static_cast<const CTagged*>(e->ObjPtr);
    if (!s.empty()) s += " ";
    // Value then tag: value 5 with tag 'b' gives "5b".
    s += std::to_string(t->Val) + t->Tag;
  }
  // After the loop prev is the last entry, so Tail must match it; the count must match NrEntries,
  // and only an empty list has a null Head.
  EXPECT_EQ(l.Tail, prev);
  EXPECT_EQ(n, l.NrEntries);
  EXPECT_EQ(l.NrEntries == 0, l.Head == nullptr);
  // Walking back from the tail, as the percentile readers do, sees the same entries.
  int back = 0;
  for (const SObjEntry* e = l.Tail; e; e = e->Prev) ++back;
  EXPECT_EQ(back, n);
  return s;
}

TEST(ListOfObj, QuickSortOrdersAndReversesEqualObjects) {
  const struct {
    std::vector<int> in;
    const char* out;
  } cases[] = {
      {{}, ""},
      {{7}, "7a"},
      {{3, 1, 2}, "1b 2c 3a"},
      {{5, 5, 5}, "5c 5b 5a"},  // equal objects end reversed
      {{1, 2, 1}, "1c 1a 2b"},
      {{4, 4, 1, 4, 1}, "1e 1c 4d 4b 4a"},
      {{9, 8, 7, 6, 5, 4, 3}, "3g 4f 5e 6d 7c 8b 9a"},
  };
  // In {4, 4, 1, 4, 1} the ones come out e then c and the fours d, b, a, so each equal run is
  // reversed from its order of addition.
  for (const auto& c : cases) {
    CListOfObj l;
    fill(l, c.in);
    // quickSort returns the new head, which must also be stored in Head.
    SObjEntry* head = l.quickSort();
    EXPECT_EQ(head, l.Head);
    EXPECT_EQ(walk(l), c.out);
  }
}

// A naive stable sort, then equal runs reversed, against the merge sort over
// sizes that exercise every run pattern.
TEST(ListOfObj, QuickSortMatchesNaiveOracle) {
  // A fixed seed gives the same lists on every run.
  vadtest::SeededNoise rng(12345, vadtest::kLcgAnsiC);
  for (int n = 0; n < 70; ++n) {
    std::vector<int> vals;
    // Values from 0 to 5 only, so most lists hold long runs of equal values.
    for (int i = 0; i < n; ++i) vals.push_back(static_cast<int>(rng.bits(16) % 6));
    std::vector<std::pair<int, int>> oracle;
    // Pairing each value with minus its index makes std::sort put later additions first among
    // equals, which is the order quickSort gives.
    for (int i = 0; i < n; ++i) oracle.push_back({vals[i], -i});  // later first on ties
    std::sort(oracle.begin(), oracle.end());
    CListOfObj l;
    // Here the tag is the index itself, stored as a char; n stays below 70, so it fits.
    for (int i = 0; i < n; ++i) l.addTail(new CTagged(vals[i], static_cast<char>(i)));
    l.quickSort();
    std::string got, want;
    for (SObjEntry* e = l.Head; e; e = e->Next) got += std::to_string(tagged(e)->Tag) + ",";
    // -p.second turns the oracle pair back into the index.
    for (auto& p : oracle) want += std::to_string(-p.second) + ",";
    EXPECT_EQ(got, want) << "n=" << n;
    EXPECT_EQ(l.NrEntries, n);
    // Only a non-empty list has Head and Tail ends to check.
    if (n) {
      EXPECT_EQ(l.Head->Prev, nullptr);
      EXPECT_EQ(l.Tail->Next, nullptr);
    }
  }
}

TEST(ListOfObj, InsertSortedGoesAfterLastEqual) {
  const struct {
    int v;
    const char* out;
  } cases[] = {
      {5, "1a 5b 5c 5x 9d"},
      {0, "0x 1a 5b 5c 9d"},
      {10, "1a 5b 5c 9d 10x"},
      {1, "1a 1x 5b 5c 9d"},
      {9, "1a 5b 5c 9d 9x"},
      {6, "1a 5b 5c 6x 9d"},
  };
  // Each case starts from 1a 5b 5c 9d; a value equal to existing ones lands after the last of
  // them, so 5x follows 5c.
  for (const auto& c : cases) {
    CListOfObj l;
    fill(l, {1, 5, 5, 9});
    // insertSorted returns the entry it made for the new object.
    SObjEntry* e = l.insertSorted(new CTagged(c.v, 'x'));
    EXPECT_EQ(tagged(e)->Tag, 'x');
    EXPECT_EQ(walk(l), c.out);
  }
  CListOfObj empty;
  // On an empty list the object becomes the only entry.
  empty.insertSorted(new CTagged(3, 'x'));
  EXPECT_EQ(walk(empty), "3x");
}

TEST(ListOfObj, InsertSortedExclRefusesEqual) {
  CListOfObj l;
  fill(l, {1, 5, 9});
  // dup is on the stack, so the test relies on insertSortedExcl refusing it; if it were an entry,
  // the list would delete it along with the others.
  CTagged dup(5, 'x');
  EXPECT_EQ(l.insertSortedExcl(&dup), nullptr);
  EXPECT_EQ(walk(l), "1a 5b 9c");
  // Values not yet present are inserted, and the new entry is returned.
  EXPECT_NE(l.insertSortedExcl(new CTagged(0, 'y')), nullptr);
  EXPECT_NE(l.insertSortedExcl(new CTagged(7, 'z')), nullptr);
  EXPECT_EQ(walk(l), "0y 1a 5b 7z 9c");
}

// Insertion through searchSorted keeps any list sorted with equal objects in
// insertion order.
TEST(ListOfObj, InsertSortedBuildsStableOrder) {
  CListOfObj l;
  const int vals[] = {4, 2, 4, 8, 2, 0, 4, 8};
  char tag = 'a';
  // Each insert goes after the last equal value, so the three fours keep their order of addition:
  // a, c, g.
  for (int v : vals) l.insertSorted(new CTagged(v, tag++));
  EXPECT_EQ(walk(l), "0f 2b 2e 4a 4c 4g 8d 8h");
}

TEST(ListOfObj, SearchSortedLandingPositions) {
  const struct {
    std::vector<int> list;
    int key;
    bool found;
    const char* at;  // tag at pos, "" for null
  } cases[] = {
      {{1, 3, 5, 7, 9}, 6, false, "c"}, {{1, 3, 5, 7, 9}, 0, false, ""}, {{1, 3, 5, 7, 9}, 9, true, "e"},
      {{1, 3, 5, 7, 9}, 1, true, "a"},  {{1, 3, 5, 7, 9}, 10, false, "e"}, {{1, 3, 5, 7, 9}, 2, false, "a"},
      {{}, 4, false, ""},               {{4}, 4, true, "a"},              {{4}, 3, false, ""},
      {{4}, 5, false, "a"},             {{2, 2, 2, 2}, 2, true, "d"},     {{1, 2, 2, 3}, 2, true, "c"},
  };
  // pos lands on the last entry not above the key. Key 6 in 1 3 5 7 9 lands on c (5), and key 0
  // gives null. Among duplicates pos lands on the last equal, so key 2 in 2 2 2 2 gives d.
  for (const auto& c : cases) {
    CListOfObj l;
    fill(l, c.list);
    // searchSorted must overwrite this bogus pointer in every case.
    SObjEntry* pos = reinterpret_cast<SObjEntry*>(&l);  // garbage that must be replaced
    CIntObj key(c.key);
    // The returned object is non-null only on an exact match, and then it is the object at pos.
    CObj* r = l.searchSorted(pos, &key);
    EXPECT_EQ(r != nullptr, c.found) << c.key;
    if (c.at[0] == '\0') {
      EXPECT_EQ(pos, nullptr) << c.key;
    } else {
      ASSERT_NE(pos, nullptr) << c.key;
      EXPECT_EQ(tagged(pos)->Tag, c.at[0]) << c.key;
      if (c.found) {
        EXPECT_EQ(r, pos->ObjPtr);
      }
    }
  }
}

// The binary search against a linear scan for every key around every sorted list
// up to 20 entries.
TEST(ListOfObj, SearchSortedMatchesLinearScan) {
  for (int n = 0; n <= 20; ++n) {
    CListOfObj l;
    std::vector<int> vals;
    // Values come in pairs, 1 1 3 3 5 5 ..., so the keys meet duplicates, gaps and both ends.
    for (int i = 0; i < n; ++i) vals.push_back(2 * (i / 2) + 1);  // pairs of odd values
    fill(l, vals);
    // Keys run from below the head (-1) to past the tail (2n+2).
    for (int key = -1; key <= 2 * n + 2; ++key) {
      SObjEntry* want = nullptr;
      for (SObjEntry* e = l.Head; e; e = e->Next) {
        // The linear answer is the last entry whose value is not above the key, or null if there
        // is none.
        if (tagged(e)->Val <= key) want = e;
      }
      SObjEntry* pos = nullptr;
      CIntObj k(key);
      CObj* r = l.searchSorted(pos, &k);
      EXPECT_EQ(pos, want) << "n=" << n << " key=" << key;
      EXPECT_EQ(r != nullptr, want && tagged(want)->Val == key);
    }
  }
}

TEST(ListOfObj, MergeSortedTakesTiesFromOther) {
  CListOfObj self, other;
  fill(self, {1, 2, 3});
  other.addTail(new CTagged(2, 'x'));
  other.addTail(new CTagged(4, 'y'));
  // mergeSorted returns the merged head; on a tie, the entry from other goes first, so 2x comes
  // before 2b.
  EXPECT_EQ(self.mergeSorted(&other), self.Head);
  EXPECT_EQ(walk(self), "1a 2x 2b 3c 4y");
  // other is left empty, because its entries moved into self.
  EXPECT_EQ(walk(other), "");

  // This list runs out first: Tail becomes other's tail.
  CListOfObj a, b;
  fill(a, {5, 6});
  b.addTail(new CTagged(1, 'x'));
  b.addTail(new CTagged(9, 'y'));
  a.mergeSorted(&b);
  EXPECT_EQ(walk(a), "1x 5a 6b 9y");

  CListOfObj empty, full;
  fill(full, {3, 1});
  empty.mergeSorted(&full);
  EXPECT_EQ(walk(empty), "3a 1b");  // taken over as it is, unsorted
  EXPECT_EQ(full.NrEntries, 0);
  // Merging an already emptied list changes nothing.
  empty.mergeSorted(&full);
  EXPECT_EQ(walk(empty), "3a 1b");
}

TEST(ListOfObj, ConcatMovesAllEntries) {
  CListOfObj a, b, c;
  fill(a, {1, 2});
  b.addTail(new CTagged(8, 'x'));
  b.addTail(new CTagged(9, 'y'));
  // concatTail appends b's entries and leaves b empty.
  a.concatTail(&b);
  EXPECT_EQ(walk(a), "1a 2b 8x 9y");
  EXPECT_EQ(walk(b), "");
  c.addTail(new CTagged(0, 'z'));
  // concatHead puts c's entries in front and returns the new head.
  EXPECT_EQ(a.concatHead(&c), a.Head);
  EXPECT_EQ(walk(a), "0z 1a 2b 8x 9y");
  CListOfObj d;
  // Into an empty list, concatHead takes over the whole list, both Head and Tail.
  d.concatHead(&a);
  EXPECT_EQ(walk(d), "0z 1a 2b 8x 9y");
  EXPECT_EQ(walk(a), "");
}

TEST(ListOfObj, RemoveDeletesClearHandsBack) {
  int deleted = 0;
  {
    CListOfObj l;
    // Removing from and clearing an empty list does nothing, and the clear calls return null.
    l.removeHead();
    l.removeTail();
    EXPECT_EQ(l.clearTail(), nullptr);
    EXPECT_EQ(l.clearHead(), nullptr);
    fill(l, {1, 2, 3, 4, 5}, &deleted);
    // removeHead and removeTail delete their objects, which the shared counter records.
    l.removeHead();
    l.removeTail();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(walk(l), "2b 3c 4d");
    l.removeEntry(l.Head->Next);
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(walk(l), "2b 4d");
    // clearEntry unlinks the entry without deleting its object and hands the object back, so the
    // test must delete it.
    CObj* kept = l.clearEntry(l.Tail);
    EXPECT_EQ(static_cast<CTagged*>(kept)->Tag, 'd');
    EXPECT_EQ(walk(l), "2b");
    delete kept;
    EXPECT_EQ(deleted, 4);
    l.addTail(nullptr);  // a null object is skipped on removal
    // removeAll deletes the one remaining tagged object; the null entry adds nothing to the count.
    l.removeAll();
    EXPECT_EQ(deleted, 5);
    EXPECT_EQ(walk(l), "");

    // x and y live on the stack, so clearAll must unlink them without deleting; otherwise they
    // would be deleted twice.
    CTagged x(1, 'x', &deleted), y(2, 'y', &deleted);
    l.addTail(&x);
    l.addTail(&y);
    l.clearAll();
    EXPECT_EQ(walk(l), "");
    EXPECT_EQ(deleted, 5);
    // These two stay in the list for its destructor to delete.
    fill(l, {7, 8}, &deleted);
  }
  // The destructor deleted the last two; x and y died on leaving the scope.
  EXPECT_EQ(deleted, 9);
}

TEST(ListOfObj, PositionalInsertion) {
  CListOfObj l;
  SObjEntry* none = nullptr;
  l.insertAfterEntry(none, new CTagged(1, 'a'));  // empty list: as addHead
  // Inserting after the tail makes the new entry the tail.
  SObjEntry* t = l.insertAfterEntry(l.Tail, new CTagged(3, 'c'));
  EXPECT_EQ(l.Tail, t);
  l.insertBeforeEntry(t, new CTagged(2, 'b'));
  // Inserting before the head makes the new entry the head.
  SObjEntry* h = l.insertBeforeEntry(l.Head, new CTagged(0, 'z'));
  EXPECT_EQ(l.Head, h);
  l.addHead(new CTagged(-1, 'y'));
  EXPECT_EQ(walk(l), "-1y 0z 1a 2b 3c");
}

TEST(ListOfObj, FindAndStep) {
  CListOfObj l;
  fill(l, {1, 2, 3, 2});
  SObjEntry* pos = l.Head;
  CIntObj two(2), seven(7);
  // findEntryNext moves pos to the first match at or after pos and returns its object; when
  // nothing matches it returns null and sets pos to null.
  EXPECT_NE(l.findEntryNext(pos, &two), nullptr);
  EXPECT_EQ(tagged(pos)->Tag, 'b');
  EXPECT_NE(l.findEntryNext(pos, &two), nullptr);  // starts at pos itself
  EXPECT_EQ(tagged(pos)->Tag, 'b');
  pos = pos->Next;
  EXPECT_NE(l.findEntryNext(pos, &two), nullptr);
  EXPECT_EQ(tagged(pos)->Tag, 'd');
  EXPECT_EQ(l.findEntryNext(pos, &seven), nullptr);
  EXPECT_EQ(pos, nullptr);
  // With pos null, nothing is found.
  EXPECT_EQ(l.findEntryNext(pos, &two), nullptr);
  pos = l.Tail->Prev;
  // findEntryPrev searches backward from pos, here from c back to b.
  EXPECT_NE(l.findEntryPrev(pos, &two), nullptr);
  EXPECT_EQ(tagged(pos)->Tag, 'b');

  pos = l.Head;
  EXPECT_EQ(tagged(pos)->Tag, 'a');
  // findIndex moves pos by the offset and returns that object: from a, +3 reaches d, then -2
  // reaches b, and 0 stays on b.
  EXPECT_EQ(static_cast<CTagged*>(l.findIndex(pos, 3))->Tag, 'd');
  EXPECT_EQ(static_cast<CTagged*>(l.findIndex(pos, -2))->Tag, 'b');
  EXPECT_EQ(static_cast<CTagged*>(l.findIndex(pos, 0))->Tag, 'b');
  EXPECT_EQ(l.findIndex(pos, 3), nullptr);  // past the tail
  EXPECT_EQ(pos, nullptr);
  // From a null pos, even a backward step finds nothing.
  EXPECT_EQ(l.findIndex(pos, -1), nullptr);

  // getTailEntry and getHeadEntry set pos to an end and return its object; getNextEntry steps on
  // from pos and gives null past the tail.
  EXPECT_EQ(static_cast<CTagged*>(l.getTailEntry(pos))->Tag, 'd');
  EXPECT_EQ(l.getNextEntry(pos), nullptr);
  EXPECT_EQ(static_cast<CTagged*>(l.getHeadEntry(pos))->Tag, 'a');
  EXPECT_EQ(static_cast<CTagged*>(l.getNextEntry(pos))->Tag, 'b');
  CListOfObj empty;
  EXPECT_EQ(empty.getHeadEntry(pos), nullptr);
  EXPECT_EQ(pos, nullptr);
}

TEST(ListOfObj, IteratorMovesAndDistances) {
  CListOfObj l;
  fill(l, {1, 2, 3});
  CListIterator head(l.Head), third(l.Tail), end;
  // Subtraction gives the signed number of steps between entries; a default iterator counts as one
  // past the tail, so end - head is 3.
  EXPECT_EQ(third - head, 2);
  EXPECT_EQ(head - third, -2);
  EXPECT_EQ(end - head, 3);
  EXPECT_EQ(head - end, -3);
  EXPECT_EQ(head - head, 0);

  CListIterator it(l.Head);
  // += moves the iterator itself and returns it, so copy sees the same entry.
  CListIterator copy = (it += 2);
  EXPECT_EQ(it.Ptr, l.Tail);
  EXPECT_EQ(copy.Ptr, l.Tail);
  it -= 1;
  EXPECT_EQ(static_cast<CTagged*>(*it)->Tag, 'b');
  it += -1;
  EXPECT_EQ(it.Ptr, l.Head);
  // it[2] reads the object two entries ahead of it.
  EXPECT_EQ(static_cast<CTagged*>(it[2])->Tag, 'c');
  // Stepping past the tail gives a null pointer; so does stepping back before the head.
  it += 5;
  EXPECT_EQ(it.Ptr, nullptr);
  CListIterator back(l.Head);
  back -= 1;
  EXPECT_EQ(back.Ptr, nullptr);
}

}  // namespace
