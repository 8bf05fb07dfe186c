// CMAttribute: a configuration attribute, a key with an ordered list of text
// values, and its text form "keyInAppl;applType;count;value;value;...;" in
// which ';' and '>' inside a value are doubled and an empty value after
// another is written as a blank. The values lie in one buffer, each followed
// by a TAB, the whole followed by a NUL; the buffer starts in a 10-byte inline
// area and moves to a block of the framework heap when the values outgrow it.
// No value holds a TAB (setValue stores a TAB as a blank) or ends in a blank.
//
// CMAttributeIterator walks the values; the number formatters itoa, _ltoa and
// citoa write signed decimal numbers.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "rw/cstring.h"
#include "zgt/framework/attribute_key.h"
#include "zgt/framework/collectable.h"

namespace zgt {

class CMConfigHandle;
class CMAttributeIterator;

class CMAttribute : public CMCollectable {
 public:
  static constexpr int kInlineSize = 10;
  // The number of UTF-8 description keys.
  static constexpr int kUTF8DescAttrCount = 21;

  CMAttribute();
  CMAttribute(short keyInAppl, short applType);
  explicit CMAttribute(const CMAttributeKey& key);
  // Parsed from the text form; extended not 0 reads doubled ';' and '>' back
  // as single characters. The key, the application type and the count are
  // read as atoi reads them (a negative count reads values until the text
  // runs out); a malformed text gives what was read before the fault.
  CMAttribute(const char* text, int extended);
  CMAttribute(const CMAttribute& other);
  CMAttribute& operator=(const CMAttribute& other);
  ~CMAttribute() override;

  // Drops the values and the heap block; the key stays.
  void reset();
  // Drops the values and keeps the buffer.
  void clearValues();
  void setKey(const CMAttributeKey& key) { key_ = key; }

  CMAttributeKey getAttrKey() const { return key_; }
  CMAttributeKey getFullAttrKey() const { return key_; }
  short getApplAttrKey() const { return key_.getApplAttrKey(); }
  short getAttrApplType() const { return key_.getAttrApplType(); }
  int getCount() const { return attrCount_; }

  // Appends one value: null is empty, markers of description keys are
  // replaced, a TAB becomes a blank, trailing blanks are cut.
  void setValue(const char* value);
  void setValue(long value);
  void setHandleValue(const CMConfigHandle& handle);

  // Readers of value index (from 0); a missing value reads as empty.
  int getValueLength(int index) const;
  void getValue(char* buffer, int length, int index) const;
  void getValue(RWCString& value, int index) const;
  // Value index as an integer: when every character of its first 19 (the
  // ones the check looks at) is one of "-0123456789" (an empty value passes),
  // valid 1 and the decimal reading of the whole value, as atoi reads it
  // ("00000000000000000007" is 7). Otherwise, with no value index, or for a
  // value that integerUnreadable names, 0 with valid 0.
  int getValue(int& valid, int index) const;
  // Value index as a decimal integer with nothing else in it (an optional '-'
  // and at least one digit, of any length) that fits 32 bits: true, and value
  // set. Unlike getValue(int&, int), an empty value, "12abc", "1-2" or " 7"
  // is no integer.
  bool getInteger(int& value, int index) const;
  // True for a value that the check of its first 19 characters passes but
  // that is no number that fits 32 bits: a character other than a digit
  // after the first 19, or a number past 32 bits ("0000000000000000000x",
  // "99999999999"). getValue(int&, int) reads it as no number; whoever acts
  // on the number refuses it, since read over part of its text, or held at
  // the end of the range, it would be a number nobody sent.
  bool integerUnreadable(int index) const;
  void getCharValue(char* buffer, int length, int index) const;
  CMConfigHandle getHandleValue(int index) const;

  int isNull() const;
  int doesValueExist(int value) const;
  int doesValueExist(const char* value) const;
  int doesHandleExist(const CMConfigHandle& handle) const;
  int operator==(const CMAttribute& other) const;
  void removeValue(int index);

  RWClassID isA() const override { return CMAttributeID; }
  static RWClassID classIsA() { return CMAttributeID; }
  // Equal keys (the other object is an attribute).
  bool isEqual(const RWCollectable* other) const override;
  unsigned hash() const override { return static_cast<unsigned>(key_.getFullAttrKey()); }

  // Room for the text form with its terminator.
  int getCharAttributeSize() const;
  // The text form, cut to length - 1 characters and terminated; the rest of
  // the buffer is zero.
  void getCharAttribute(char* buffer, int length) const;

  // True when the length characters at text are one attribute's text form
  // with nothing left over: three decimal numbers (the key within the
  // application and the application type, each within a short, and the
  // count), each ended by ';', then exactly count values (with a negative
  // count, any number of them up to the text's end) each ended by an
  // undoubled ';' (with extended not 0, '>' inside a value only doubled).
  // The reader takes what it can of any other text; the requests refuse it.
  static bool isWellFormedText(const char* text, size_t length, int extended);

  static int isUTF8DescAttr(int packedKey);
  static const int* getUTF8DescAttrID(int& count);
  // The earliest marker in text (row set to its row, -1 when none).
  static const char* searchSpecString(const char* text, int& row);
  // A block of the memory manager with every marker replaced by its
  // character, or null when nothing is to be replaced; the caller frees it
  // with freeSpecString.
  char* replaceSpecString(const char* text) const;
  static void freeSpecString(char* block);

  void print() const;

 private:
  friend class CMAttributeIterator;

  void append(const char* value, int count);
  void grow(int count);
  void releaseBlock();
  void copyFrom(const CMAttribute& other);
  void parse(const char* text, int extended);
  // Takes length bytes at offset out of the buffer (one value with its TAB).
  void cut(int offset, int length);

  char inline_[kInlineSize];
  char* buffer_;
  int32_t allocated_ = 0;
  CMAttributeKey key_;
  int32_t attrCount_ = 0;
  int32_t storageFree_ = kInlineSize;
  int32_t nextAvail_ = 0;
  mutable int32_t sizeOfCharAttr_ = -1;
  int32_t symbolicRefs_ = 0;
};

class CMAttributeIterator : public CMMemoryManager {
 public:
  explicit CMAttributeIterator(const CMAttribute& attribute);
  CMAttributeIterator(const CMAttributeIterator& other) = default;
  CMAttributeIterator& operator=(const CMAttributeIterator& other) = default;
  ~CMAttributeIterator() override = default;

  void reset();
  // Moves to the next value; 0 at the end.
  int next();
  // Moves to value index; 1 when reached (also for the index after the last).
  int set(int index);
  int done() const { return index_ >= attribute_->attrCount_ ? 1 : 0; }
  int operator==(const CMAttributeIterator& other) const {
    return attribute_ == other.attribute_ && index_ == other.index_ ? 1 : 0;
  }
  CMAttributeIterator operator+(int count) const;
  CMAttributeIterator operator++();

  // The current value, as the attribute's readers of the same names.
  int getValueLength() const;
  void getValue(char* buffer, int length) const;
  void getCharValue(char* buffer, int length) const;
  int getValue(int& valid) const;
  CMConfigHandle getHandleValue() const;
  // Takes the current value out; the iterator then stands on the next one.
  void remove();

 private:
  friend class CMAttribute;
  // Characters of the current value (0 when done).
  int valueChars() const;
  const char* current() const { return attribute_->buffer_ + position_; }

  const CMAttribute* attribute_;
  int32_t index_ = 0;
  int32_t position_ = 0;  // offset of the current value in the buffer
};

// Signed decimal; the radix is not used (the system passes 10).
char* itoa(int value, char* buffer, int radix);
char* _ltoa(long value, char* buffer, int radix);
// Writes its one long argument with "%li".
char* citoa(char* buffer, ...);
char* citoa(char* buffer, va_list arguments);

}  // namespace zgt
