#include "zvx/runtime/string_helpers.h"

#include <cctype>
#include <cstring>
#include <limits>

namespace zvx {

int ZVXstricmp(const char* first, const char* second) {
  for (; *first != '\0' && *second != '\0'; ++first, ++second) {
    const int a = std::toupper(static_cast<unsigned char>(*first));
    const int b = std::toupper(static_cast<unsigned char>(*second));
    if (a != b) return a - b;
  }
  return 0;
}

char* ZVXSafeStrCpy(char* destination, const char* source, int size) {
  if (size <= 0) return destination;
  int i = 0;
  for (; i < size - 1 && source[i] != '\0'; ++i) destination[i] = source[i];
  destination[i] = '\0';
  return destination;
}

int ZVXStrTrimRight(char* text, int) {
  const int length = static_cast<int>(std::strlen(text));
  for (int i = length - 1; i >= 0 && (text[i] == ' ' || text[i] == '\0'); --i) text[i] = '\0';
  return length;
}

bool ZVXReadInteger(const char* text, int32_t& value) {
  if (text == nullptr) return false;
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  if (*p == '\0') return false;
  int64_t number = 0;
  for (; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    number = number * 10 + (*p - '0');
    if (number > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  if (negative) number = -number;
  if (number > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(number);
  return true;
}

struct tm ZVXCalendarFields::toTm() const {
  struct tm fields {};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return fields;
}

bool ZVXReadCalendar(const char* text, const char* layout, ZVXCalendarFields& fields) {
  if (text == nullptr || layout == nullptr) return false;
  static constexpr char kFields[] = "YMDhms";
  int value[6] = {};
  bool named[6] = {};
  size_t i = 0;
  for (; layout[i] != '\0'; ++i) {
    const char c = text[i];
    if (c == '\0') return false;
    const char* field = std::strchr(kFields, layout[i]);
    if (field != nullptr || layout[i] == '9') {
      if (c < '0' || c > '9') return false;
      if (field != nullptr) {
        const size_t k = static_cast<size_t>(field - kFields);
        value[k] = value[k] * 10 + (c - '0');
        named[k] = true;
      }
    } else if (layout[i] != '?' && c != layout[i]) {
      return false;
    }
  }
  if (text[i] != '\0') return false;
  ZVXCalendarFields read = fields;
  int* const targets[6] = {&read.year, &read.month, &read.day, &read.hour, &read.minute, &read.second};
  for (size_t k = 0; k < 6; ++k)
    if (named[k]) *targets[k] = value[k];
  const bool leap = read.year % 4 == 0 && (read.year % 100 != 0 || read.year % 400 == 0);
  static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int lastDay = !named[1] ? 31 : (read.month == 2 && named[0] && !leap ? 28 : kDays[(read.month + 11) % 12]);
  if ((named[0] && (read.year < 1900 || read.year > 9999)) || (named[1] && (read.month < 1 || read.month > 12)) ||
      (named[2] && (read.day < 1 || read.day > lastDay)) || (named[3] && read.hour > 23) ||
      (named[4] && read.minute > 59) || (named[5] && read.second > 59))
    return false;
  fields = read;
  return true;
}

}  // namespace zvx
