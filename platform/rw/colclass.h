// RWCollection: the common interface of the collections of collectables
// (RWOrdered, RWSlistCollectables, RWHashTable). Element equality is the
// element's isEqual, called as element->isEqual(probe).
#pragma once

#include <cstddef>

#include "rw/collect.h"
#include "rw/defs.h"

class RWCollection {
 public:
  static constexpr size_t DEFAULT_CAPACITY = RWDEFAULT_CAPACITY;

  RWCollection() = default;
  RWCollection(const RWCollection&) = delete;
  RWCollection& operator=(const RWCollection&) = delete;
  virtual ~RWCollection() = default;

  // Adds the object; returns it (null when it could not be added).
  virtual RWCollectable* insert(RWCollectable* object) = 0;
  virtual RWCollectable* find(const RWCollectable* probe) const = 0;
  // Removes the first element equal to the probe and returns it (null when none).
  virtual RWCollectable* remove(const RWCollectable* probe) = 0;
  virtual size_t occurrencesOf(const RWCollectable* probe) const = 0;
  virtual size_t entries() const = 0;
  // Empties the collection without deleting the elements.
  virtual void clear() = 0;
  // Calls `fn` with every element and `data`, in the collection's order.
  virtual void apply(void (*fn)(RWCollectable*, void*), void* data) = 0;

  bool isEmpty() const { return entries() == 0; }
  bool contains(const RWCollectable* probe) const { return find(probe) != nullptr; }
  // Deletes every element, then empties the collection.
  virtual void clearAndDestroy();
  // Removes the first element equal to the probe and deletes it.
  void removeAndDestroy(const RWCollectable* probe);
};
