// RWTPtrDlist<T>: the doubly linked pointer list; it behaves as RWTPtrSlist
// (insertion order, the element's operator== in searches, no ownership except
// clearAndDestroy()), which is all its users rely on.
#pragma once

#include "rw/ptrlinkedlist.h"

template <class T>
class RWTPtrDlist : public rw_detail::PtrLinkedList<T, rw_detail::DerefEqual> {};

template <class T>
class RWTPtrDlistIterator : public rw_detail::PtrLinkedListIterator<T, rw_detail::DerefEqual> {
 public:
  explicit RWTPtrDlistIterator(RWTPtrDlist<T>& list)
      : rw_detail::PtrLinkedListIterator<T, rw_detail::DerefEqual>(list) {}
};
