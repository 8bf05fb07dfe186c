/*
 * Keeps a keyed attribute whose values are packed into one character buffer, and converts it to
 * and from a ';'-separated text form. New values pass through setValue, which translates markers
 * and trims, then through append, which ends each with a TAB. Reading goes the other way: an
 * iterator walks from TAB to TAB, and the indexed getters position such an iterator and read
 * through it. The bytes used and the bytes free are counted separately, and the two must add up to
 * the buffer's capacity. The text writer doubles ';' and '>' inside values, and parse feeds what
 * it reads back through setValue.
 */
#include "zgt/framework/attribute.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "zgt/framework/config_handle.h"
#include "zgt/framework/exception.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/utilities.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZDWCCMAT";

// The packed keys of the UTF-8 description attributes.
constexpr int myDescName[CMAttribute::kUTF8DescAttrCount] = {6,    7,    13,   46,   96,   103,  6105,
                                                             6107, 6109, 6110, 6138, 6142, 6148, 6174,
                                                             7230, 7373, 7391, 7598, 7651, 8174, 8190};

// The marker sequences that stand for '<', '>' and ';' in description texts.
constexpr int specCharTblLen = 3;
// The table rows, the comparison in searchSpecString and the skip in replaceSpecString all rely on
// this one length.
constexpr int kMarkerLength = 6;
struct SpecialCharacter {
  char character;
  unsigned char marker[kMarkerLength];
};
// The three markers start with the same byte 0xFE and differ only in their last two bytes, so a
// match needs all six. 0xFE never occurs in valid UTF-8, which keeps a marker apart from ordinary
// text.
constexpr SpecialCharacter specTbl[specCharTblLen] = {
    {'<', {0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF0}},
    {'>', {0xFE, 0xFD, 0xFC, 0xFB, 0xF0, 0xFA}},
    {';', {0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF1}},
};

// The integer check reads no more than this many characters of a value.
constexpr int kIntegerCheckLength = 19;
// A handle value is read from no more than this many characters.
constexpr int kHandleTextLength = 47;

// How the integer reading takes a value.
enum class IntegerReading {
  Number,      // a number that fits 32 bits
  NoNumber,    // the check refuses it: a character of its first 19 is none of "-0123456789"
  Unreadable,  // the check passes it, but the whole value is no such number
};

bool isNumberCharacter(char c) { return c == '-' || (c >= '0' && c <= '9'); }

// The check looks at the first 19 characters (an empty value passes); the
// number is the decimal reading of the whole value, as atoi reads it. Past the
// first 19, a character other than a digit, or a number past 32 bits, makes
// the value unreadable: read over part of its text, or held at the end of the
// range, it would be a number nobody sent.
IntegerReading readInteger(const char* value, int chars, int& number) {
  // Set first, so that a refused value leaves 0 in the caller's variable.
  number = 0;
  // The value lies inside the attribute's buffer with a TAB after it, not a terminator, so the
  // scan has to be bounded by its length. Example: "12x" fails within this span and is NoNumber,
  // while nineteen digits followed by "0x" pass here and become Unreadable at the next test.
  const int checked = std::min(chars, kIntegerCheckLength);
  if (!std::all_of(value, value + checked, isNumberCharacter)) return IntegerReading::NoNumber;
  if (!std::all_of(value + checked, value + chars, [](char c) { return c >= '0' && c <= '9'; }))
    return IntegerReading::Unreadable;
  int32_t read = 0;
  if (!CMAtoiFits(value, static_cast<size_t>(chars), read)) return IntegerReading::Unreadable;
  number = read;
  return IntegerReading::Number;
}

// snprintf returns the length without the terminator and counts the sign, so -12 gives 3.
int decimalWidth(long value) {
  char digits[24];
  return std::snprintf(digits, sizeof digits, "%ld", value);
}

// Appends to a caller's buffer, never beyond its last byte, which stays for
// the terminator.
class BoundedText {
 public:
  // The length must be at least 1, which the callers check first; end_ is the byte kept for the
  // terminator.
  BoundedText(char* buffer, int length) : next_(buffer), end_(buffer + length - 1) {}
  void put(char c) {
    if (next_ < end_) *next_++ = c;
  }
  void put(const char* text) {
    while (*text != '\0') put(*text++);
  }
  // Puts both characters or neither, so that a cut never splits a doubled one.
  void putPair(char c) {
    // Moving end_ back closes the text for good. With a 4-byte buffer and the value "ab;c", one
    // byte is left when the pair arrives; the result is "ab", and the later 'c' can't slip in
    // behind the dropped ';'.
    if (end_ - next_ < 2) {
      end_ = next_;
      return;
    }
    *next_++ = c;
    *next_++ = c;
  }
  // Needs no bounds check, because next_ never passes end_, which is still inside the buffer.
  void terminate() { *next_ = '\0'; }

 private:
  char* next_;
  char* end_;
};

}  // namespace

// Construction.

CMAttribute::CMAttribute() : buffer_(inline_) { inline_[0] = '\0'; }

CMAttribute::CMAttribute(short keyInAppl, short applType) : CMAttribute() { key_ = CMAttributeKey(keyInAppl, applType); }

CMAttribute::CMAttribute(const CMAttributeKey& key) : CMAttribute() { key_ = key; }

// Bad text raises nothing here: parse simply stops, and the attribute keeps the key and the values
// read up to that point. isWellFormedText is the separate, strict check.
CMAttribute::CMAttribute(const char* text, int extended) : CMAttribute() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::CMAttribute(text)", ZDW_TRACE_MINOR);
  parse(text, extended);
}

CMAttribute::CMAttribute(const CMAttribute& other) : CMCollectable(other), buffer_(inline_) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::CMAttribute(copy)", ZDW_TRACE_MINOR);
  copyFrom(other);
}

CMAttribute& CMAttribute::operator=(const CMAttribute& other) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::operator=", ZDW_TRACE_MINOR);
  // Needed because the next step gives up the block that copyFrom would then read from.
  if (this == &other) return *this;
  releaseBlock();
  copyFrom(other);
  return *this;
}

CMAttribute::~CMAttribute() { releaseBlock(); }

// Expects buffer_ to point at inline_ already, as the copy constructor and releaseBlock leave it;
// a block still held here would be lost. The copy takes the source's whole capacity, not just its
// used bytes, so both counters can be taken over unchanged.
void CMAttribute::copyFrom(const CMAttribute& other) {
  const int32_t capacity = other.nextAvail_ + other.storageFree_;
  if (capacity > kInlineSize) {
    buffer_ = static_cast<char*>(CMMemoryManager::operator new(static_cast<size_t>(capacity)));
    allocated_ = capacity;
  }
  // One byte more than the used ones, for the terminator, which nextAvail_ doesn't count.
  std::memcpy(buffer_, other.buffer_, static_cast<size_t>(other.nextAvail_) + 1);
  key_ = other.key_;
  attrCount_ = other.attrCount_;
  storageFree_ = other.storageFree_;
  nextAvail_ = other.nextAvail_;
  sizeOfCharAttr_ = other.sizeOfCharAttr_;
  symbolicRefs_ = other.symbolicRefs_;
}

// Puts the buffer back to inline_ but leaves the counters and the inline text alone, so a caller
// that goes on using the object must set them to match. allocated_ is handed to the sized delete
// and therefore has to be the exact size that was requested.
void CMAttribute::releaseBlock() {
  if (buffer_ != inline_) CMMemoryManager::operator delete(buffer_, static_cast<size_t>(allocated_));
  buffer_ = inline_;
  allocated_ = 0;
}

// Drops the values and the heap block as well, returning to the inline buffer. The key stays.
// clearValues is the variant that keeps the block for refilling.
void CMAttribute::reset() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::reset", ZDW_TRACE_MINOR);
  releaseBlock();
  inline_[0] = '\0';
  attrCount_ = 0;
  storageFree_ = kInlineSize;
  nextAvail_ = 0;
  sizeOfCharAttr_ = -1;
  symbolicRefs_ = 0;
}

void CMAttribute::clearValues() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::clearValues", ZDW_TRACE_MINOR);
  // The used bytes go back to the free ones, so the sum remains the capacity of the buffer,
  // whether inline or heap.
  storageFree_ += nextAvail_;
  nextAvail_ = 0;
  attrCount_ = 0;
  buffer_[0] = '\0';
  sizeOfCharAttr_ = -1;
  symbolicRefs_ = 0;
}

// Adding values.

void CMAttribute::setValue(const char* value) {
  // Adds a value after the existing ones and replaces none of them. Null counts as an empty value,
  // and an empty value is still stored, as a lone TAB.
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::setValue", ZDW_TRACE_MINOR);
  if (value == nullptr) value = "";
  char* replaced = isUTF8DescAttr(static_cast<int>(key_.getFullAttrKey())) ? replaceSpecString(value) : nullptr;
  if (replaced != nullptr) value = replaced;
  // Tested after the markers are replaced. The flag covers the attribute as a whole: removing the
  // value that set it doesn't clear it, only reset and clearValues do.
  if (std::strchr(value, '&') != nullptr) symbolicRefs_ = 1;
  // A TAB is stored as a blank, so trailing TABs are cut with the blanks.
  size_t count = std::strlen(value);
  while (count > 0 && (value[count - 1] == ' ' || value[count - 1] == '\t')) --count;
  // Growing doubles sizes that end up in 32-bit members. For an empty attribute the limit is
  // 1073741823 - 2 = 1073741821 characters, and twice that, 2147483642, still fits.
  if (count > static_cast<size_t>(INT32_MAX / 2 - nextAvail_ - 2)) {
    // Released before the raise, since the normal release further down isn't reached on this path.
    freeSpecString(replaced);
    CMRaise(CMException(6158, 1, 0));
    throw std::bad_alloc();
  }
  append(value, static_cast<int>(count));
  freeSpecString(replaced);
  if (ZGT_TRACE_FLAGS() & RAS1_DETAIL) print();
}

// Numbers are stored as decimal text, so they are read back through the same iterator as other
// values.
void CMAttribute::setValue(long value) {
  char digits[32];
  _ltoa(value, digits, 10);
  setValue(digits);
}

void CMAttribute::setHandleValue(const CMConfigHandle& handle) {
  // The handle is kept as text too; getHandleValue on the iterator turns it back.
  char hex[CMConfigHandle::ExtHandleSize];
  handle.getExternChar(hex, sizeof hex);
  setValue(hex);
}

// Makes room for count characters plus the TAB and the terminator, hence the 2. Example: with 10
// bytes used, 6 free and a count of 20, the capacity is 16, the new size is max(32, 50) = 50, and
// 40 bytes are free afterwards, so the loop ends.
void CMAttribute::grow(int count) {
  while (count > storageFree_ - 2) {
    const int64_t capacity = static_cast<int64_t>(nextAvail_) + storageFree_;
    const int64_t size = std::max(2 * capacity, 2 * static_cast<int64_t>(count) + nextAvail_);
    char* block = static_cast<char*>(CMMemoryManager::operator new(static_cast<size_t>(size)));
    // The old content must be copied before releaseBlock, which frees the block it may lie in.
    // Used bytes and value count don't change by growing.
    std::memcpy(block, buffer_, static_cast<size_t>(nextAvail_) + 1);
    releaseBlock();
    buffer_ = block;
    allocated_ = static_cast<int32_t>(size);
    storageFree_ = static_cast<int32_t>(size) - nextAvail_;
  }
}

// Stores a value that setValue has already trimmed. Adding "ab" to an empty attribute leaves 'a',
// 'b', TAB and the terminator in the buffer, with nextAvail_ at 3 and storageFree_ 3 lower; the
// terminator is overwritten by the next value.
void CMAttribute::append(const char* value, int count) {
  grow(count);
  char* target = buffer_ + nextAvail_;
  std::memcpy(target, value, static_cast<size_t>(count));
  // A TAB inside the value would otherwise be taken for its end and shift the index of the values
  // behind it.
  std::replace(target, target + count, '\t', ' ');
  target[count] = '\t';
  target[count + 1] = '\0';
  storageFree_ -= count + 1;
  nextAvail_ += count + 1;
  ++attrCount_;
  // -1 marks the cached text size as unknown; code that changes the stored values has to set it
  // again.
  sizeOfCharAttr_ = -1;
}

// Reading values.

int CMAttribute::getValueLength(int index) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::getValueLength", ZDW_TRACE_MINOR);
  CMAttributeIterator values(*this);
  // The length includes the terminator, so an index that can't be reached gives 1, the same as an
  // empty value.
  return ZGT_TRACE_RESULT(values.set(index) ? values.getValueLength() : 1);
}

void CMAttribute::getValue(char* buffer, int length, int index) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::getValue(char*)", ZDW_TRACE_MINOR);
  CMAttributeIterator values(*this);
  if (values.set(index)) {
    values.getValue(buffer, length);
  } else if (buffer != nullptr && length > 0) {
    buffer[0] = '\0';
  }
  if (ZGT_TRACE_FLAGS() & RAS1_DETAIL) print();
}

void CMAttribute::getValue(RWCString& value, int index) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::getValue(RWCString&)", ZDW_TRACE_MINOR);
  CMAttributeIterator values(*this);
  // set also accepts the index just past the last value, so done() has to be asked as well before
  // current() is used.
  if (values.set(index) && !values.done()) {
    value = RWCString(values.current(), static_cast<size_t>(values.valueChars()));
  } else {
    value = RWCString();
  }
  if (ZGT_TRACE_FLAGS() & RAS1_DETAIL) ZGT_TRACE_LINE("Value='%s'", value.data());
}

// A result of 0 means the number 0 only when valid is 1; an index out of range and a value that
// isn't a number both give 0 with valid at 0.
int CMAttribute::getValue(int& valid, int index) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::getValue(int&)", ZDW_TRACE_MINOR);
  CMAttributeIterator values(*this);
  int result = 0;
  valid = 0;
  if (values.set(index)) result = values.getValue(valid);
  if (ZGT_TRACE_FLAGS() & RAS1_DETAIL) print();
  return ZGT_TRACE_RESULT(result);
}

bool CMAttribute::getInteger(int& value, int index) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::getInteger", ZDW_TRACE_MINOR);
  CMAttributeIterator values(*this);
  if (!values.set(index) || values.done()) return false;
  return CMReadInteger(values.current(), static_cast<size_t>(values.valueChars()), value);
}

// Tells apart the two failures that getValue(int&) reports alike: true only for a value that
// passes the character check but can't be read as a 32-bit number, false for plain text or a
// missing index.
bool CMAttribute::integerUnreadable(int index) const {
  CMAttributeIterator values(*this);
  if (!values.set(index) || values.done()) return false;
  int number = 0;
  return readInteger(values.current(), values.valueChars(), number) == IntegerReading::Unreadable;
}

void CMAttribute::getCharValue(char* buffer, int length, int index) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::getCharValue", ZDW_TRACE_MINOR);
  CMAttributeIterator values(*this);
  if (values.set(index)) {
    values.getCharValue(buffer, length);
  } else if (buffer != nullptr && length > 0) {
    buffer[0] = '\0';
  }
  if (ZGT_TRACE_FLAGS() & RAS1_DETAIL) print();
}

// An index that can't be reached returns a default-constructed handle.
CMConfigHandle CMAttribute::getHandleValue(int index) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::getHandleValue", ZDW_TRACE_MINOR);
  CMAttributeIterator values(*this);
  CMConfigHandle handle;
  if (values.set(index)) handle = values.getHandleValue();
  if (ZGT_TRACE_FLAGS() & RAS1_DETAIL) print();
  return handle;
}

// Queries.

int CMAttribute::isNull() const { return nextAvail_ == attrCount_ ? 1 : 0; }

int CMAttribute::doesValueExist(int value) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::doesValueExist(int)", ZDW_TRACE_MINOR);
  for (CMAttributeIterator values(*this); !values.done(); values.next()) {
    int valid = 0;
    // The call fills valid before the right side of && reads it. Without that test, a search for 0
    // would match every value that isn't a number, since those return 0 too.
    if (values.getValue(valid) == value && valid) return ZGT_TRACE_RESULT(1);
  }
  return ZGT_TRACE_RESULT(0);
}

// Compares with the stored form, in which TABs are blanks and trailing blanks are cut, so
// searching for "ab " doesn't find a value that was set as "ab ".
int CMAttribute::doesValueExist(const char* value) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::doesValueExist(char*)", ZDW_TRACE_MINOR);
  if (value == nullptr) return ZGT_TRACE_RESULT(0);
  const size_t length = std::strlen(value);
  for (CMAttributeIterator values(*this); !values.done(); values.next()) {
    // Lengths are compared first because a stored value ends in a TAB; this also keeps "ab" from
    // matching "abc".
    if (static_cast<size_t>(values.valueChars()) == length && std::memcmp(values.current(), value, length) == 0) {
      return ZGT_TRACE_RESULT(1);
    }
  }
  return ZGT_TRACE_RESULT(0);
}

int CMAttribute::doesHandleExist(const CMConfigHandle& handle) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::doesHandleExist", ZDW_TRACE_MINOR);
  for (CMAttributeIterator values(*this); !values.done(); values.next()) {
    if (values.getHandleValue() == handle) return ZGT_TRACE_RESULT(1);
  }
  return ZGT_TRACE_RESULT(0);
}

int CMAttribute::operator==(const CMAttribute& other) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::operator==", ZDW_TRACE_MINOR);
  // With equal counts, one strcmp over the whole buffer compares all values at once, TABs
  // included. The order of the values therefore matters.
  if (!(key_ == other.key_) || attrCount_ != other.attrCount_) return ZGT_TRACE_RESULT(0);
  // isNull compares bytes used with the number of values: each value takes at least its TAB, so
  // equality means that there are no values or only empty ones. A single "a" uses 2 bytes for 1
  // value and isn't null.
  if (isNull() && other.isNull()) return ZGT_TRACE_RESULT(1);
  return ZGT_TRACE_RESULT(std::strcmp(buffer_, other.buffer_) == 0 ? 1 : 0);
}

// Looks at the key alone, unlike operator==, so two attributes with the same key but different
// values are equal here.
bool CMAttribute::isEqual(const RWCollectable* other) const {
  return other != nullptr && other->isA() == CMAttributeID &&
         key_ == static_cast<const CMAttribute*>(other)->key_;
}

void CMAttribute::removeValue(int index) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::removeValue", ZDW_TRACE_MINOR);
  if (index < 0 || index >= attrCount_) return;
  CMAttributeIterator values(*this);
  if (values.set(index)) values.remove();
}

// Offset and length must cover one whole value with its TAB, as the iterator's remove passes them.
// Cutting "bc" from "a", "bc", "d" means offset 2 and length 3 with 7 bytes used: 7 - 2 - 3 + 1 =
// 3 bytes move down, the last being the terminator.
void CMAttribute::cut(int offset, int length) {
  std::memmove(buffer_ + offset, buffer_ + offset + length, static_cast<size_t>(nextAvail_ - offset - length) + 1);
  --attrCount_;
  storageFree_ += length;
  nextAvail_ -= length;
  sizeOfCharAttr_ = -1;
}

// The text form.

int CMAttribute::getCharAttributeSize() const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::getCharAttributeSize", ZDW_TRACE_MINOR);
  if (sizeOfCharAttr_ == -1) {
    int32_t doubled = 0;
    int32_t blanks = 0;
    for (int32_t i = 0; i < nextAvail_; ++i) {
      const char c = buffer_[i];
      if (c == ';' || c == '>') ++doubled;
      // An empty value after another one is written as a blank, which takes one byte more.
      if (c == '\t' && buffer_[i + 1] == '\t') ++blanks;
    }
    // The usual room: the values with their doubled characters and 14 bytes
    // more. The exact size is taken when it is larger (many empty values, long
    // numbers), so a text written into a buffer of this size is never cut.
    const int32_t usual = doubled + nextAvail_ + 14;
    // Example: the values "a;b", "" and "" with one-digit header numbers use 6 bytes, with 1
    // doubled character and 2 blanks. Exact is 3 + 3 + 6 + 1 + 2 + 1 = 16, which fits "6;0;3;a;;b;
    // ; ;" and its terminator; usual is 1 + 6 + 14 = 21 and wins.
    const int32_t exact = decimalWidth(getApplAttrKey()) + decimalWidth(getAttrApplType()) +
                          decimalWidth(attrCount_) + 3 + nextAvail_ + doubled + blanks + 1;
    sizeOfCharAttr_ = std::max(usual, exact);
  }
  return ZGT_TRACE_RESULT(sizeOfCharAttr_);
}

void CMAttribute::getCharAttribute(char* buffer, int length) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::getCharAttribute", ZDW_TRACE_MINOR);
  if (buffer == nullptr || length <= 0) return;
  // This also terminates the text: BoundedText leaves the last byte alone, and terminate() isn't
  // called here.
  std::memset(buffer, 0, static_cast<size_t>(length));
  BoundedText text(buffer, length);
  char number[24];
  text.put(itoa(getApplAttrKey(), number, 10));
  text.put(';');
  text.put(itoa(getAttrApplType(), number, 10));
  text.put(';');
  text.put(itoa(attrCount_, number, 10));
  text.put(';');
  for (const char* p = buffer_; *p != '\0'; ++p) {
    if (*p == ';' || *p == '>') {
      text.put(*p);
      text.put(*p);
    } else if (*p == '\t') {
      text.put(';');
      // Without the blank, two value ends would stand together as ";;" and be read as a doubled
      // ';' inside a value. On reading, setValue trims the blank away, so the value is empty
      // again.
      if (p[1] == '\t') text.put(' ');  // the next value is empty
    } else {
      text.put(*p);
    }
  }
  if (ZGT_TRACE_FLAGS() & RAS1_DETAIL) print();
}

namespace {

// A decimal number ended by ';' at p (an optional '-' when signed is set, then
// at least one digit, within 32 bits); p moves past the ';'.
bool numberField(const char*& p, const char* end, bool isSigned, int64_t& number) {
  const char* q = p;
  const bool negative = isSigned && q < end && *q == '-';
  if (negative) ++q;
  const char* const digits = q;
  number = 0;
  for (; q < end && *q >= '0' && *q <= '9'; ++q) {
    number = number * 10 + (*q - '0');
    // One past INT32_MAX is let through so that -2147483648 can be read; without a sign, the range
    // check below refuses it. Stopping here also keeps a long run of digits from overflowing 64
    // bits.
    if (number > static_cast<int64_t>(INT32_MAX) + 1) return false;
  }
  if (q == digits || q == end || *q != ';') return false;
  if (negative) number = -number;
  if (number < INT32_MIN || number > INT32_MAX) return false;
  p = q + 1;
  return true;
}

// The three leading numbers of the text form, each ended by ';': the key
// within the application and the application type (each within a short) and
// the count of values (a negative one: the values up to the text's end); p
// moves past the third ';'.
bool readHeader(const char*& p, const char* end, short& key, short& applType, int64_t& count) {
  int64_t keyNumber = 0, typeNumber = 0;
  if (!numberField(p, end, true, keyNumber) || !numberField(p, end, true, typeNumber) ||
      !numberField(p, end, true, count))
    return false;
  // key and applType are written only after both numbers fit, so the casts lose nothing.
  if (keyNumber < SHRT_MIN || keyNumber > SHRT_MAX || typeNumber < SHRT_MIN || typeNumber > SHRT_MAX) return false;
  key = static_cast<short>(keyNumber);
  applType = static_cast<short>(typeNumber);
  return true;
}

}  // namespace

// Works on terminated text. Text with fewer than three ';' yields no values, but the key is set as
// soon as the second one is found.
void CMAttribute::parse(const char* text, int extended) {
  if (text == nullptr) return;
  // The three leading numbers, each ended by ';'. atoi's reading stops at the
  // ';', so the fields are read in place.
  const char* end = std::strchr(text, ';');
  if (end == nullptr) return;
  const int32_t keyInAppl = CMAtoi(text);
  const char* field = end + 1;
  end = std::strchr(field, ';');
  if (end == nullptr) return;
  // The key has to be set before the first setValue, which uses it to decide whether markers are
  // replaced.
  key_ = CMAttributeKey(static_cast<short>(keyInAppl), static_cast<short>(CMAtoi(field)));
  field = end + 1;
  end = std::strchr(field, ';');
  if (end == nullptr) return;
  // A negative count reads values until the text runs out.
  int64_t remaining = CMAtoi(field);
  const char* p = end + 1;

  std::string value;
  value.reserve(256);
  while (remaining != 0) {
    value.clear();
    for (;;) {
      const char c = *p;
      if (c == '\0') return;  // the unfinished value is dropped
      if (c == ';') {
        // Looking one character ahead is within bounds, since p[1] is at worst the terminator.
        if (p[1] == ';') {
          // Only extended reading undoes the doubling: "a;;b" gives "a;b" with it and stays "a;;b"
          // without it.
          if (!extended) value += ';';
          value += ';';
          p += 2;
          continue;
        }
        ++p;
        break;
      }
      if (c == '>' && extended) {
        value += '>';
        // Both ">>" and a single '>' give one '>', so this is more lenient than isWellFormedText.
        p += p[1] == '>' ? 2 : 1;
        continue;
      }
      value += c;
      ++p;
    }
    setValue(value.c_str());
    --remaining;
  }
}


// Walks the text by the same separators as parse but stores nothing. It is bounded by length
// instead of a terminator, and it also refuses what parse skips over. "6;0;2;a;b;" passes;
// "6;0;1;a;b;" fails because "b;" is left over.
bool CMAttribute::isWellFormedText(const char* text, size_t length, int extended) {
  if (text == nullptr) return false;
  const char* p = text;
  const char* const end = text + length;
  short key = 0, applType = 0;
  int64_t count = 0;
  if (!readHeader(p, end, key, applType, count)) return false;
  // Every value takes at least its ';'. A negative count reads values until
  // the text runs out; each of them must still be ended.
  if (count > end - p) return false;
  for (int64_t i = 0; count < 0 ? p != end : i < count; ++i) {
    for (;;) {
      // A zero byte inside the length is refused too, because parse would stop there.
      if (p == end || *p == '\0') return false;  // the value never ends
      if (*p == ';') {
        if (p + 1 < end && p[1] == ';') {
          p += 2;
          continue;
        }
        ++p;
        break;
      }
      if (*p == '>' && extended) {
        // The writer doubles every '>' of a value: a single one it never wrote.
        if (p + 1 == end || p[1] != '>') return false;
        p += 2;
        continue;
      }
      ++p;
    }
  }
  return p == end;  // nothing after the last value
}

// UTF-8 description texts.

int CMAttribute::isUTF8DescAttr(int packedKey) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::isUTF8DescAttr", ZDW_TRACE_PUBLIC);
  return ZGT_TRACE_RESULT(std::find(std::begin(myDescName), std::end(myDescName), packedKey) != std::end(myDescName)
                              ? 1
                              : 0);
}

// Hands out the table itself, not a copy; the caller must not free it.
const int* CMAttribute::getUTF8DescAttrID(int& count) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::getUTF8DescAttrID", ZDW_TRACE_PUBLIC);
  count = kUTF8DescAttrCount;
  return myDescName;
}

// Finds the first complete marker and sets row to its table entry, or returns null with row at -1.
// A 0xFE that starts no marker is passed over and the search goes on behind it.
const char* CMAttribute::searchSpecString(const char* text, int& row) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::searchSpecString", ZDW_TRACE_MINOR);
  row = -1;
  if (text == nullptr) return nullptr;
  for (const char* p = std::strchr(text, '\xFE'); p != nullptr; p = std::strchr(p + 1, '\xFE')) {
    for (int i = 0; i < specCharTblLen; ++i) {
      // strncmp stops at a terminator, so a marker cut off at the end of the text neither matches
      // nor is read past.
      if (std::strncmp(p, reinterpret_cast<const char*>(specTbl[i].marker), kMarkerLength) == 0) {
        row = i;
        return p;
      }
    }
  }
  return nullptr;
}

// Returns null when there is nothing to replace, in which case the caller keeps using its own
// text. Otherwise the caller owns the new block and returns it through freeSpecString.
char* CMAttribute::replaceSpecString(const char* text) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::replaceSpecString", ZDW_TRACE_MINOR);
  if (!isUTF8DescAttr(static_cast<int>(key_.getFullAttrKey())) || text == nullptr || *text == '\0') return nullptr;
  int row = -1;
  const char* marker = searchSpecString(text, row);
  if (marker == nullptr) return nullptr;
  const size_t length = std::strlen(text);
  // The original length is enough, since each replacement turns six bytes into one: 'a', a marker
  // and 'b' shrink from 8 characters to 3.
  char* result = new char[length + 1]();
  char* out = result;
  while (marker != nullptr) {
    std::memcpy(out, text, static_cast<size_t>(marker - text));
    out += marker - text;
    *out++ = specTbl[row].character;
    text = marker + kMarkerLength;
    marker = searchSpecString(text, row);
  }
  // Copies what follows the last marker, together with the terminator.
  std::strcpy(out, text);
  return result;
}

void CMAttribute::freeSpecString(char* block) { delete[] block; }

void CMAttribute::print() const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAttribute::print", ZDW_TRACE_MINOR);
  ZGT_TRACE_LINE("----- Attribute @%p -----", static_cast<const void*>(this));
  const long key = key_.getFullAttrKey();
  // A larger key is also shown split, for example 6105 as 2009 + 4096.
  if (key >= 4097) {
    ZGT_TRACE_LINE("Key           = %ld (%ld + 4096)", key, key - 4096);
  } else {
    ZGT_TRACE_LINE("Key           = %ld", key);
  }
  ZGT_TRACE_LINE("Value         ='%s'", buffer_);
  ZGT_TRACE_LINE("Allocated     = %d", allocated_);
  ZGT_TRACE_LINE("AttrCount     = %d", attrCount_);
  ZGT_TRACE_LINE("StorageFree   = %d", storageFree_);
  ZGT_TRACE_LINE("NextAvail     = %d", nextAvail_);
  ZGT_TRACE_LINE("SizeOfCharAttr= %d", sizeOfCharAttr_);
  ZGT_TRACE_LINE("SymbolicRefs  = %s", symbolicRefs_ ? "Yes" : "No");
}

// The value iterator.

CMAttributeIterator::CMAttributeIterator(const CMAttribute& attribute) : attribute_(&attribute) {}

void CMAttributeIterator::reset() {
  index_ = 0;
  position_ = 0;
}

// Moves just behind the next TAB. position_ is an offset and not a pointer, so it still holds
// after the buffer has grown and moved. After the last value, index_ equals the count of values,
// and further calls return 0.
int CMAttributeIterator::next() {
  if (index_ >= attribute_->attrCount_) return 0;
  const void* tab = std::memchr(current(), '\t', static_cast<size_t>(attribute_->nextAvail_ - position_));
  if (tab == nullptr) {
    index_ = attribute_->attrCount_;
    return 0;
  }
  position_ = static_cast<int32_t>(static_cast<const char*>(tab) - attribute_->buffer_) + 1;
  ++index_;
  return 1;
}

// Values can only be walked forwards, so a lower index starts again from the front. With three
// values, set(3) succeeds and stands at the end, while set(4) returns 0 and also stays at the end;
// a negative index returns 0 and stands at the first value.
int CMAttributeIterator::set(int index) {
  if (index < index_) reset();
  while (index_ < index) {
    if (!next()) break;
  }
  return index_ == index ? 1 : 0;
}

// Leaves this iterator in place and moves a copy, which stops at the end if the count goes too
// far.
CMAttributeIterator CMAttributeIterator::operator+(int count) const {
  CMAttributeIterator moved(*this);
  moved.set(index_ + count);
  return moved;
}

CMAttributeIterator CMAttributeIterator::operator++() {
  next();
  return *this;
}

int CMAttributeIterator::valueChars() const {
  if (done()) return 0;
  const void* tab = std::memchr(current(), '\t', static_cast<size_t>(attribute_->nextAvail_ - position_));
  return tab == nullptr ? 0 : static_cast<int>(static_cast<const char*>(tab) - current());
}

int CMAttributeIterator::getValueLength() const { return valueChars() + 1; }

void CMAttributeIterator::getValue(char* buffer, int length) const {
  if (buffer == nullptr || length <= 0) return;
  // A value that doesn't fit is cut to length - 1 characters, so the result is terminated either
  // way.
  const int count = std::min(valueChars(), length - 1);
  std::memcpy(buffer, current(), static_cast<size_t>(count));
  buffer[count] = '\0';
}

// Writes a single value as the text form would, with ';' and '>' doubled but without the closing
// ';'.
void CMAttributeIterator::getCharValue(char* buffer, int length) const {
  if (buffer == nullptr || length <= 0) return;
  BoundedText text(buffer, length);
  const char* value = current();
  for (int i = 0, count = valueChars(); i < count; ++i) {
    if (value[i] == ';' || value[i] == '>') {
      text.putPair(value[i]);
    } else {
      text.put(value[i]);
    }
  }
  text.terminate();
}

int CMAttributeIterator::getValue(int& valid) const {
  valid = 0;
  if (done()) return 0;
  int number = 0;
  if (readInteger(current(), valueChars(), number) != IntegerReading::Number) return 0;
  valid = 1;
  return number;
}

CMConfigHandle CMAttributeIterator::getHandleValue() const {
  CMConfigHandle handle;
  if (done()) return handle;
  char text[kHandleTextLength + 1] = {};
  getValue(text, sizeof text);
  // A stored handle can be in either of two text formats, so the format is tested before choosing
  // how to read it.
  if (CMConfigHandle::isExportedFormat(text)) {
    handle.importChr(text);
  } else {
    handle.setFromExternChar(text);
  }
  return handle;
}

// The 1 added is the value's TAB. Afterwards the iterator keeps its index and stands on the
// following value, so a loop that removes values must not call next() after a removal.
void CMAttributeIterator::remove() {
  if (done()) return;
  const_cast<CMAttribute*>(attribute_)->cut(position_, valueChars() + 1);
}

// Number formatters.

char* itoa(int value, char* buffer, int) { return citoa(buffer, static_cast<long>(value)); }

// The third argument, a base, is ignored here and in itoa: the result is decimal whatever is
// passed.
char* _ltoa(long value, char* buffer, int) { return citoa(buffer, value); }

// The argument must be a long, because the format "%li" fetches one from the list; that is why
// itoa casts its int first.
char* citoa(char* buffer, ...) {
  va_list arguments;
  va_start(arguments, buffer);
  citoa(buffer, arguments);
  va_end(arguments);
  return buffer;
}

// Writes without a length check. A 64-bit long can take 20 characters with its sign, so the buffer
// needs at least 21 bytes; the callers above use 24 and 32.
char* citoa(char* buffer, va_list arguments) {
  std::vsprintf(buffer, "%li", arguments);
  return buffer;
}

}  // namespace zgt
