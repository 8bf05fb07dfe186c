/*
 * Stores the byte strings of the XML trees and converts texts to numbers. UTF-16 input goes
 * through transFrom, which transcodes it and passes the bytes to the plain set or append. Blocks
 * are released only in clear, which also points the string back at its inline zero byte, so the
 * pointer stays valid to read. The number conversions check the characters first and compute
 * afterwards, leaving 0 in the result when they fail.
 */
#include "zbn/xml/zbnxstrn.h"

#include <cstring>
#include <memory>

#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

namespace zbn {

// The inline buffer is part of the object and must never reach delete[]; the pointer comparison
// tells it from an owned block.
void CZBXString::clear() {
  if (data_ != inline_) delete[] data_;
  data_ = inline_;
  length_ = 0;
}

// The old block is freed before the copy, so source must not point into this string. A null source
// leaves the old text in place, while length 0 empties it.
int CZBXString::set(const char* source, unsigned length) {
  if (source == nullptr) return 0;
  clear();
  if (length == 0) return 1;
  char* block = new char[length + 1];
  std::memcpy(block, source, length);
  block[length] = 0;
  data_ = block;
  length_ = length;
  return 1;
}

// The new block is filled before clear frees the old one, since the old text is copied from there.
// The total is also taken beforehand, because clear resets length_.
void CZBXString::append(const char* source, unsigned length) {
  if (source == nullptr || length == 0) return;
  char* block = new char[length_ + length + 1];
  std::memcpy(block, data_, length_);
  std::memcpy(block + length_, source, length);
  block[length_ + length] = 0;
  unsigned total = length_ + length;
  clear();
  data_ = block;
  length_ = total;
}

int CZBXString::set(xercesc::XMLTranscoder* transcoder, const XMLCh* text) {
  XMLSize_t count = text != nullptr ? xercesc::XMLString::stringLen(text) : 0;
  transFrom(transcoder, text, count, true);
  return 1;
}

void CZBXString::append(xercesc::XMLTranscoder* transcoder, const XMLCh* text) {
  XMLSize_t count = text != nullptr ? xercesc::XMLString::stringLen(text) : 0;
  transFrom(transcoder, text, count, false);
}

int CZBXString::set(xercesc::XMLTranscoder* transcoder, const XMLCh* text, XMLSize_t count) {
  transFrom(transcoder, text, count, true);
  return 1;
}

// Without input, replacing empties the string and appending leaves it as it is.
void CZBXString::transFrom(xercesc::XMLTranscoder* transcoder, const XMLCh* text, XMLSize_t count, bool replace) {
  if (transcoder == nullptr || text == nullptr || count == 0) {
    if (replace) clear();
    return;
  }
  // Most names and chunks fit the stack buffer; longer ones take a block of
  // four bytes per UTF-16 unit, which holds any conversion.
  XMLByte stackBuffer[4096];
  XMLSize_t eaten = 0;
  // One byte of the buffer is left out of the size. Characters the target encoding cannot
  // represent are replaced instead of raising an exception.
  XMLSize_t written = transcoder->transcodeTo(text, count, stackBuffer, sizeof stackBuffer - 1, eaten,
                                              xercesc::XMLTranscoder::UnRep_RepChar);
  const char* bytes = reinterpret_cast<const char*>(stackBuffer);
  std::unique_ptr<XMLByte[]> heapBuffer;
  // Fewer units eaten than given means that the buffer was too small. The conversion then starts
  // again from the first unit, so the partial result is dropped and not continued.
  if (eaten < count) {
    XMLSize_t size = count * 4;
    heapBuffer.reset(new XMLByte[size]());
    written = transcoder->transcodeTo(text, count, heapBuffer.get(), size, eaten,
                                      xercesc::XMLTranscoder::UnRep_RepChar);
    bytes = reinterpret_cast<const char*>(heapBuffer.get());
  }
  if (replace) {
    set(bytes, static_cast<unsigned>(written));
  } else {
    append(bytes, static_cast<unsigned>(written));
  }
}

// Only an owned block can change hands. An inline buffer belongs to the other object, so for an
// empty source this string just stays empty. The source is reset to its own inline buffer, which
// keeps the block from being freed twice.
unsigned CZBXString::TransferFrom(CZBXString& other) {
  clear();
  if (other.data_ != other.inline_) {
    data_ = other.data_;
    length_ = other.length_;
    other.data_ = other.inline_;
    other.length_ = 0;
  }
  return length_;
}

bool CZBXString::operator==(const CZBXString& other) const {
  return length_ == other.length_ && std::memcmp(data_, other.data_, length_) == 0;
}

// Gives end when the character does not occur, so callers must compare with end before reading the
// result.
const char* CZBXString::str_find_next(const char* p, char c, const char* end) {
  while (p < end && *p != c) ++p;
  return p;
}

const char* CZBXString::str_skip(const char* p, char c, const char* end) {
  while (p < end && *p == c) ++p;
  return p;
}

const char* CZBXString::str_find_any(const char* p, char a, char b, const char* end) {
  while (p < end && *p != a && *p != b) ++p;
  return p;
}

const char* CZBXString::str_find_any(const char* p, char a, char b, char c, const char* end) {
  while (p < end && *p != a && *p != b && *p != c) ++p;
  return p;
}

namespace {

// Digits, with the given signs allowed at the first position and at most
// `points` decimal points.
bool checkNumber(const char* text, const char* signs, int points) {
  if (text == nullptr) return false;
  for (const char* p = text; *p != 0; ++p) {
    if (CZBXString::isDigit(*p)) continue;
    if (p == text && std::strchr(signs, *p) != nullptr) continue;
    if (*p == '.' && points-- > 0) continue;
    return false;
  }
  return true;
}

template <class T>
bool convertUnsigned(const char* text, T limit, T* value) {
  *value = 0;
  if (!CZBXString::checkULong(text)) return false;
  const char* p = text[0] == '+' ? text + 1 : text;
  T result = 0;
  for (; *p != 0; ++p) {
    T digit = static_cast<T>(*p - '0');
    // Tests before multiplying, so the result cannot wrap. At the 32-bit limit, 429496729 followed
    // by 5 passes because (4294967295 - 5) / 10 is 429496729; followed by 6 the bound drops to
    // 429496728 and the text is refused.
    if (result > (limit - digit) / 10) return false;
    result = result * 10 + digit;
  }
  *value = result;
  return true;
}

}  // namespace

bool CZBXString::checkInteger(const char* text) { return checkNumber(text, "+-", 0); }
bool CZBXString::checkULong(const char* text) { return checkNumber(text, "+", 0); }
bool CZBXString::checkDouble(const char* text) { return checkNumber(text, "+-", 1); }

bool CZBXString::convertStringToULong(const char* text, uint32_t* value) {
  return convertUnsigned<uint32_t>(text, 4294967295u, value);
}

bool CZBXString::convertStringToUInt64(const char* text, uint64_t* value) {
  return convertUnsigned<uint64_t>(text, 18446744073709551615ull, value);
}

// For "-2.5" the first loop gives 2, the second adds 5 / 10, and the sign is applied last. The
// check allowed at most one point, so only digits follow it. An empty text or a lone sign is
// refused, but "." gives 0.
bool CZBXString::convertStringToDouble(const char* text, double* value) {
  *value = 0.0;
  if (!checkDouble(text)) return false;
  bool negative = text[0] == '-';
  const char* p = (text[0] == '+' || text[0] == '-') ? text + 1 : text;
  if (*p == 0) return false;
  double result = 0.0;
  for (; *p != 0 && *p != '.'; ++p) result = result * 10 + (*p - '0');
  if (*p == '.') {
    double scale = 10.0;
    for (++p; *p != 0; ++p, scale *= 10) result += (*p - '0') / scale;
  }
  *value = negative ? -result : result;
  return true;
}

}  // namespace zbn
