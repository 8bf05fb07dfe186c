/*
 * Exercises the pointer vectors with small element types built to make their rules visible: equal
 * elements that can still be told apart, comparisons that depend on the operand side, and
 * comparisons that log themselves. Most tests take elements from a pool that outlives the vector's
 * use of them, insert through the public calls, then check positions, capacity or the comparison
 * log. Expected positions follow from the binary search that gives a hint and the linear walk that
 * finishes the insertion. The last tests cover the unsorted vector and the raw storage below both.
 */
#include "rw/tpsrtvec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A resource-like element whose comparisons are asymmetric: only the left
// operand's subtype decides whether subtypes take part.
struct Resource {
  std::string key;
  int subtype;
  // Takes no part in the comparisons, so it shows which of several equal elements a lookup
  // returned.
  int id;
  bool operator==(const Resource& o) const {
    // {"CH2", 0} == {"CH2", 254} is true by key alone, but with the operands swapped the subtypes
    // 254 and 0 are compared and it is false.
    if (subtype != 0) return key == o.key && subtype == o.subtype;
    return key == o.key;
  }
  bool operator<(const Resource& o) const {
    int c = std::strcmp(key.c_str(), o.key.c_str());
    if (subtype != 0) return c < 0 || (c == 0 && subtype < o.subtype);
    return c < 0;
  }
};

// An element that records which operand's operator was called.
struct Recorder {
  int value;
  char name;
  // Both operators write through this pointer unchecked, so a test must point it at a live vector
  // before the first comparison.
  static std::vector<std::string>* log;
  bool operator==(const Recorder& o) const {
    log->push_back(std::string(1, name) + "==" + o.name);
    return value == o.value;
  }
  bool operator<(const Recorder& o) const {
    log->push_back(std::string(1, name) + "<" + o.name);
    return value < o.value;
  }
};
std::vector<std::string>* Recorder::log = nullptr;

struct Value {
  int v;
  // Ignored by both operators; tests store the insertion number here to check the order within a
  // run of equals.
  int tag;
  bool operator==(const Value& o) const { return v == o.v; }
  bool operator<(const Value& o) const { return v < o.v; }
};

// Owns the elements it hands out, so tests need not delete them.
template <class T>
struct Pool {
  // Each element has its own allocation, so the pointers handed out stay valid when this vector
  // grows.
  std::vector<std::unique_ptr<T>> items;
  T* make(T value) {
    items.push_back(std::make_unique<T>(value));
    return items.back().get();
  }
};

std::vector<int> ids(const RWTPtrSortedVector<Resource>& list) {
  std::vector<int> out;
  for (size_t i = 0; i < list.entries(); ++i) out.push_back(list(i)->id);
  return out;
}

TEST(RWTPtrSortedVector, CapacityStartsAt64GrowsBy64AndShrinksBackOnClear) {
  // Growth happens on the insertion that finds the vector full: the 64th still fits, the 65th
  // raises the capacity to 128.
  struct Case {
    size_t inserted;
    size_t capacity;
  } cases[] = {{0, 64}, {1, 64}, {64, 64}, {65, 128}, {128, 128}, {129, 192}, {200, 256}};
  for (const Case& c : cases) {
    Pool<Value> pool;
    RWTPtrSortedVector<Value> list;
    // The remainder gives only seven distinct values, so larger cases insert both new and equal
    // elements.
    for (size_t i = 0; i < c.inserted; ++i) list.insert(pool.make({static_cast<int>(i % 7), 0}));
    EXPECT_EQ(list.capacity(), c.capacity) << c.inserted << " inserted";
    EXPECT_EQ(list.entries(), c.inserted);
    list.clear();
    EXPECT_EQ(list.capacity(), 64u) << "after clear of " << c.inserted;
    EXPECT_TRUE(list.isEmpty());
  }
}

TEST(RWTPtrSortedVector, ClearAndDestroyDeletesAndShrinks) {
  // Static because a local class cannot use an automatic variable of its function; it is therefore
  // reset before use.
  static int destroyed;
  struct Counted {
    int v;
    ~Counted() { ++destroyed; }
    bool operator==(const Counted& o) const { return v == o.v; }
    bool operator<(const Counted& o) const { return v < o.v; }
  };
  destroyed = 0;
  RWTPtrSortedVector<Counted> list;
  // Allocated directly, not from a pool, because clearAndDestroy() deletes them and a pool would
  // delete them again.
  for (int i = 0; i < 70; ++i) list.insert(new Counted{i});
  EXPECT_EQ(list.capacity(), 128u);
  list.clearAndDestroy();
  EXPECT_EQ(destroyed, 70);
  EXPECT_EQ(list.entries(), 0u);
  EXPECT_EQ(list.capacity(), 64u);
}

TEST(RWTPtrSortedVector, SmallerCapacityIsKeptByClearAndGrowsBy64) {
  Pool<Value> pool;
  RWTPtrSortedVector<Value> list(10);
  EXPECT_EQ(list.capacity(), 10u);
  for (int i = 0; i < 11; ++i) list.insert(pool.make({i, 0}));
  // The eleventh insertion finds 10 slots full and adds 64, giving 74; clear() then cuts it to 64
  // because it is above the default.
  EXPECT_EQ(list.capacity(), 74u);
  list.clear();
  EXPECT_EQ(list.capacity(), 64u);
  // With no slots at all, 0 entries equal 0 capacity, so the first insertion already grows the
  // vector.
  RWTPtrSortedVector<Value> empty(0);
  empty.insert(pool.make({1, 0}));
  EXPECT_EQ(empty.capacity(), 64u);
}

TEST(RWTPtrSortedVector, EqualElementsGoAfterTheRunInInsertionOrder) {
  Pool<Value> pool;
  RWTPtrSortedVector<Value> list;
  // The third value, 5, meets {3, 5}: the search ends on position 1 with a match, and the walk
  // past equals puts it at 2.
  int values[] = {5, 3, 5, 0, 3, 5, 9, 0};
  for (int i = 0; i < 8; ++i) list.insert(pool.make({values[i], i}));
  std::vector<std::pair<int, int>> got;
  for (size_t i = 0; i < list.entries(); ++i) got.push_back({list(i)->v, list(i)->tag});
  std::vector<std::pair<int, int>> expected = {{0, 3}, {0, 7}, {3, 1}, {3, 4}, {5, 0}, {5, 2}, {5, 5}, {9, 6}};
  EXPECT_EQ(got, expected);
}

TEST(RWTPtrSortedVector, BinarySearchFollowsTheStatedBounds) {
  Pool<Value> pool;
  RWTPtrSortedVector<Value> list;
  for (int v : {10, 20, 30, 40}) list.insert(pool.make({v, 0}));
  // For 25 the middle is 1 (20), so lower becomes 2 and the search ends at 30. For 15 upper drops
  // to 0, so the hint is 0 although 15 belongs at 1; insert() walks the rest.
  struct Case {
    int probe;
    bool found;
    size_t pos;
  } cases[] = {{10, true, 0}, {20, true, 1}, {30, true, 2}, {40, true, 3},
               {5, false, 0},  {25, false, 2}, {45, false, 3}, {15, false, 0}};
  for (const Case& c : cases) {
    Value probe{c.probe, 0};
    // Starts at a value no search here can yield, which proves that a failed search writes the
    // position too.
    size_t pos = 99;
    EXPECT_EQ(list.bsearch(&probe, pos), c.found) << "probe " << c.probe;
    EXPECT_EQ(pos, c.pos) << "probe " << c.probe;
  }
  RWTPtrSortedVector<Value> empty;
  Value probe{1, 0};
  size_t pos = 99;
  EXPECT_FALSE(empty.bsearch(&probe, pos));
  EXPECT_EQ(pos, 0u);
}

TEST(RWTPtrSortedVector, SearchUsesTheProbeAndWalksUseTheElement) {
  std::vector<std::string> log;
  Recorder::log = &log;
  Pool<Recorder> pool;
  RWTPtrSortedVector<Recorder> list;
  list.insert(pool.make({1, 'a'}));
  list.insert(pool.make({2, 'b'}));
  // Drops the comparisons made while inserting a and b.
  log.clear();
  // Binary search (lower 0, upper 1, middle 0): probe == a, probe < a, so
  // lower becomes 1 and the end test compares probe == b. Not found: the walk
  // from the hint 1 asks the element: b < p.
  list.insert(pool.make({3, 'p'}));
  std::vector<std::string> expected = {"p==a", "p<a", "p==b", "b<p"};
  EXPECT_EQ(log, expected);

  log.clear();
  // Found at the middle (b); the walk past equals asks the elements: p == q.
  list.insert(pool.make({2, 'q'}));
  expected = {"q==b", "p==q"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(list(2)->name, 'q');
}

TEST(RWTPtrSortedVector, ResourceLookupsHonourTheLeftOperandsSubtype) {
  Pool<Resource> pool;
  RWTPtrSortedVector<Resource> list;
  list.insert(pool.make({"CH1", 8, 1}));
  list.insert(pool.make({"CH1", 3, 2}));
  list.insert(pool.make({"CH0", 0, 3}));
  list.insert(pool.make({"CH2", 254, 4}));
  // Subtype 3 goes before 8 although it came later, since the walk asks 8 < 3 and stops at once.
  EXPECT_EQ(ids(list), (std::vector<int>{3, 2, 1, 4})) << "same key, subtypes ordered";

  struct Case {
    const char* key;
    int subtype;
    int foundId;  // 0: not found
  } cases[] = {
      {"CH2", 0, 4},    // subtype 0 probe matches by key alone
      {"CH2", 254, 4},  // non-zero probe matches key and subtype
      {"CH2", 7, 0},
      {"CH1", 8, 1},
      {"CH1", 3, 2},
      {"CH1", 0, 2},  // the first of the run whose elements match the probe
      {"CH9", 0, 0},
  };
  for (const Case& c : cases) {
    Resource probe{c.key, c.subtype, 0};
    Resource* found = list.find(&probe);
    EXPECT_EQ(found ? found->id : 0, c.foundId) << c.key << "/" << c.subtype;
  }
}

TEST(RWTPtrSortedVector, EqualInsertGoesAfterAndCounts) {
  Pool<Resource> pool;
  RWTPtrSortedVector<Resource> list;
  list.insert(pool.make({"Q", 0, 1}));
  list.insert(pool.make({"A", 0, 2}));
  list.insert(pool.make({"Q", 0, 3}));
  list.insert(pool.make({"Z", 0, 4}));
  EXPECT_EQ(ids(list), (std::vector<int>{2, 1, 3, 4}));
  Resource probe{"Q", 0, 0};
  EXPECT_EQ(list.occurrencesOf(&probe), 2u);
  EXPECT_EQ(list.index(&probe), 1u);
  size_t start = 0;
  EXPECT_EQ(list.indexSpan(&probe, start), 2u);
  EXPECT_EQ(start, 1u);
  // The first of the run goes, id 1, which leaves one match for removeAll().
  EXPECT_EQ(list.remove(&probe)->id, 1);
  EXPECT_EQ(list.removeAll(&probe), 1u);
  EXPECT_EQ(ids(list), (std::vector<int>{2, 4}));
  Resource absent{"M", 0, 0};
  EXPECT_EQ(list.index(&absent), RW_NPOS);
  EXPECT_EQ(list.remove(&absent), nullptr);
  EXPECT_EQ(list.removeAll(&absent), 0u);
}

TEST(RWTPtrSortedVector, IndexMovesBackToTheFirstOfARun) {
  Pool<Value> pool;
  RWTPtrSortedVector<Value> list;
  // The search over five equals hits the middle, position 2, so index() has to step back twice to
  // reach 0.
  for (int i = 0; i < 5; ++i) list.insert(pool.make({5, i}));
  Value probe{5, 0};
  EXPECT_EQ(list.index(&probe), 0u);
  EXPECT_EQ(list.find(&probe)->tag, 0);
  EXPECT_EQ(list.occurrencesOf(&probe), 5u);
}

TEST(RWTPtrSortedVector, VirtualOperationsReachTheSortedVersions) {
  Pool<Value> pool;
  RWTPtrSortedVector<Value> sorted;
  RWTPtrOrderedVector<Value>& base = sorted;
  // Called through the base type: without the override this would append and leave 3 ahead of 1.
  base.insert(pool.make({3, 0}));
  base.insert(pool.make({1, 0}));
  EXPECT_EQ(sorted(0)->v, 1);
  Value probe{3, 0};
  EXPECT_EQ(base.index(&probe), 1u);
}

TEST(RWTPtrOrderedVector, KeepsInsertionOrderAndChecksIndexes) {
  Pool<Value> pool;
  RWTPtrOrderedVector<Value> list;
  list.insert(pool.make({2, 0}));
  list.append(pool.make({3, 0}));
  list.prepend(pool.make({1, 0}));
  list.insertAt(1, pool.make({9, 0}));
  auto values = [&] {
    std::vector<int> out;
    for (size_t i = 0; i < list.entries(); ++i) out.push_back(list[i]->v);
    return out;
  };
  EXPECT_EQ(values(), (std::vector<int>{1, 9, 2, 3}));
  EXPECT_EQ(list.length(), 4u);
  EXPECT_EQ(list.first()->v, 1);
  EXPECT_EQ(list.last()->v, 3);
  EXPECT_THROW(list[4], RWBoundsErr);
  EXPECT_THROW(list.boundsCheck(4), RWBoundsErr);
  EXPECT_NO_THROW(list.boundsCheck(3));
  // With four entries, 4 would still append; 6 is refused before anything is moved or stored.
  EXPECT_THROW(list.insertAt(6, nullptr), RWBoundsErr);
  EXPECT_EQ(list.removeAt(1)->v, 9);
  EXPECT_EQ(values(), (std::vector<int>{1, 2, 3}));
  Value probe{2, 0};
  EXPECT_EQ(list.find(&probe)->v, 2);
  EXPECT_EQ(list.index(&probe), 1u);
  EXPECT_TRUE(list.contains(&probe));
  EXPECT_EQ(list.remove(&probe)->v, 2);
  EXPECT_EQ(list.removeFirst()->v, 1);
  EXPECT_EQ(list.removeLast()->v, 3);
  // On an empty vector removeFirst() returns null, while removeAt(0) throws.
  EXPECT_EQ(list.removeFirst(), nullptr);
  EXPECT_THROW(list.removeAt(0), RWBoundsErr);
}

TEST(RWTPtrOrderedVector, SearchesAskTheElement) {
  std::vector<std::string> log;
  Recorder::log = &log;
  Pool<Recorder> pool;
  RWTPtrOrderedVector<Recorder> list;
  list.insert(pool.make({1, 'a'}));
  list.insert(pool.make({2, 'b'}));
  Recorder probe{2, 'p'};
  EXPECT_EQ(list.index(&probe), 1u);
  // Insertion by position compares nothing, so the log holds just the linear scan, which stops at
  // the first match.
  EXPECT_EQ(log, (std::vector<std::string>{"a==p", "b==p"}));
}

TEST(RWTPtrVector, ReshapeKeepsThePrefixAndNullsTheRest) {
  Pool<Value> pool;
  RWTPtrVector<Value> v(2);
  EXPECT_EQ(v(0), nullptr);
  v(0) = pool.make({1, 0});
  v(1) = pool.make({2, 0});
  v.reshape(3);
  EXPECT_EQ(v.length(), 3u);
  EXPECT_EQ(v(1)->v, 2);
  EXPECT_EQ(v(2), nullptr);
  v.reshape(1);
  EXPECT_EQ(v(0)->v, 1);
  // Slot 1 existed before the shrink; the checked operator tests against the new length of 1.
  EXPECT_THROW(v[1], RWBoundsErr);
}

}  // namespace
