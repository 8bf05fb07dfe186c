/*
 * Holds the pointers in a vector and finds elements by a linear scan with their isEqual. Removal
 * by probe goes through index() and removeAt(), so it takes the first match and closes the gap.
 * The iterator keeps a position, not a pointer, and reads the collection's current size on each
 * call.
 */
#include "rw/ordcltn.h"

RWOrdered::RWOrdered(size_t capacity) { items_.reserve(capacity); }

RWCollectable* RWOrdered::insert(RWCollectable* object) {
  items_.push_back(object);
  return object;
}

RWCollectable* RWOrdered::insertAt(size_t i, RWCollectable* object) {
  // The limit is one above the size because i equal to the size appends: with 3 entries, index 5
  // is reported as not below 4.
  if (i > items_.size()) rw_detail::throwBoundsErr(i, items_.size() + 1);
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i), object);
  return object;
}

size_t RWOrdered::index(const RWCollectable* probe) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->isEqual(probe)) return i;
  return RW_NPOS;
}

RWCollectable* RWOrdered::find(const RWCollectable* probe) const {
  size_t i = index(probe);
  return i == RW_NPOS ? nullptr : items_[i];
}

RWCollectable* RWOrdered::remove(const RWCollectable* probe) {
  size_t i = index(probe);
  return i == RW_NPOS ? nullptr : removeAt(i);
}

size_t RWOrdered::occurrencesOf(const RWCollectable* probe) const {
  size_t n = 0;
  for (RWCollectable* item : items_)
    if (item->isEqual(probe)) ++n;
  return n;
}

void RWOrdered::apply(void (*fn)(RWCollectable*, void*), void* data) {
  for (RWCollectable* item : items_) fn(item, data);
}

// The reference lets a caller replace the pointer in place; an insertion that reallocates the
// vector invalidates it.
RWCollectable*& RWOrdered::operator[](size_t i) {
  if (i >= items_.size()) rw_detail::throwBoundsErr(i, items_.size());
  return items_[i];
}

RWCollectable* RWOrdered::operator[](size_t i) const {
  if (i >= items_.size()) rw_detail::throwBoundsErr(i, items_.size());
  return items_[i];
}

RWCollectable* RWOrdered::removeAt(size_t i) {
  if (i >= items_.size()) rw_detail::throwBoundsErr(i, items_.size());
  RWCollectable* object = items_[i];
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
  return object;
}

RWCollectable* RWOrderedIterator::operator()() {
  if (next_ >= ordered_->entries()) {
    // Going one beyond the size tells "after the last" from "on the last": with 3 entries, key()
    // still gives the third at next_ 3, but null at 4.
    next_ = ordered_->entries() + 1;
    return nullptr;
  }
  return (*ordered_)(next_++);
}

RWCollectable* RWOrderedIterator::key() const {
  if (next_ == 0 || next_ > ordered_->entries()) return nullptr;
  return (*ordered_)(next_ - 1);
}
