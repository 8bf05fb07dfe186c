/*
 * Runs the same checks on the singly and the doubly linked pointer list, then tests the iterators
 * and the raw links. The lists hold plain pointers, so the elements live in a pool of unique_ptrs
 * or on the stack, except where clearAndDestroy is tested. Several tests insert again after a
 * removal, since a stale tail shows only then.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rw/tpdlist.h"
#include "rw/tpslist.h"

namespace {

// An open-queue-like element: equality depends on which side is asked (a
// closed queue, handle 0, matches by name; an open one only by its handle).
struct Queue {
  int handle;
  std::string name;
  bool operator==(const Queue& o) const {
    // Queue{5, "A"} == Queue{0, "A"} is false, but with the sides swapped it is true, so a search
    // shows which side it asks.
    return (handle != 0 && handle == o.handle) || (handle == 0 && name == o.name);
  }
};

template <class List>
std::vector<int> handles(List& list) {
  std::vector<int> out;
  for (size_t i = 0; i < list.entries(); ++i) out.push_back(list[i]->handle);
  return out;
}

template <class List>
class PtrListTest : public ::testing::Test {
 protected:
  Queue* make(int handle, const char* name = "Q") {
    pool_.push_back(std::make_unique<Queue>(Queue{handle, name}));
    // The pool may move its unique_ptrs as it grows, but the queues stay where they are, so
    // pointers held by a list remain valid.
    return pool_.back().get();
  }
  List list_;
  std::vector<std::unique_ptr<Queue>> pool_;
};

using ListTypes = ::testing::Types<RWTPtrSlist<Queue>, RWTPtrDlist<Queue>>;
TYPED_TEST_SUITE(PtrListTest, ListTypes);

TYPED_TEST(PtrListTest, KeepsInsertionOrderAndIndexesFromTheOldest) {
  // The base class depends on the type parameter, so its members must be reached through this->.
  auto& list = this->list_;
  EXPECT_TRUE(list.isEmpty());
  list.insert(this->make(2));
  list.append(this->make(3));
  list.prepend(this->make(1));
  // Position 3 equals the number of elements here, so 5 goes to the end; the next insertion at 3
  // then pushes it back behind 4.
  list.insertAt(3, this->make(5));
  list.insertAt(3, this->make(4));
  EXPECT_EQ(handles(list), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(list.entries(), 5u);
  EXPECT_EQ(list.first()->handle, 1);
  EXPECT_EQ(list.last()->handle, 5);
  EXPECT_EQ(list.at(2)->handle, 3);
  EXPECT_THROW(list[5], RWBoundsErr);
  // With five elements, position 7 is outside even for an insertion.
  EXPECT_THROW(list.insertAt(7, nullptr), RWBoundsErr);
  EXPECT_EQ(list.removeAt(2)->handle, 3);
  EXPECT_EQ(list.removeLast()->handle, 5);
  EXPECT_EQ(list.get()->handle, 1);
  EXPECT_EQ(list.removeFirst()->handle, 2);
  EXPECT_EQ(handles(list), (std::vector<int>{4}));
  list.insert(this->make(6));
  EXPECT_EQ(list.last()->handle, 6) << "the tail is kept right after removals";
  list.clear();
  EXPECT_EQ(list.get(), nullptr);
  EXPECT_EQ(list.removeLast(), nullptr);
  EXPECT_THROW(list.first(), RWBoundsErr);
  EXPECT_THROW(list.last(), RWBoundsErr);
}

TYPED_TEST(PtrListTest, RemovalAsksTheElementsEquality) {
  auto& list = this->list_;
  Queue* open = this->make(5, "A");
  Queue* closed = this->make(0, "A");
  list.insert(open);
  list.insert(closed);
  // The closed queue (handle 0) is the probe: the open one with the same name
  // does not equal it by its own operator, the closed one does.
  EXPECT_EQ(list.find(closed), closed);
  EXPECT_EQ(list.index(closed), 1u);
  EXPECT_EQ(list.remove(closed), closed);
  EXPECT_EQ(handles(list), (std::vector<int>{5}));
  Queue other{7, "B"};
  EXPECT_EQ(list.remove(&other), nullptr);
  EXPECT_EQ(list.index(&other), RW_NPOS);
  EXPECT_FALSE(list.contains(&other));
}

TYPED_TEST(PtrListTest, OccurrencesAndRemoveAll) {
  auto& list = this->list_;
  for (int h : {1, 2, 1, 3, 1}) list.insert(this->make(h));
  Queue probe{1, ""};
  EXPECT_EQ(list.occurrencesOf(&probe), 3u);
  // The last element is among those removed, so the insertion below also checks the new tail.
  EXPECT_EQ(list.removeAll(&probe), 3u);
  EXPECT_EQ(handles(list), (std::vector<int>{2, 3}));
  list.insert(this->make(4));
  EXPECT_EQ(list.last()->handle, 4);
}

TYPED_TEST(PtrListTest, ClearAndDestroyDeletesEveryElement) {
  // A local struct cannot use an ordinary local variable of the function around it, so the counter
  // is static.
  static int destroyed;
  struct Counted {
    ~Counted() { ++destroyed; }
  };
  // The test body is instantiated once per list type; the reset makes each start from 0.
  destroyed = 0;
  if constexpr (std::is_same_v<TypeParam, RWTPtrSlist<Queue>>) {
    RWTPtrSlist<Counted> list;
    for (int i = 0; i < 3; ++i) list.insert(new Counted);
    // A null pointer is a legal element; it must not disturb the deletion and adds nothing to the
    // count.
    list.insert(nullptr);
    list.clearAndDestroy();
    EXPECT_TRUE(list.isEmpty());
  } else {
    RWTPtrDlist<Counted> list;
    for (int i = 0; i < 3; ++i) list.insert(new Counted);
    list.insert(nullptr);
    list.clearAndDestroy();
    EXPECT_TRUE(list.isEmpty());
  }
  EXPECT_EQ(destroyed, 3);
}

TEST(RWTPtrSlistIterator, WalksRemovesAndResets) {
  std::vector<std::unique_ptr<Queue>> pool;
  RWTPtrSlist<Queue> list;
  for (int h : {1, 2, 3, 4}) {
    pool.push_back(std::make_unique<Queue>(Queue{h, ""}));
    list.insert(pool.back().get());
  }
  RWTPtrSlistIterator<Queue> it(list);
  // A new iterator stands before the first element, so there is no current one yet.
  EXPECT_EQ(it.key(), nullptr);
  std::vector<int> seen;
  while (Queue* q = it()) {
    seen.push_back(q->handle);
    if (q->handle % 2 == 0) {
      // Removing 2 or 4 must not make the walk skip or repeat an element: 3 still follows 2. The
      // pool keeps q alive.
      EXPECT_EQ(it.remove(), q);
    }
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(handles(list), (std::vector<int>{1, 3}));
  EXPECT_EQ(it(), nullptr) << "stays at the end";
  it.reset();
  EXPECT_TRUE(++it);
  EXPECT_EQ(it.key()->handle, 1);
  EXPECT_EQ(it.remove()->handle, 1);
  EXPECT_EQ(it()->handle, 3) << "the walk goes on with the follower";
  // Element 1 was taken out above, so it can go back in and becomes the last, behind 3.
  list.insert(pool[0].get());
  EXPECT_EQ(list.last()->handle, 1);
}

TEST(RWTPtrDlistIterator, RemovingTheLastKeepsTheTail) {
  Queue a{1, ""}, b{2, ""};
  RWTPtrDlist<Queue> list;
  list.insert(&a);
  list.insert(&b);
  RWTPtrDlistIterator<Queue> it(list);
  it();
  // The second step puts the iterator on b, the last element.
  it();
  EXPECT_EQ(it.remove(), &b);
  // If the tail still named the removed link, this insertion would not show up in the list.
  list.insert(&b);
  EXPECT_EQ(handles(list), (std::vector<int>{1, 2}));
}

TEST(RWTPtrSlist, LinksRunFromFirstToTheTailMarker) {
  Queue a{1, ""}, b{2, ""};
  RWTPtrSlist<Queue> list;
  EXPECT_EQ(list.firstLink(), list.tailLink());
  list.insert(&a);
  list.insert(&b);
  std::vector<int> seen;
  // tailLink() is a marker behind the last element rather than that element's link, so the loop
  // reaches b too.
  for (RWTPtrSlink<Queue>* l = list.firstLink(); l != list.tailLink(); l = l->next())
    seen.push_back(l->info()->handle);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

}  // namespace
