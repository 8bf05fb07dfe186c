/*
 * Checks a stretch against its string once, at construction, and copies characters only on
 * request.
 */
#include "rw/substring.h"

#include <cstring>

RWCSubString::RWCSubString(const RWCString& text, size_t start, size_t length)
    : text_(&text), start_(start), length_(length) {
  // Subtracting avoids a start + length that wraps: 3 characters with start 2 leave 1.
  if (start > text.length() || length > text.length() - start)
    rw_detail::throwBoundsErr(start + length, text.length() + 1);
}

RWCString RWCSubString::toString() const {
  return text_ ? RWCString(text_->data() + start_, length_) : RWCString();
}

bool operator==(const RWCSubString& a, const char* b) {
  size_t n = b ? std::strlen(b) : 0;
  return a.length() == n && (n == 0 || std::memcmp(a.startData(), b, n) == 0);
}
