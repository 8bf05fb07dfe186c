// RWCString: an owned, length-counted string of 8-bit characters that may hold
// NUL bytes; data() is always NUL-terminated.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "rw/defs.h"

class RWCString {
 public:
  enum caseCompare { exact, ignoreCase };
  enum stripType { leading = 0x1, trailing = 0x2, both = 0x3 };

  RWCString() = default;
  RWCString(const char* text);  // NOLINT: implicit, as strings are used everywhere
  RWCString(const char* text, size_t length);
  explicit RWCString(char c);
  RWCString(char c, size_t count);

  const char* data() const { return text_.c_str(); }
  operator const char*() const { return text_.c_str(); }  // NOLINT: implicit by design
  size_t length() const { return text_.size(); }
  bool isNull() const { return text_.empty(); }

  // Checked access (RWBoundsErr when the index is not below length()).
  char& operator[](size_t i);
  char operator[](size_t i) const;
  // The built-in pointer subscript would be ambiguous with these otherwise.
  char& operator[](int i) { return (*this)[static_cast<size_t>(i)]; }
  char operator[](int i) const { return (*this)[static_cast<size_t>(i)]; }
#if SIZE_MAX > UINT_MAX
  // Where size_t is unsigned int (32-bit builds) the size_t overloads serve.
  char& operator[](unsigned i) { return (*this)[static_cast<size_t>(i)]; }
  char operator[](unsigned i) const { return (*this)[static_cast<size_t>(i)]; }
#endif
  // Unchecked access.
  char& operator()(size_t i) { return text_[i]; }
  char operator()(size_t i) const { return text_[i]; }
  // The substring of `len` characters from `start` (RWBoundsErr when it does
  // not lie inside the string).
  RWCString operator()(size_t start, size_t len) const;

  RWCString& operator=(const char* text);
  RWCString& operator+=(const char* text) { return append(text); }
  RWCString& operator+=(const RWCString& s) { return append(s); }
  RWCString& operator+=(char c) { return append(c, 1); }

  RWCString& append(const char* text);
  RWCString& append(const char* text, size_t length);
  RWCString& append(const RWCString& s);
  RWCString& append(char c, size_t count = 1);
  RWCString& prepend(const char* text);
  RWCString& prepend(const char* text, size_t length);
  RWCString& prepend(const RWCString& s);
  RWCString& prepend(char c, size_t count = 1);
  // Inserts before position `pos` (RWBoundsErr when pos > length()).
  RWCString& insert(size_t pos, const char* text);
  // Removes from `pos` to the end, or `n` characters from `pos`.
  RWCString& remove(size_t pos);
  RWCString& remove(size_t pos, size_t n);
  RWCString& replace(size_t pos, size_t n, const char* text);
  // Changes the length: truncates, or pads with blanks.
  void resize(size_t n);

  // <0, 0, >0 as this string sorts before, equal to, after the other (bytes
  // compared as unsigned characters; ignoreCase folds ASCII letters).
  int compareTo(const char* other, caseCompare cmp = exact) const;
  int compareTo(const RWCString& other, caseCompare cmp = exact) const;

  // Position of the first occurrence at or after `start`, RW_NPOS when none.
  size_t index(const char* pattern, size_t start = 0, caseCompare cmp = exact) const;
  size_t index(const RWCString& pattern, size_t start = 0, caseCompare cmp = exact) const;
  bool contains(const char* pattern, caseCompare cmp = exact) const;
  // First and last position of a character, RW_NPOS when absent.
  size_t first(char c) const;
  size_t last(char c) const;
  // The first occurrence of `pattern` at or after `start`, empty when none.
  RWCString subString(const char* pattern, size_t start = 0, caseCompare cmp = exact) const;

  // A copy without the leading and/or trailing runs of `c`.
  RWCString strip(stripType where = trailing, char c = ' ') const;
  // ASCII case change in place.
  void toLower();
  void toUpper();

  unsigned hash(caseCompare cmp = exact) const;

 private:
  std::string text_;
};

RWCString toLower(const RWCString& s);
RWCString toUpper(const RWCString& s);

RWCString operator+(const RWCString& a, const RWCString& b);
RWCString operator+(const RWCString& a, const char* b);
RWCString operator+(const char* a, const RWCString& b);

bool operator==(const RWCString& a, const RWCString& b);
bool operator==(const RWCString& a, const char* b);
bool operator==(const char* a, const RWCString& b);
bool operator!=(const RWCString& a, const RWCString& b);
bool operator!=(const RWCString& a, const char* b);
bool operator!=(const char* a, const RWCString& b);
bool operator<(const RWCString& a, const RWCString& b);
bool operator<(const RWCString& a, const char* b);
bool operator<(const char* a, const RWCString& b);
bool operator>(const RWCString& a, const RWCString& b);
bool operator<=(const RWCString& a, const RWCString& b);
bool operator>=(const RWCString& a, const RWCString& b);

std::ostream& operator<<(std::ostream& os, const RWCString& s);
