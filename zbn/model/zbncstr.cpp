/*
 * Implements a string of 16-bit units, with free functions for zero-terminated unit arrays below
 * it. Short texts live inside the object and longer ones in a heap block; construction and
 * assignment from units meet in assign, which picks the place through the length. An allocation
 * failure sets a status instead of throwing, and most operations then treat the string as empty or
 * do nothing. An 8-bit copy is made on request and kept in the object until the text changes. The
 * stored form is a 4-byte length, the units and a zero unit.
 */
#include "zbn/model/zbncstr.h"

#include <cctype>
#include <cstring>
#include <new>

#ifndef ZBN_PROFILE_PLUGIN
#include <unicode/ustring.h>
#endif

#include "zbn/model/zbncbyte.h"
#include "zbn/model/zbncrept.h"

namespace zbn {

int zbnlen(const unsigned short* text) {
  if (text == nullptr) return 0;
  int n = 0;
  while (text[n] != 0) ++n;
  return n;
}

void zbnncpy(unsigned short* destination, const unsigned short* source, unsigned int n) {
  // n counts units, so the bytes are twice that; the two ranges must not overlap.
  if (n > 0) std::memcpy(destination, source, 2 * static_cast<size_t>(n));
}

void zbncpy(unsigned short* destination, const unsigned short* source) {
  // The added 1 carries the zero unit along, so the destination needs room for the length plus
  // one.
  zbnncpy(destination, source, static_cast<unsigned>(zbnlen(source)) + 1);
}

void zbncat(unsigned short* destination, const unsigned short* source) {
  zbncpy(destination + zbnlen(destination), source);
}

int zbncmp(const unsigned short* first, const unsigned short* second) {
  int a = zbnlen(first);
  int b = zbnlen(second);
  // Length decides before content, so "b" sorts before "aa" (1 - 2 = -1). Rely on the result for
  // equality, not for alphabetical order.
  if (a != b) return a - b;
  return a == 0 ? 0 : std::memcmp(first, second, 2 * static_cast<size_t>(a));
}

int strtozbn(unsigned short* destination, const char* source, unsigned int n) {
  // The cast keeps bytes above 0x7F positive: 0xE9 becomes unit 0x00E9, not 0xFFE9. The
  // destination needs n + 1 units.
  for (unsigned i = 0; i < n; ++i) destination[i] = static_cast<unsigned char>(source[i]);
  destination[n] = 0;
  return 0;
}

int zbntostr(char* destination, const unsigned short* source, unsigned int n) {
  // Only the low byte survives, so 0x20AC becomes 0xAC; use getcValue_U where such characters
  // matter.
  for (unsigned i = 0; i < n; ++i) destination[i] = static_cast<char>(source[i] & 0xFF);
  destination[n] = 0;
  return 0;
}

namespace {

// An allocation failure of a string: only the agent reports beyond the status.
void reportStringAllocation([[maybe_unused]] const char* function) {
#ifdef ZBN_PROFILE_AGENT
  ZBN_POINT("zbncglbl", "ZBN_String");
  ZBN_ReportAllocationFailure(&RAS1__EPB_, __LINE__, function);
#endif
}

// The units of 8-bit text, one per byte, in a temporary string.
ZBN_String fromNarrow(const char* text) { return ZBN_String(text); }

}  // namespace

ZBN_String::ZBN_String(const unsigned short* text) { assign(text, static_cast<uint32_t>(zbnlen(text))); }

ZBN_String::ZBN_String(const char* text) {
  length = text == nullptr ? 0 : static_cast<uint32_t>(std::strlen(text));
  init();
  if (wideText != nullptr && text != nullptr) strtozbn(wideText, text, length);
}

ZBN_String::ZBN_String(const ZBN_String& other) {
  if (other.OK()) {
    assign(other.wideText, other.length);
  } else {
    assign(nullptr, 0);
  }
}

ZBN_String::~ZBN_String() { cleanup(); }

// Expects length to be set and wideText to own no block, since the pointer is overwritten. Both
// branches leave the text zeroed, so callers copy the units without adding a terminator. After a
// failure the status keeps later calls from allocating.
void ZBN_String::init() {
  if (status != 0) return;
  if (length < kInlineUnits) {
    std::memset(inlineText, 0, 2 * (static_cast<size_t>(length) + 1));
    wideText = inlineText;
    return;
  }
  wideText = new (std::nothrow) unsigned short[static_cast<size_t>(length) + 1]();
  if (wideText == nullptr) {
    status = 301;
    reportStringAllocation("ZBN_String::init");
  }
}

void ZBN_String::cleanup() {
  // onHeap must be asked before wideText is cleared; inline text is part of the object and is
  // never deleted.
  if (onHeap()) delete[] wideText;
  delete[] narrowText;
  wideText = nullptr;
  narrowText = nullptr;
}

void ZBN_String::assign(const unsigned short* units, uint32_t count) {
  // The 8-bit copy was sized for the old length, so it has to go before the length changes.
  delete[] narrowText;
  narrowText = nullptr;
  if (status == 0 && count < kInlineUnits) {
    // units may lie in this string's own text, inline or on the heap: they
    // are moved in before the old block goes.
    unsigned short* previous = onHeap() ? wideText : nullptr;
    if (count > 0) std::memmove(inlineText, units, 2 * static_cast<size_t>(count));
    inlineText[count] = 0;
    wideText = inlineText;
    length = count;
    delete[] previous;
    return;
  }
  // The new text is built before the old one is freed: units may lie in it.
  unsigned short* previous = onHeap() ? wideText : nullptr;
  wideText = nullptr;
  length = count;
  init();
  if (wideText != nullptr && count > 0) std::memcpy(wideText, units, 2 * static_cast<size_t>(count));
  delete[] previous;
}

ZBN_String& ZBN_String::operator=(const unsigned short* text) {
  assign(text, static_cast<uint32_t>(zbnlen(text)));
  return *this;
}

ZBN_String& ZBN_String::operator=(const ZBN_String& other) {
  if (&other == this) return *this;
  assign(other.wideText, other.OK() ? other.length : 0);
  return *this;
}

ZBN_String& ZBN_String::operator=(const char* text) {
  // The text may be this string's own getcValue buffer, which assign deletes; the temporary copies
  // it first.
  ZBN_String temporary(text);
  return *this = temporary;
}

ZBN_String ZBN_String::concatenated(const unsigned short* units, uint32_t count) const {
  ZBN_String result;
  uint32_t own = OK() ? length : 0;
  if (units == nullptr) {
    result.assign(wideText, own);
    return result;
  }
  // The sum is taken in size_t, as two 32-bit lengths can exceed 32 bits.
  size_t total = static_cast<size_t>(own) + count;
  auto* temporary = new (std::nothrow) unsigned short[total + 1]();
  if (temporary == nullptr) {
    reportStringAllocation("ZBN_String::operator+");
    return result;
  }
  // Both parts are copied to a separate block, so units may belong to this very string, as in s +
  // s.
  if (own > 0) std::memcpy(temporary, wideText, 2 * static_cast<size_t>(own));
  if (count > 0) std::memcpy(temporary + own, units, 2 * static_cast<size_t>(count));
  result.assign(temporary, static_cast<uint32_t>(total));
  delete[] temporary;
  return result;
}

ZBN_String ZBN_String::operator+(const unsigned short* text) const {
  return concatenated(text, static_cast<uint32_t>(zbnlen(text)));
}

ZBN_String ZBN_String::operator+(const ZBN_String& other) const {
  return concatenated(other.wideText, other.OK() ? other.length : 0);
}

ZBN_String ZBN_String::operator+(const char* text) const { return *this + fromNarrow(text); }

ZBN_String& ZBN_String::operator+=(const unsigned short* text) {
  if (zbnlen(text) == 0) return *this;
  // The sum is complete before the assignment starts, so text may point into this string.
  return *this = *this + text;
}

ZBN_String& ZBN_String::operator+=(const ZBN_String& other) {
  if (!other.OK() || other.length == 0) return *this;
  return *this = *this + other;
}

ZBN_String& ZBN_String::operator+=(const char* text) {
  if (text == nullptr || *text == '\0') return *this;
  return *this += fromNarrow(text);
}

int ZBN_String::operator==(const unsigned short* text) const { return zbncmp(wideText, text) == 0; }

int ZBN_String::operator==(const ZBN_String& other) const {
  // A usable string's length is the count of its units before the zero unit.
  if (wideText != nullptr && other.wideText != nullptr && OK() && other.OK()) {
    return length == other.length && std::memcmp(wideText, other.wideText, 2 * static_cast<size_t>(length)) == 0;
  }
  // With a null text on either side, zbncmp counts it as length 0, so a string without text equals
  // an empty one.
  return zbncmp(wideText, other.wideText) == 0;
}

int ZBN_String::operator==(const char* text) const { return *this == fromNarrow(text); }

char* ZBN_String::narrowBuffer() {
  if (!OK()) return nullptr;
  // One 16-bit unit needs at most 3 bytes in UTF-8, and a surrogate pair takes 4 for its two
  // units. The extra byte holds the terminator.
  size_t bytes = 3 * static_cast<size_t>(length) + 1;
  if (narrowText == nullptr) {
    narrowText = new (std::nothrow) char[bytes];
    if (narrowText == nullptr) {
      reportStringAllocation("ZBN_String::getcValue");
      return nullptr;
    }
  }
  // Clearing on each call also terminates the result. getcValue and getcValue_U share this buffer,
  // so either call overwrites what the other returned.
  std::memset(narrowText, 0, bytes);
  return narrowText;
}

char* ZBN_String::getcValue() {
  char* buffer = narrowBuffer();
  if (buffer != nullptr) zbntostr(buffer, wideText, length);
  return buffer;
}

#ifndef ZBN_PROFILE_PLUGIN
const char* ZBN_String::getcValue_U() {
  char* buffer = narrowBuffer();
  if (buffer == nullptr) return nullptr;
  UErrorCode error = U_ZERO_ERROR;
  int32_t written = 0;
  // The capacity leaves out the last byte, which stays zero from the clearing. A text that fills
  // the capacity exactly, such as 2 units of 3 bytes in 6, gives only an ICU warning, not a
  // failure.
  u_strToUTF8(buffer, static_cast<int32_t>(3 * length), &written, reinterpret_cast<const UChar*>(wideText),
              static_cast<int32_t>(length), &error);
  // A text ICU refuses (an unpaired surrogate) gives the empty text.
  if (U_FAILURE(error)) buffer[0] = '\0';
  return buffer;
}
#endif

// The caller provides 6 bytes plus 2 for each unit: "abc" takes 4 + 6 + 2 = 12. The result points
// behind the zero unit, where the next field starts.
void* ZBN_String::put(void* p) {
  if (!OK() || p == nullptr) return p;
  unsigned char* q = putU32(p, length);
  if (length > 0) std::memcpy(q, wideText, 2 * static_cast<size_t>(length));
  q += 2 * static_cast<size_t>(length);
  std::memset(q, 0, 2);
  return q + 2;
}

void* ZBN_String::get(void* p, const void* end) {
  if (!OK() || p == nullptr) return p;
  if (!fits(p, end, 4)) return nullptr;
  uint32_t stored = getU32(p);
  auto* units = static_cast<unsigned char*>(p) + 4;
  if (stored == 0) {
    // An empty text still occupies 6 bytes, its length and its zero unit.
    if (!fits(p, end, 6)) return nullptr;
    if (length != 0) assign(nullptr, 0);
    return units + 2;
  }
  // A writer stores exactly L units and a zero unit; the form must fit whole.
  if (!fits(p, end, 6 + 2 * static_cast<uint64_t>(stored))) return nullptr;
  // The units up to the first zero unit, as long as they lie before the end.
  uint32_t count = 0;
  for (;; ++count) {
    if (!fits(units + 2 * static_cast<size_t>(count), end, 2)) return nullptr;
    unsigned short unit;
    // The units may lie at an odd address in the record, so each is copied out instead of read
    // through a pointer.
    std::memcpy(&unit, units + 2 * static_cast<size_t>(count), 2);
    if (unit == 0) break;
  }
  // Nothing has changed up to here, so a refused form leaves the old text in place. The new length
  // is the counted one, not the stored one, which keeps length equal to the units before the zero
  // unit.
  cleanup();
  length = count;
  init();
  if (wideText != nullptr) std::memcpy(wideText, units, 2 * static_cast<size_t>(count));
  return units + 2 * static_cast<size_t>(count) + 2;
}

void ZBN_String::copyTo(unsigned short* destination, unsigned int n) {
  if (destination == nullptr || wideText == nullptr) return;
  // n is cut to the text plus its zero unit: for 3 units, n = 10 copies 4. A smaller n copies just
  // n units and adds no zero unit.
  if (n >= length + 1u) n = length + 1;
  zbnncpy(destination, wideText, n);
}

int ZBN_String::isEquivalent(const char* text) {
  const char* own = getcValue();
  if (own == nullptr || text == nullptr) return 0;
  size_t n = std::strlen(own);
  if (n != std::strlen(text)) return 0;
  for (size_t i = 0; i < n; ++i) {
    // toupper is defined only for unsigned char values and EOF, hence the casts. The comparison
    // sees low bytes only, so unit 0x0141 matches "A" and "a".
    if (std::toupper(static_cast<unsigned char>(own[i])) != std::toupper(static_cast<unsigned char>(text[i]))) return 0;
  }
  return 1;
}

}  // namespace zbn
