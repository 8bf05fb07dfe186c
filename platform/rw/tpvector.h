// RWTPtrVector<T>: a fixed-length array of T pointers (the storage under the
// ordered and sorted vectors). It never deletes what the pointers point to.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>

#include "rw/defs.h"

template <class T>
class RWTPtrVector {
 public:
  RWTPtrVector() = default;
  // `n` null pointers.
  explicit RWTPtrVector(size_t n) : array_(n ? new T*[n]() : nullptr), npts_(n) {}
  RWTPtrVector(const RWTPtrVector&) = delete;
  RWTPtrVector& operator=(const RWTPtrVector&) = delete;
  ~RWTPtrVector() = default;

  size_t length() const { return npts_; }

  // Changes the length to exactly `n`, keeping the first min(n, length())
  // pointers; new slots are null.
  void reshape(size_t n) {
    if (n == npts_) return;
    std::unique_ptr<T*[]> fresh(n ? new T*[n]() : nullptr);
    std::copy_n(array_.get(), std::min(n, npts_), fresh.get());
    array_ = std::move(fresh);
    npts_ = n;
  }

  // Unchecked access.
  T*& operator()(size_t i) { return array_[i]; }
  T* const& operator()(size_t i) const { return array_[i]; }
  // Checked access (RWBoundsErr when i is not below length()).
  T*& operator[](size_t i) {
    if (i >= npts_) rw_detail::throwBoundsErr(i, npts_);
    return array_[i];
  }
  T* const& operator[](size_t i) const {
    if (i >= npts_) rw_detail::throwBoundsErr(i, npts_);
    return array_[i];
  }

  T* const* data() const { return array_.get(); }

 private:
  std::unique_ptr<T*[]> array_;
  size_t npts_ = 0;
};
