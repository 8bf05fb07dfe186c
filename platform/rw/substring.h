// RWCSubString: a stretch of an RWCString (start and length), or the null
// substring (no start, length 0). It points into its string, so it is valid
// only as long as that string lives unchanged.
#pragma once

#include <cstddef>

#include "rw/cstring.h"

class RWCSubString {
 public:
  // The null substring.
  RWCSubString() = default;
  // length characters of text from start; RWBoundsErr when they do not lie
  // inside the text.
  RWCSubString(const RWCString& text, size_t start, size_t length);

  bool isNull() const { return text_ == nullptr; }
  // RW_NPOS for the null substring.
  size_t start() const { return text_ ? start_ : RW_NPOS; }
  size_t length() const { return length_; }
  // The first character; null for the null substring. Not terminated.
  const char* startData() const { return text_ ? text_->data() + start_ : nullptr; }

  // A copy of the characters (empty for the null substring).
  RWCString toString() const;
  operator RWCString() const { return toString(); }  // NOLINT: implicit by design

 private:
  const RWCString* text_ = nullptr;
  size_t start_ = 0;
  size_t length_ = 0;
};

bool operator==(const RWCSubString& a, const char* b);
