/*
 * Matches text and layout character by character, gathers the digits per field, range-checks them
 * on a copy of the caller's fields and stores that copy only when everything passed.
 */
#include "clock/calendar_read.h"

#include <cstring>

namespace agf {

struct tm CalendarFields::toTm() const {
  // Zeroing leaves tm_isdst at 0, which mktime reads as standard time; fraction has no place here
  // and is dropped.
  struct tm fields {};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return fields;
}

bool readCalendar(const char* text, const char* layout, CalendarFields* fields) {
  if (text == nullptr || layout == nullptr || fields == nullptr) return false;
  static constexpr char kFields[] = "YyMDhmsf";
  long value[8] = {};
  bool named[8] = {};
  size_t i = 0;
  for (; layout[i] != '\0'; ++i) {
    const char c = text[i];
    // Stops at the end of a short text, before '?' could step over the terminator.
    if (c == '\0') return false;
    if (layout[i] == '?') continue;
    const char* field = std::strchr(kFields, layout[i]);
    if (field == nullptr) {
      if (c != layout[i]) return false;
      continue;
    }
    if (c < '0' || c > '9') return false;
    const size_t k = static_cast<size_t>(field - kFields);
    // Keeps the value at or below 999999999, so the later casts to int lose nothing.
    if (value[k] > 99999999) return false;  // more digits than any field holds
    value[k] = value[k] * 10 + (c - '0');
    named[k] = true;
  }
  if (text[i] != '\0') return false;
  // Fields the layout doesn't name keep the caller's values.
  CalendarFields read = *fields;
  if (named[0]) read.year = static_cast<int>(value[0]);
  // "124" under "yyy" gives 2024, but "24" under "yy" gives 1924.
  if (named[1]) read.year = 1900 + static_cast<int>(value[1]);
  int* const targets[6] = {&read.month, &read.day, &read.hour, &read.minute, &read.second, &read.fraction};
  for (size_t k = 2; k < 8; ++k)
    if (named[k]) *targets[k - 2] = static_cast<int>(value[k]);
  const bool year = named[0] || named[1];
  const bool leap = read.year % 4 == 0 && (read.year % 100 != 0 || read.year % 400 == 0);
  static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool month = named[2] && read.month >= 1 && read.month <= 12;
  // February 29 is refused only when a named year isn't a leap year: "0229" passes under "MMDD",
  // "20230229" fails under "YYYYMMDD".
  const int lastDay = !month ? 31 : (read.month == 2 && year && !leap ? 28 : kDays[read.month - 1]);
  if ((year && (read.year < 1900 || read.year > 9999)) || (named[2] && !month) ||
      (named[3] && (read.day < 1 || read.day > lastDay)) || (named[4] && read.hour > 23) ||
      (named[5] && read.minute > 59) || (named[6] && read.second > 59))
    return false;
  *fields = read;
  return true;
}

}  // namespace agf
