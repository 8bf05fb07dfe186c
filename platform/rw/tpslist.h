// RWTPtrSlist<T>: a singly linked list of T pointers in insertion order, and
// its iterator. Searches compare through the element's operator: *element ==
// *probe. The list does not own its elements; clearAndDestroy() deletes them.
//
// Members: entries, isEmpty, insert (appends), append, prepend, insertAt,
// operator[] and at (checked), first, last, find, index, contains,
// occurrencesOf, remove, removeAll, removeAt, get and removeFirst (null when
// empty), removeLast, clear, clearAndDestroy, and the links: firstLink(),
// tailLink() (the end marker behind the last link) and RWTPtrSlink::next().
#pragma once

#include "rw/ptrlinkedlist.h"

template <class T>
class RWTPtrSlist : public rw_detail::PtrLinkedList<T, rw_detail::DerefEqual> {};

template <class T>
class RWTPtrSlistIterator : public rw_detail::PtrLinkedListIterator<T, rw_detail::DerefEqual> {
 public:
  explicit RWTPtrSlistIterator(RWTPtrSlist<T>& list)
      : rw_detail::PtrLinkedListIterator<T, rw_detail::DerefEqual>(list) {}
};
