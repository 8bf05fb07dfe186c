// CMAttributeSet: the attributes of one configuration object, in a hash table
// of 53 buckets keyed by the attribute key (iteration goes bucket 0 to 52,
// within a bucket in insertion order). The set owns its members. Its text form
// is each member's text framed by '<' and '>', in iteration order; nothing
// separates the members, and the first '>' not followed by another ends one.
//
// okToUse and doneWith are where a set guarding itself with a lock would lock
// and unlock; this set takes no lock.
#pragma once

#include "rw/cstring.h"
#include "rw/hashtab.h"
#include "zgt/framework/attribute.h"
#include "zgt/framework/lock.h"

namespace zgt {

class CMAttributeSet : public RWHashTable, public CMMemoryManager {
 public:
  static constexpr size_t kBuckets = 53;

  // Extended-format flag 1.
  CMAttributeSet();
  CMAttributeSet(const char* text, int extended);
  // Extended-format flag 1, the other set's members copied.
  CMAttributeSet(const CMAttributeSet& other);
  ~CMAttributeSet() override;

  static void* operator new(std::size_t size) { return CMMemoryManager::operator new(size); }
  static void operator delete(void* block, std::size_t size) noexcept { CMMemoryManager::operator delete(block, size); }

  virtual CMAttribute* findAttrKey(const CMAttributeKey& key) const;
  virtual CMAttribute* findAttrKey(const CMAttributeKey& key);
  virtual CMAttribute* findAttrKey(short keyInAppl, short applType) const;
  virtual CMAttribute* findAttrKey(short keyInAppl, short applType);
  // Room for the text form with its terminator.
  virtual int getCharAttributeSize() const;
  // The text form, cut to length - 1 characters and terminated.
  virtual void getCharAttribute(char* buffer, int length) const;
  // 0 (the attribute stays the caller's) when its key is present.
  virtual int insertIfUnique(CMAttribute* attribute);
  // Replaces the members with copies of the other's; the flag stays.
  virtual void operator=(const CMAttributeSet& other);
  // Replaces the members with those parsed from the text.
  virtual CMAttributeSet& operator=(const char* text);
  // True when the whole text reads as members (each '<', an attribute's text
  // form well formed in the extended format, '>'), blanks at most after the
  // last one; the empty text is an empty set. The reader stops silently at
  // whatever else it meets, which would leave part of a request unread.
  static bool isWellFormedText(const char* text);
  virtual int operator==(const CMAttributeSet& other) const;
  // Adds copies of the other's members whose keys are not present.
  virtual void copyInto(const CMAttributeSet& other);
  virtual CMAttribute* getFirst();
  virtual const CMAttribute* getFirst() const;
  virtual int okToUse(_LockRequestType, _WaitRequestType) { return 0; }
  virtual void doneWith(_LockRequestType) {}
  virtual int okToUse(_LockRequestType, _WaitRequestType) const { return 0; }
  virtual void doneWith(_LockRequestType) const {}
  // The first value of the member with the key; empty when there is none.
  virtual RWCString getAttributeValue(const CMAttributeKey& key) const;
  // The first value of the member with the key as a number; 0 when there is
  // none or the value is no number.
  virtual int getNumericAttributeValue(const CMAttributeKey& key) const;

  RWClassID isA() const { return CMAttributeSetID; }
  void print() const;

 private:
  int extended_ = 1;
};

class CMAttributeSetIterator : public RWHashTableIterator, public CMMemoryManager {
 public:
  CMAttributeSetIterator(CMAttributeSet& set, _LockRequestType type);
  ~CMAttributeSetIterator() override;
  CMAttributeSetIterator(const CMAttributeSetIterator&) = delete;
  CMAttributeSetIterator& operator=(const CMAttributeSetIterator&) = delete;

  // The next member, null after the last.
  CMAttribute* getNext() { return static_cast<CMAttribute*>((*this)()); }

 private:
  CMAttributeSet& set_;
  _LockRequestType type_;
};

}  // namespace zgt
