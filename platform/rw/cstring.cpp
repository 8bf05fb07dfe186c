/*
 * Keeps the characters in one std::string and adds null handling, bounds checks and case folding
 * around it. Comparison, the relational operators and pattern search all go through compareBytes,
 * so they agree on what counts as a match. The hash folds bytes the same way, so strings that are
 * equal under one case mode hash alike under that mode. Append, prepend, insert, remove and
 * replace edit in place and return the string for chaining, while the free functions build new
 * strings.
 */
#include "rw/cstring.h"

#include <cctype>
#include <cstring>
#include <ostream>

namespace {

char foldCase(char c) {
  // The cast to unsigned char is required: std::tolower is undefined for negative values other
  // than EOF, which bytes from 0x80 up can be where char is signed.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The first differing byte decides; if the shorter string is a prefix of the longer, the shorter
// sorts first. "ab" against "abc" matches over two bytes and then gives -1 by length. Comparing as
// unsigned makes 0xE9 (233) sort after 'a' (97), whatever the signedness of char.
int compareBytes(const char* a, size_t na, const char* b, size_t nb, RWCString::caseCompare cmp) {
  size_t n = na < nb ? na : nb;
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(cmp == RWCString::ignoreCase ? foldCase(a[i]) : a[i]);
    unsigned char cb = static_cast<unsigned char>(cmp == RWCString::ignoreCase ? foldCase(b[i]) : b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (na == nb) return 0;
  return na < nb ? -1 : 1;
}

}  // namespace

// A null pointer becomes the empty string, since constructing std::string from null is undefined.
RWCString::RWCString(const char* text) : text_(text ? text : "") {}
RWCString::RWCString(const char* text, size_t length) : text_(text ? std::string(text, length) : std::string()) {}
RWCString::RWCString(char c) : text_(1, c) {}
RWCString::RWCString(char c, size_t count) : text_(count, c) {}

char& RWCString::operator[](size_t i) {
  if (i >= text_.size()) rw_detail::throwBoundsErr(i, text_.size());
  return text_[i];
}

char RWCString::operator[](size_t i) const {
  if (i >= text_.size()) rw_detail::throwBoundsErr(i, text_.size());
  return text_[i];
}

RWCString RWCString::operator()(size_t start, size_t len) const {
  // Testing start first keeps the subtraction from wrapping, and comparing len with the remainder
  // avoids an overflowing start + len. A start equal to the length is valid with len 0 and yields
  // an empty string.
  if (start > text_.size() || len > text_.size() - start)
    rw_detail::throwBoundsErr(start + len, text_.size() + 1);
  return RWCString(text_.data() + start, len);
}

RWCString& RWCString::operator=(const char* text) {
  text_ = text ? text : "";
  return *this;
}

RWCString& RWCString::append(const char* text) {
  // Null text leaves the string unchanged here, as it does in prepend and insert.
  if (text) text_.append(text);
  return *this;
}
RWCString& RWCString::append(const char* text, size_t length) {
  if (text) text_.append(text, length);
  return *this;
}
RWCString& RWCString::append(const RWCString& s) {
  text_.append(s.text_);
  return *this;
}
RWCString& RWCString::append(char c, size_t count) {
  text_.append(count, c);
  return *this;
}

RWCString& RWCString::prepend(const char* text) {
  if (text) text_.insert(0, text);
  return *this;
}
RWCString& RWCString::prepend(const char* text, size_t length) {
  if (text) text_.insert(0, text, length);
  return *this;
}
RWCString& RWCString::prepend(const RWCString& s) {
  text_.insert(0, s.text_);
  return *this;
}
RWCString& RWCString::prepend(char c, size_t count) {
  text_.insert(0, count, c);
  return *this;
}

RWCString& RWCString::insert(size_t pos, const char* text) {
  if (pos > text_.size()) rw_detail::throwBoundsErr(pos, text_.size() + 1);
  if (text) text_.insert(pos, text);
  return *this;
}

// The count is what remains after pos, clamped to 0 when pos is past the end so that it cannot
// wrap. The two-argument overload then rejects such a pos: for "ABC", remove(4) passes n = 0 and
// throws, while remove(3) removes nothing.
RWCString& RWCString::remove(size_t pos) { return remove(pos, text_.size() - (pos < text_.size() ? pos : text_.size())); }

RWCString& RWCString::remove(size_t pos, size_t n) {
  if (pos > text_.size() || n > text_.size() - pos) rw_detail::throwBoundsErr(pos + n, text_.size() + 1);
  text_.erase(pos, n);
  return *this;
}

RWCString& RWCString::replace(size_t pos, size_t n, const char* text) {
  if (pos > text_.size() || n > text_.size() - pos) rw_detail::throwBoundsErr(pos + n, text_.size() + 1);
  text_.replace(pos, n, text ? text : "");
  return *this;
}

void RWCString::resize(size_t n) { text_.resize(n, ' '); }

int RWCString::compareTo(const char* other, caseCompare cmp) const {
  // Null compares as the empty string, so it equals an empty one and sorts before the rest.
  if (other == nullptr) other = "";
  return compareBytes(text_.data(), text_.size(), other, std::strlen(other), cmp);
}

int RWCString::compareTo(const RWCString& other, caseCompare cmp) const {
  return compareBytes(text_.data(), text_.size(), other.text_.data(), other.text_.size(), cmp);
}

size_t RWCString::index(const char* pattern, size_t start, caseCompare cmp) const {
  if (pattern == nullptr) return RW_NPOS;
  size_t n = std::strlen(pattern);
  // This also guards the loop, where i + n cannot overflow once the pattern is known to fit. An
  // empty pattern matches at start itself, even when start equals the length.
  if (start > text_.size() || n > text_.size() - start) return RW_NPOS;
  for (size_t i = start; i + n <= text_.size(); ++i)
    if (compareBytes(text_.data() + i, n, pattern, n, cmp) == 0) return i;
  return RW_NPOS;
}

size_t RWCString::index(const RWCString& pattern, size_t start, caseCompare cmp) const {
  return index(pattern.data(), start, cmp);
}

bool RWCString::contains(const char* pattern, caseCompare cmp) const {
  return index(pattern, 0, cmp) != RW_NPOS;
}

size_t RWCString::first(char c) const {
  size_t i = text_.find(c);
  return i == std::string::npos ? RW_NPOS : i;
}

size_t RWCString::last(char c) const {
  size_t i = text_.rfind(c);
  return i == std::string::npos ? RW_NPOS : i;
}

RWCString RWCString::subString(const char* pattern, size_t start, caseCompare cmp) const {
  size_t i = index(pattern, start, cmp);
  // The text comes from this string, not from the pattern, so an ignoreCase search for "abc" in
  // "xxABCyy" returns "ABC". A null pattern gives RW_NPOS, so std::strlen never sees it.
  return i == RW_NPOS ? RWCString() : RWCString(text_.data() + i, std::strlen(pattern));
}

RWCString RWCString::strip(stripType where, char c) const {
  size_t begin = 0;
  size_t end = text_.size();
  // The stripType values are bits, so both runs the two loops. If every character is c, the
  // leading loop stops at end and the trailing loop has nothing left, giving an empty string.
  if (where & leading)
    while (begin < end && text_[begin] == c) ++begin;
  if (where & trailing)
    while (end > begin && text_[end - 1] == c) --end;
  return RWCString(text_.data() + begin, end - begin);
}

void RWCString::toLower() {
  for (char& c : text_) c = foldCase(c);
}

void RWCString::toUpper() {
  for (char& c : text_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

unsigned RWCString::hash(caseCompare cmp) const {
  // FNV-1a over the bytes (folded for ignoreCase).
  unsigned h = 2166136261u;
  for (char c : text_) {
    // The case mode must match the one used for comparing: "same" and "SAME" hash alike only when
    // both are folded.
    h ^= static_cast<unsigned char>(cmp == ignoreCase ? foldCase(c) : c);
    h *= 16777619u;
  }
  return h;
}

RWCString toLower(const RWCString& s) {
  RWCString copy(s);
  copy.toLower();
  return copy;
}

RWCString toUpper(const RWCString& s) {
  RWCString copy(s);
  copy.toUpper();
  return copy;
}

// The copy made from a takes the append, so neither operand changes.
RWCString operator+(const RWCString& a, const RWCString& b) { return RWCString(a).append(b); }
RWCString operator+(const RWCString& a, const char* b) { return RWCString(a).append(b); }
RWCString operator+(const char* a, const RWCString& b) { return RWCString(a).append(b); }

bool operator==(const RWCString& a, const RWCString& b) { return a.compareTo(b) == 0; }
bool operator==(const RWCString& a, const char* b) { return a.compareTo(b) == 0; }
bool operator==(const char* a, const RWCString& b) { return b.compareTo(a) == 0; }
bool operator!=(const RWCString& a, const RWCString& b) { return !(a == b); }
bool operator!=(const RWCString& a, const char* b) { return !(a == b); }
bool operator!=(const char* a, const RWCString& b) { return !(b == a); }
bool operator<(const RWCString& a, const RWCString& b) { return a.compareTo(b) < 0; }
bool operator<(const RWCString& a, const char* b) { return a.compareTo(b) < 0; }
// The operands are swapped to use the member compareTo, so the test turns round: a < b holds when
// b compares greater than a.
bool operator<(const char* a, const RWCString& b) { return b.compareTo(a) > 0; }
bool operator>(const RWCString& a, const RWCString& b) { return a.compareTo(b) > 0; }
bool operator<=(const RWCString& a, const RWCString& b) { return a.compareTo(b) <= 0; }
bool operator>=(const RWCString& a, const RWCString& b) { return a.compareTo(b) >= 0; }

std::ostream& operator<<(std::ostream& os, const RWCString& s) {
  // An unformatted write by length puts out embedded NUL bytes and ignores any field width set on
  // the stream.
  return os.write(s.data(), static_cast<std::streamsize>(s.length()));
}
