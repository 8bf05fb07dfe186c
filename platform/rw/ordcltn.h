// RWOrdered: collectables in insertion order, indexed from 0; and its iterator.
#pragma once

#include <vector>

#include "rw/colclass.h"

class RWOrdered : public RWCollection {
 public:
  explicit RWOrdered(size_t capacity = DEFAULT_CAPACITY);

  RWCollectable* insert(RWCollectable* object) override;  // appends
  RWCollectable* append(RWCollectable* object) { return insert(object); }
  RWCollectable* prepend(RWCollectable* object) { return insertAt(0, object); }
  // Inserts before position i (i == entries() appends); RWBoundsErr when i > entries().
  RWCollectable* insertAt(size_t i, RWCollectable* object);

  RWCollectable* find(const RWCollectable* probe) const override;
  // Position of the first element equal to the probe, RW_NPOS when none.
  size_t index(const RWCollectable* probe) const;
  RWCollectable* remove(const RWCollectable* probe) override;
  size_t occurrencesOf(const RWCollectable* probe) const override;
  size_t entries() const override { return items_.size(); }
  void clear() override { items_.clear(); }
  void apply(void (*fn)(RWCollectable*, void*), void* data) override;

  // Checked access (RWBoundsErr when i is not below entries()); operator() unchecked.
  RWCollectable*& operator[](size_t i);
  RWCollectable* operator[](size_t i) const;
  RWCollectable*& operator()(size_t i) { return items_[i]; }
  RWCollectable* operator()(size_t i) const { return items_[i]; }
  // First and last element; null when empty.
  RWCollectable* first() const { return items_.empty() ? nullptr : items_.front(); }
  RWCollectable* last() const { return items_.empty() ? nullptr : items_.back(); }
  // Take an element off; null when empty / RWBoundsErr for a bad index.
  RWCollectable* removeAt(size_t i);
  RWCollectable* removeFirst() { return items_.empty() ? nullptr : removeAt(0); }
  RWCollectable* removeLast() { return items_.empty() ? nullptr : removeAt(items_.size() - 1); }

 private:
  std::vector<RWCollectable*> items_;
};

// Each call of operator() returns the next element, null after the last.
class RWOrderedIterator {
 public:
  explicit RWOrderedIterator(const RWOrdered& ordered) : ordered_(&ordered) {}
  RWCollectable* operator()();
  RWCollectable* key() const;  // the current element, null before the first / after the last
  void reset() { next_ = 0; }

 private:
  const RWOrdered* ordered_;
  size_t next_ = 0;
};
