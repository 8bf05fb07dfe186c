/*
 * Turns digit texts into 64-bit numbers in one pass, testing each digit for overflow before taking
 * it and writing the caller's value only on success.
 */
#include "zbn/model/zbncread.h"

#include <limits>

namespace zbn {

bool ZBN_ReadDecimal(const char* text, uint64_t max, uint64_t* value) {
  if (text == nullptr || *text == '\0') return false;
  uint64_t number = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    const unsigned digit = static_cast<unsigned>(*p - '0');
    // Tests number * 10 + digit > max without wrapping: with max 10, "11" fails at its second
    // digit, as 1 > (10 - 1) / 10 = 0. The first test keeps max - digit from going below zero.
    if (digit > max || number > (max - digit) / 10) return false;
    number = number * 10 + digit;
  }
  *value = number;
  return true;
}

bool ZBN_ReadLeadingDecimal(const char* text, int64_t* value) {
  if (text == nullptr) return false;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (*p < '0' || *p > '9') return false;
  constexpr uint64_t kMost = std::numeric_limits<int64_t>::max();
  uint64_t number = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const unsigned digit = static_cast<unsigned>(*p - '0');
    // Once held at kMost, number passes this test for every later digit too, so it stays there.
    number = number > (kMost - digit) / 10 ? kMost : number * 10 + digit;
  }
  *value = negative ? -static_cast<int64_t>(number) : static_cast<int64_t>(number);
  return true;
}

}  // namespace zbn
