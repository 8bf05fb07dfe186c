// RWTPtrSortedVector<T>: T pointers kept in ascending order of T's operator<.
// An element equal to ones already held goes after all of them, so equal
// elements keep their order of insertion.
//
// Which operand's operators are used matters for types whose comparisons are
// asymmetric: the binary search calls the probe's operators (*probe == *elem,
// *probe < *elem); every walk over neighbouring elements calls the element's
// (*elem == *probe, *elem < *probe).
#pragma once

#include "rw/tpordvec.h"

template <class T>
class RWTPtrSortedVector : public RWTPtrOrderedVector<T> {
  using Base = RWTPtrOrderedVector<T>;

 public:
  explicit RWTPtrSortedVector(size_t capacity = RWDEFAULT_CAPACITY) : Base(capacity) {}

  // Positional insertion would break the order.
  void append(T*) = delete;
  void prepend(T*) = delete;
  void insertAt(size_t, T*) = delete;

  // Inserts after the run of elements equal to p, or else before the first
  // element that is not less than p.
  void insert(T* p) override {
    size_t i = 0;
    if (bsearch(p, i)) {
      ++i;
      while (i < this->entries() && *(*this)(i) == *p) ++i;
    } else {
      while (i < this->entries() && *(*this)(i) < *p) ++i;
    }
    Base::insertAt(i, p);
  }

  // Binary search with the probe's operators. True when an element equal to
  // the probe was found (its position in `pos`); otherwise `pos` is the lower
  // bound where the search ended, a hint for insertion.
  bool bsearch(const T* probe, size_t& pos) const {
    pos = 0;
    if (this->isEmpty()) return false;
    size_t lower = 0;
    size_t upper = this->entries() - 1;
    while (lower < upper) {
      size_t middle = (lower + upper) / 2;
      const T* element = (*this)(middle);
      if (*probe == *element) {
        pos = middle;
        return true;
      }
      if (*probe < *element)
        upper = middle == 0 ? 0 : middle - 1;
      else
        lower = middle + 1;
    }
    pos = lower;
    return *probe == *(*this)(lower);
  }

  // Position of the first of the equal elements that the search lands among,
  // RW_NPOS when none.
  size_t index(const T* probe) const override {
    size_t i = 0;
    if (!bsearch(probe, i)) return RW_NPOS;
    while (i > 0 && *(*this)(i - 1) == *probe) --i;
    return i;
  }

  // Number of consecutive equal elements from index(probe), which goes into
  // `start` (RW_NPOS and 0 when none).
  size_t indexSpan(const T* probe, size_t& start) const {
    start = index(probe);
    if (start == RW_NPOS) return 0;
    size_t end = start + 1;
    while (end < this->entries() && *(*this)(end) == *probe) ++end;
    return end - start;
  }

  size_t occurrencesOf(const T* probe) const override {
    size_t start = 0;
    return indexSpan(probe, start);
  }

  T* remove(const T* probe) override {
    size_t i = index(probe);
    return i == RW_NPOS ? nullptr : this->removeAt(i);
  }

  size_t removeAll(const T* probe) override {
    size_t start = 0;
    size_t n = indexSpan(probe, start);
    for (size_t k = 0; k < n; ++k) this->removeAt(start);
    return n;
  }
};
