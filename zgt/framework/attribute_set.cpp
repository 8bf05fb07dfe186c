/*
 * Turns the framed text form into a hash table of heap-allocated attributes and back. Assignment
 * from text cuts a work copy at the member ends and lets CMAttribute parse each piece; it does not
 * call isWellFormedText, so a caller that must refuse bad text asks that first. Key lookup goes
 * through findAttrKey, on which unique insertion, copying, comparison and the value readers rest.
 * Members belong to the table from insertion until clearAndDestroy deletes them.
 */
#include "zgt/framework/attribute_set.h"

#include <cstring>
#include <vector>

#include "zgt/framework/function_trace.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZDWCCMAS";
// Set texts up to this size are parsed in a work copy on the stack.
constexpr size_t kLocalWorkSize = 1024;

// The '>' that ends the member starting at text: the first '>' not followed
// by another; a doubled '>' belongs to a value. Null when there is none.
template <typename Char>
Char* memberEnd(Char* text) {
  // Stepping by two consumes a doubled '>' as a pair: in "a>>b>" the search passes indexes 1 and 2
  // and returns index 4, and in ">>>" the third one ends the member. p[1] is at worst the
  // terminating NUL.
  for (Char* p = std::strchr(text, '>'); p != nullptr; p = std::strchr(p + 2, '>')) {
    if (p[1] != '>') return p;
  }
  return nullptr;
}

}  // namespace

CMAttributeSet::CMAttributeSet() : RWHashTable(kBuckets) {}

// The flag has to be set before the body runs, because the assignment parses every member with it.
CMAttributeSet::CMAttributeSet(const char* text, int extended) : RWHashTable(kBuckets), extended_(extended) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttributeSet::CMAttributeSet(text)", ZDW_TRACE_PUBLIC);
  *this = text;
}

// The table base starts empty instead of being copied from other: two sets holding the same member
// pointers would both delete them.
CMAttributeSet::CMAttributeSet(const CMAttributeSet& other) : RWHashTable(kBuckets), CMMemoryManager(other) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttributeSet::CMAttributeSet(copy)", ZDW_TRACE_MINOR);
  *this = other;
}

CMAttributeSet::~CMAttributeSet() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttributeSet::~CMAttributeSet", ZDW_TRACE_MINOR);
  // Pointers handed out by findAttrKey or getFirst dangle from here on.
  clearAndDestroy();
}

CMAttribute* CMAttributeSet::findAttrKey(const CMAttributeKey& key) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttributeSet::findAttrKey", ZDW_TRACE_MINOR);
  // Hash and isEqual of an attribute look at the key alone, so a probe without values finds the
  // member. The result is the set's own object, not a copy.
  CMAttribute probe(key);
  return static_cast<CMAttribute*>(find(&probe));
}

CMAttribute* CMAttributeSet::findAttrKey(const CMAttributeKey& key) {
  // The cast selects the const overload; without it this function would call itself without end.
  return static_cast<const CMAttributeSet*>(this)->findAttrKey(key);
}

CMAttribute* CMAttributeSet::findAttrKey(short keyInAppl, short applType) const {
  return findAttrKey(CMAttributeKey(keyInAppl, applType));
}

CMAttribute* CMAttributeSet::findAttrKey(short keyInAppl, short applType) {
  return findAttrKey(CMAttributeKey(keyInAppl, applType));
}

int CMAttributeSet::insertIfUnique(CMAttribute* attribute) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttributeSet::insertIfUnique", ZDW_TRACE_MINOR);
  // Null is tested first because the key is read through the pointer.
  if (attribute == nullptr || findAttrKey(attribute->getFullAttrKey()) != nullptr) return ZGT_TRACE_RESULT(0);
  insert(attribute);
  return ZGT_TRACE_RESULT(1);
}

void CMAttributeSet::operator=(const CMAttributeSet& other) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttributeSet::operator=(set)", ZDW_TRACE_MINOR);
  // Without this test, self-assignment would delete the members it is about to copy.
  if (this == &other) return;
  clearAndDestroy();
  copyInto(other);
}

CMAttributeSet& CMAttributeSet::operator=(const char* text) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttributeSet::operator=(text)", ZDW_TRACE_PUBLIC);
  clearAndDestroy();
  if (text == nullptr) return *this;
  const size_t length = std::strlen(text);
  char local[kLocalWorkSize];
  std::vector<char> large;
  char* work = local;
  // Parsing writes into the text, so it needs a copy. 1023 characters and the NUL just fill the
  // local array; 1024 go to the vector, which is declared outside this block to outlive it.
  if (length >= kLocalWorkSize) {
    large.resize(length + 1);
    work = large.data();
  }
  std::memcpy(work, text, length + 1);
  for (char* p = work; *p == '<';) {
    char* end = memberEnd(p + 1);
    if (end == nullptr) break;  // the unfinished member is dropped
    *end = '\0';
    // The NUL written over the closing '>' ends the text the attribute reads. Unlike
    // insertIfUnique, nothing here looks for the key first.
    insert(new CMAttribute(p + 1, extended_));
    p = end + 1;
  }
  return *this;
}

bool CMAttributeSet::isWellFormedText(const char* text) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttributeSet::isWellFormedText", ZDW_TRACE_MINOR);
  // Null passes because assignment from null text likewise gives an empty set.
  if (text == nullptr) return ZGT_TRACE_RESULT(true);
  const char* p = text;
  while (*p == '<') {
    const char* end = memberEnd(p + 1);
    // The length leaves out both frame characters: in "<9;1;0;>" end is at index 7, giving 7 - 0 -
    // 1 = 6 for "9;1;0;".
    if (end == nullptr || !CMAttribute::isWellFormedText(p + 1, static_cast<size_t>(end - p - 1), 1))
      return ZGT_TRACE_RESULT(false);
    p = end + 1;
  }
  // A blank-padded column value ends in blanks.
  while (*p == ' ') ++p;
  return ZGT_TRACE_RESULT(*p == '\0');
}

int CMAttributeSet::operator==(const CMAttributeSet& other) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttributeSet::operator==", ZDW_TRACE_MINOR);
  // Equal counts let the walk below go one way: with distinct keys, once each member here has its
  // match, other has no room for an extra one.
  if (entries() != other.entries()) return ZGT_TRACE_RESULT(0);
  int equal = 1;
  // other is claimed by hand while the iterator claims this set, so the loop leaves by break, not
  // return, to reach doneWith.
  other.okToUse(LockShared, LockWait);
  CMAttributeSetIterator members(const_cast<CMAttributeSet&>(*this), LockShared);
  while (CMAttribute* member = members.getNext()) {
    const CMAttribute* match = other.findAttrKey(member->getAttrKey());
    if (match == nullptr || !(*member == *match)) {
      equal = 0;
      break;
    }
  }
  other.doneWith(LockShared);
  return ZGT_TRACE_RESULT(equal);
}

void CMAttributeSet::copyInto(const CMAttributeSet& other) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttributeSet::copyInto", ZDW_TRACE_PUBLIC);
  CMAttributeSetIterator members(const_cast<CMAttributeSet&>(other), LockShared);
  while (CMAttribute* member = members.getNext()) {
    CMAttribute* copy = new CMAttribute(*member);
    // A member already present wins over the incoming one; the refused copy is still owned here
    // and must be deleted.
    if (!insertIfUnique(copy)) delete copy;
  }
}

CMAttribute* CMAttributeSet::getFirst() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttributeSet::getFirst", ZDW_TRACE_MINOR);
  RWHashTableIterator members(*this);
  // One step of a fresh iterator gives the first member in bucket order, not the one inserted
  // first, or null for an empty set.
  return static_cast<CMAttribute*>(members());
}

const CMAttribute* CMAttributeSet::getFirst() const { return const_cast<CMAttributeSet*>(this)->getFirst(); }

RWCString CMAttributeSet::getAttributeValue(const CMAttributeKey& key) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttributeSet::getAttributeValue", ZDW_TRACE_MINOR);
  RWCString value;
  // A missing member and an empty first value look the same to the caller; findAttrKey tells them
  // apart.
  if (const CMAttribute* member = findAttrKey(key)) member->getValue(value, 0);
  return value;
}

int CMAttributeSet::getNumericAttributeValue(const CMAttributeKey& key) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttributeSet::getNumericAttributeValue", ZDW_TRACE_MINOR);
  const CMAttribute* member = findAttrKey(key);
  if (member == nullptr) return ZGT_TRACE_RESULT(0);
  int valid = 0;
  // The valid flag is dropped, so a result of 0 may also be a real "0".
  return ZGT_TRACE_RESULT(member->getValue(valid, 0));
}

int CMAttributeSet::getCharAttributeSize() const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttributeSet::getCharAttributeSize", ZDW_TRACE_MINOR);
  // The 1 is for the set's terminator. Each member's size already counts a terminator, whose place
  // one frame character takes, and the added 1 covers the other: sizes 9 and 10 give 1 + 10 + 11 =
  // 22.
  int size = 1;
  RWHashTableIterator members(const_cast<CMAttributeSet&>(*this));
  while (RWCollectable* member = members()) size += static_cast<CMAttribute*>(member)->getCharAttributeSize() + 1;
  return ZGT_TRACE_RESULT(size);
}

void CMAttributeSet::getCharAttribute(char* buffer, int length) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttributeSet::getCharAttribute", ZDW_TRACE_PUBLIC);
  if (buffer == nullptr || length <= 0) return;
  std::memset(buffer, 0, static_cast<size_t>(length));
  // Every write stays before the buffer's last byte, which keeps the
  // terminator: a short buffer gets the text cut to length - 1 characters.
  int used = 0;
  const int last = length - 1;
  RWHashTableIterator members(const_cast<CMAttributeSet&>(*this));
  while (RWCollectable* member = members()) {
    if (used >= last) break;
    buffer[used++] = '<';
    // The member cuts and terminates its own text within what is left, so strlen then tells how
    // much was written. With length 6, "9;1;0;" gets 5 bytes and yields "9;1;"; used becomes 5,
    // equal to last, and the '>' is left out.
    static_cast<CMAttribute*>(member)->getCharAttribute(buffer + used, length - used);
    used += static_cast<int>(std::strlen(buffer + used));
    if (used >= last) break;
    buffer[used++] = '>';
  }
}

void CMAttributeSet::print() const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttributeSet::print", ZDW_TRACE_MINOR);
  ZGT_TRACE_LINE("----- Print of %d Attributes for Attribute Set @%p -----", static_cast<int>(entries()),
                 static_cast<const void*>(this));
  RWHashTableIterator members(const_cast<CMAttributeSet&>(*this));
  while (RWCollectable* member = members()) static_cast<CMAttribute*>(member)->print();
  ZGT_TRACE_LINE("----- End of Attributes -----");
}

CMAttributeSetIterator::CMAttributeSetIterator(CMAttributeSet& set, _LockRequestType type)
    : RWHashTableIterator(set), set_(set), type_(type) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttributeSetIterator::CMAttributeSetIterator", ZDW_TRACE_MINOR);
  // Claiming here and releasing in the destructor with the same type keeps the pair matched
  // however a loop is left. The set is held by reference and must outlive the iterator.
  set_.okToUse(type_, LockWait);
}

CMAttributeSetIterator::~CMAttributeSetIterator() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttributeSetIterator::~CMAttributeSetIterator", ZDW_TRACE_MINOR);
  set_.doneWith(type_);
}

}  // namespace zgt
