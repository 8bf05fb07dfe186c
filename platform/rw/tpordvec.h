// RWTPtrOrderedVector<T>: T pointers in insertion order over an RWTPtrVector.
// Capacity starts as given (64 by default), grows by 64 whenever an insertion
// finds it full, and clear()/clearAndDestroy() shrink a capacity above 64 back
// to 64. Searches compare through the element's operator: *element == *probe.
// The vector does not own its elements, except that clearAndDestroy() deletes
// them.
#pragma once

#include <cstddef>
#include <vector>

#include "rw/defs.h"
#include "rw/tpvector.h"

template <class T>
class RWTPtrOrderedVector : protected RWTPtrVector<T> {
  using Storage = RWTPtrVector<T>;

 public:
  explicit RWTPtrOrderedVector(size_t capacity = RWDEFAULT_CAPACITY) : Storage(capacity) {}
  RWTPtrOrderedVector(const RWTPtrOrderedVector&) = delete;
  RWTPtrOrderedVector& operator=(const RWTPtrOrderedVector&) = delete;
  virtual ~RWTPtrOrderedVector() = default;

  size_t entries() const { return nitems_; }
  size_t length() const { return nitems_; }
  bool isEmpty() const { return nitems_ == 0; }
  size_t capacity() const { return Storage::length(); }

  // Unchecked access.
  T*& operator()(size_t i) { return Storage::operator()(i); }
  T* const& operator()(size_t i) const { return Storage::operator()(i); }
  // Checked access: RWBoundsErr when i is not below entries().
  T*& operator[](size_t i) { boundsCheck(i); return Storage::operator()(i); }
  T* const& operator[](size_t i) const { boundsCheck(i); return Storage::operator()(i); }
  T* first() const { return (*this)[0]; }
  T* last() const { return (*this)[nitems_ - 1]; }

  void boundsCheck(size_t i) const {
    if (i >= nitems_) rw_detail::throwBoundsErr(i, nitems_);
  }

  // Appends (the sorted vector inserts in order instead).
  virtual void insert(T* p) { insertAt(nitems_, p); }
  void append(T* p) { insertAt(nitems_, p); }
  void prepend(T* p) { insertAt(0, p); }
  // Inserts before position i (i == entries() appends), moving the following
  // pointers back; RWBoundsErr when i > entries().
  void insertAt(size_t i, T* p) {
    if (i > nitems_) rw_detail::throwBoundsErr(i, nitems_ + 1);
    if (nitems_ == capacity()) Storage::reshape(capacity() + RWDEFAULT_RESIZE);
    for (size_t j = nitems_; j > i; --j) Storage::operator()(j) = Storage::operator()(j - 1);
    Storage::operator()(i) = p;
    ++nitems_;
  }

  // Position of the first element equal to the probe, RW_NPOS when none.
  virtual size_t index(const T* probe) const {
    for (size_t i = 0; i < nitems_; ++i)
      if (*(*this)(i) == *probe) return i;
    return RW_NPOS;
  }
  T* find(const T* probe) const {
    size_t i = index(probe);
    return i == RW_NPOS ? nullptr : (*this)(i);
  }
  bool contains(const T* probe) const { return index(probe) != RW_NPOS; }
  virtual size_t occurrencesOf(const T* probe) const {
    size_t n = 0;
    for (size_t i = 0; i < nitems_; ++i)
      if (*(*this)(i) == *probe) ++n;
    return n;
  }

  // Removes the first element equal to the probe and returns it (null when none).
  virtual T* remove(const T* probe) {
    size_t i = index(probe);
    return i == RW_NPOS ? nullptr : removeAt(i);
  }
  // Removes every element equal to the probe; returns how many.
  virtual size_t removeAll(const T* probe) {
    size_t kept = 0;
    for (size_t i = 0; i < nitems_; ++i)
      if (!(*(*this)(i) == *probe)) (*this)(kept++) = (*this)(i);
    size_t removed = nitems_ - kept;
    nitems_ = kept;
    return removed;
  }
  // Removes the pointer at position i, moving the following ones up, and
  // returns it; RWBoundsErr when i is not below entries().
  T* removeAt(size_t i) {
    boundsCheck(i);
    T* p = (*this)(i);
    for (size_t j = i + 1; j < nitems_; ++j) (*this)(j - 1) = (*this)(j);
    --nitems_;
    return p;
  }
  T* removeFirst() { return isEmpty() ? nullptr : removeAt(0); }
  T* removeLast() { return isEmpty() ? nullptr : removeAt(nitems_ - 1); }

  void clear() {
    nitems_ = 0;
    if (capacity() > RWDEFAULT_CAPACITY) Storage::reshape(RWDEFAULT_CAPACITY);
  }
  // Deletes every non-null element, then clears. The elements are taken out
  // first, so a destructor that looks at the vector finds it empty.
  void clearAndDestroy() {
    std::vector<T*> doomed(Storage::data(), Storage::data() + nitems_);
    clear();
    for (T* p : doomed) delete p;
  }

 private:
  size_t nitems_ = 0;
};
