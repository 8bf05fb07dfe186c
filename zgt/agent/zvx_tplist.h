// ZVXTPlist<T>: an owning list of T pointers in insertion order over the class
// library's doubly linked pointer list. Destroying or clearing it deletes the
// elements it holds.
#pragma once

#include <cstddef>

#include "rw/tpdlist.h"

namespace zgt {

template <class T>
class ZVXTPlist {
 public:
  ZVXTPlist() = default;
  ZVXTPlist(const ZVXTPlist&) = delete;
  ZVXTPlist& operator=(const ZVXTPlist&) = delete;
  virtual ~ZVXTPlist() { clearAndDestroy(); }

  // The list takes the element over.
  void append(T* element) { list_.append(element); }
  size_t entries() const { return list_.entries(); }
  bool isEmpty() const { return list_.isEmpty(); }
  // The element at position i; null when i is not below entries().
  T* at(size_t i) const { return i < list_.entries() ? list_.at(i) : nullptr; }
  // Takes the first element off the list and hands it to the caller; null when empty.
  T* removeFirst() { return list_.removeFirst(); }
  void clearAndDestroy() { list_.clearAndDestroy(); }

 private:
  RWTPtrDlist<T> list_;
};

}  // namespace zgt
