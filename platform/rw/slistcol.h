// RWSlistCollectables: a singly linked list of collectables in insertion
// order; its iterator; and RWSlistCollectablesQueue, the same list used first
// in, first out (insert at the end, get from the head).
#pragma once

#include "rw/colclass.h"
#include "rw/ptrlinkedlist.h"

namespace rw_detail {
// Collectable equality: the element's isEqual.
struct IsEqualMatch {
  bool operator()(const RWCollectable* element, const RWCollectable* probe) const {
    return element->isEqual(probe);
  }
};
using CollectableList = PtrLinkedList<RWCollectable, IsEqualMatch>;
}  // namespace rw_detail

class RWSlistCollectables : public RWCollection {
 public:
  RWCollectable* insert(RWCollectable* object) override;  // appends
  RWCollectable* append(RWCollectable* object) { return insert(object); }
  RWCollectable* prepend(RWCollectable* object);
  RWCollectable* insertAt(size_t i, RWCollectable* object);

  RWCollectable* find(const RWCollectable* probe) const override { return list_.find(probe); }
  size_t index(const RWCollectable* probe) const { return list_.index(probe); }
  RWCollectable* remove(const RWCollectable* probe) override { return list_.remove(probe); }
  size_t occurrencesOf(const RWCollectable* probe) const override {
    return list_.occurrencesOf(probe);
  }
  size_t entries() const override { return list_.entries(); }
  void clear() override { list_.clear(); }
  void apply(void (*fn)(RWCollectable*, void*), void* data) override;

  // Checked access (RWBoundsErr when i is not below entries()).
  RWCollectable* at(size_t i) const { return list_.at(i); }
  // First and last element; null when empty.
  RWCollectable* first() const { return list_.isEmpty() ? nullptr : list_.first(); }
  RWCollectable* last() const { return list_.isEmpty() ? nullptr : list_.last(); }
  // Take the first or last element off; null when empty.
  RWCollectable* get() { return list_.removeFirst(); }
  RWCollectable* removeFirst() { return list_.removeFirst(); }
  RWCollectable* removeLast() { return list_.removeLast(); }

 private:
  friend class RWSlistCollectablesIterator;
  rw_detail::CollectableList list_;
};

class RWSlistCollectablesIterator
    : public rw_detail::PtrLinkedListIterator<RWCollectable, rw_detail::IsEqualMatch> {
 public:
  explicit RWSlistCollectablesIterator(RWSlistCollectables& list)
      : rw_detail::PtrLinkedListIterator<RWCollectable, rw_detail::IsEqualMatch>(list.list_) {}
};

class RWSlistCollectablesQueue : public RWSlistCollectables {};
