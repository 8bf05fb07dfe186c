// The linked list under RWTPtrSlist, RWTPtrDlist and RWSlistCollectables:
// pointers in insertion order in singly linked links. `Match` decides whether
// an element equals a probe, always called as Match()(element, probe). The
// list never deletes its elements except in clearAndDestroy().
#pragma once

#include <cstddef>

#include "rw/defs.h"

namespace rw_detail {
template <class T, class Match>
class PtrLinkedList;
template <class T, class Match>
class PtrLinkedListIterator;
}  // namespace rw_detail

template <class T>
class RWTPtrSlink {
 public:
  explicit RWTPtrSlink(T* info) : info_(info) {}
  // The link after this one; the list's tailLink() after the last.
  RWTPtrSlink* next() const { return next_; }
  T* info() const { return info_; }

 private:
  template <class, class>
  friend class rw_detail::PtrLinkedList;
  T* info_;
  RWTPtrSlink* next_ = nullptr;
};

namespace rw_detail {

// Element equality of the pointer-list templates: the element's operator==.
struct DerefEqual {
  template <class T>
  bool operator()(const T* element, const T* probe) const { return *element == *probe; }
};

template <class T, class Match>
class PtrLinkedList {
 public:
  using Link = RWTPtrSlink<T>;

  PtrLinkedList() = default;
  PtrLinkedList(const PtrLinkedList&) = delete;
  PtrLinkedList& operator=(const PtrLinkedList&) = delete;
  ~PtrLinkedList() { clear(); }

  size_t entries() const { return count_; }
  bool isEmpty() const { return count_ == 0; }

  // The first link, and the end marker behind the last (tailLink() when empty).
  Link* firstLink() const { return head_; }
  Link* tailLink() const { return nullptr; }

  void insert(T* p) { append(p); }
  void append(T* p) {
    Link* link = new Link(p);
    if (last_) last_->next_ = link; else head_ = link;
    last_ = link;
    ++count_;
  }
  void prepend(T* p) {
    Link* link = new Link(p);
    link->next_ = head_;
    head_ = link;
    if (!last_) last_ = link;
    ++count_;
  }
  // Inserts before position i (i == entries() appends); RWBoundsErr when i > entries().
  void insertAt(size_t i, T* p) {
    if (i > count_) throwBoundsErr(i, count_ + 1);
    if (i == 0) return prepend(p);
    if (i == count_) return append(p);
    Link* before = linkAt(i - 1);
    Link* link = new Link(p);
    link->next_ = before->next();
    before->next_ = link;
    ++count_;
  }

  // Checked access: RWBoundsErr when i is not below entries().
  T*& operator[](size_t i) { return checkedLink(i)->info_; }
  T* operator[](size_t i) const { return checkedLink(i)->info(); }
  T*& at(size_t i) { return (*this)[i]; }
  T* at(size_t i) const { return (*this)[i]; }
  // First and last element; RWBoundsErr when empty.
  T* first() const { return checkedLink(0)->info(); }
  T* last() const {
    if (!last_) throwBoundsErr(0, 0);
    return last_->info();
  }

  T* find(const T* probe) const {
    for (Link* l = head_; l; l = l->next())
      if (Match()(l->info(), probe)) return l->info();
    return nullptr;
  }
  size_t index(const T* probe) const {
    size_t i = 0;
    for (Link* l = head_; l; l = l->next(), ++i)
      if (Match()(l->info(), probe)) return i;
    return RW_NPOS;
  }
  bool contains(const T* probe) const { return index(probe) != RW_NPOS; }
  size_t occurrencesOf(const T* probe) const {
    size_t n = 0;
    for (Link* l = head_; l; l = l->next())
      if (Match()(l->info(), probe)) ++n;
    return n;
  }

  // Removes the first element equal to the probe and returns it (null when none).
  T* remove(const T* probe) {
    Link* prev = nullptr;
    for (Link* l = head_; l; prev = l, l = l->next())
      if (Match()(l->info(), probe)) return unlink(prev, l);
    return nullptr;
  }
  // Removes every element equal to the probe; returns how many.
  size_t removeAll(const T* probe) {
    size_t n = 0;
    Link* prev = nullptr;
    for (Link* l = head_; l;) {
      Link* next = l->next();
      if (Match()(l->info(), probe)) {
        unlink(prev, l);
        ++n;
      } else {
        prev = l;
      }
      l = next;
    }
    return n;
  }
  // Removes the element at position i and returns it; RWBoundsErr when i is
  // not below entries().
  T* removeAt(size_t i) {
    checkedLink(i);
    return unlink(i == 0 ? nullptr : linkAt(i - 1), i == 0 ? head_ : linkAt(i));
  }
  // Take the first or last element off the list; null when it is empty.
  T* get() { return removeFirst(); }
  T* removeFirst() { return head_ ? unlink(nullptr, head_) : nullptr; }
  T* removeLast() { return last_ ? removeAt(count_ - 1) : nullptr; }

  void clear() {
    while (head_) unlink(nullptr, head_);
  }
  // Deletes every non-null element from first to last and empties the list;
  // the list is emptied first, so a destructor that looks at it finds it empty.
  void clearAndDestroy() {
    Link* chain = head_;
    head_ = last_ = nullptr;
    count_ = 0;
    while (chain) {
      Link* next = chain->next();
      delete chain->info();
      delete chain;
      chain = next;
    }
  }

 private:
  template <class, class>
  friend class PtrLinkedListIterator;

  // Removes the link after `prev` (the head when prev is null) and returns its element.
  T* unlink(Link* prev, Link* link) {
    if (prev) prev->next_ = link->next(); else head_ = link->next();
    if (last_ == link) last_ = prev;
    --count_;
    T* p = link->info();
    delete link;
    return p;
  }

  Link* linkAt(size_t i) const {
    Link* l = head_;
    while (i--) l = l->next();
    return l;
  }
  Link* checkedLink(size_t i) const {
    if (i >= count_) throwBoundsErr(i, count_);
    return linkAt(i);
  }

  Link* head_ = nullptr;
  Link* last_ = nullptr;
  size_t count_ = 0;
};

// Walks a list: each call of operator() advances and returns the next element,
// null after the last (so a null element also ends a walk). remove() takes the
// current element off the list; the walk goes on with the one that followed it.
template <class T, class Match>
class PtrLinkedListIterator {
 public:
  using List = PtrLinkedList<T, Match>;
  using Link = typename List::Link;

  explicit PtrLinkedListIterator(List& list) : list_(&list) {}

  T* operator()() {
    if (done_) return nullptr;
    Link* next = current_ ? current_->next() : list_->firstLink();
    if (next == nullptr) {
      done_ = true;
      current_ = nullptr;
      return nullptr;
    }
    current_ = next;
    return next->info();
  }
  // Advances; true when it is on an element.
  bool operator++() {
    (*this)();
    return current_ != nullptr;
  }
  // The current element; null before the first call and after the end.
  T* key() const { return current_ ? current_->info() : nullptr; }
  void reset() {
    current_ = nullptr;
    done_ = false;
  }
  T* remove() {
    if (!current_) return nullptr;
    Link* prev = nullptr;
    for (Link* l = list_->firstLink(); l != current_; l = l->next()) prev = l;
    T* p = list_->unlink(prev, current_);
    current_ = prev;
    return p;
  }

 private:
  List* list_;
  Link* current_ = nullptr;
  bool done_ = false;
};

}  // namespace rw_detail
