#include "zvx/access/field_format.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "clock/clock.h"
#include "rw/rwtime.h"
#include "zvx/access/access_log.h"

namespace zvx {

namespace {

// The most rows FIRST;ROWS;N and LAST;ROWS;N ask for; a larger N asks for
// this many, so that the sample's ring of rows stays within memory.
constexpr long kMostRowsAsked = 100000;
// The count of FIRST;ROWS; or LAST;ROWS; without a positive number after it.
constexpr int kDefaultRowCount = 200;
// The largest hours whose seconds still fit 32 bits.
constexpr long kRetentionHoursLimit = 596524;

// The 16-character stamp of local calendar fields.
void writeStamp(char* out, const struct tm& local) {
  char text[32];
  std::snprintf(text, sizeof text, "%03d%02d%02d%02d%02d%02d000", local.tm_year, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  std::memcpy(out, text, kTimeStampLength);
}

// The number of count decimal digits at text; -1 when one is not a digit.
int digitsAt(const char* text, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isdigit(c)) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Whether the first count characters of text are digits (text may be shorter).
bool leadingDigits(const char* text, int count) {
  for (int i = 0; i < count; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// Calendar fields of a middleware date YYYYMMDD and time HHMMSS, read by
// position; false when either does not begin with that many digits.
bool fieldsOfVXDateTime(const char* date, const char* time, struct tm* fields) {
  if (date == nullptr || time == nullptr || !leadingDigits(date, 8) || !leadingDigits(time, 6)) return false;
  *fields = {};
  fields->tm_year = digitsAt(date, 4) - 1900;
  fields->tm_mon = digitsAt(date + 4, 2) - 1;
  fields->tm_mday = digitsAt(date + 6, 2);
  fields->tm_hour = digitsAt(time, 2);
  fields->tm_min = digitsAt(time + 2, 2);
  fields->tm_sec = digitsAt(time + 4, 2);
  return true;
}

// Double to int without leaving the 32-bit range.
int clampToInt(double value) {
  if (!(value > INT_MIN)) return value != value ? 0 : INT_MIN;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(value);
}

// The first `width` characters of a fixed-width field (fewer when it ends
// sooner), terminated: what follows in the record is the next field.
std::string fieldText(const char* field, size_t width) { return std::string(field, strnlen(field, width)); }

// Copies positions of YYYY-MM-DD and HH.MM.SS (any separators, no
// validation) into the stamp. The date and time may be fixed-width fields
// without a terminator: only their first 10 and 8 characters are looked at,
// and positions past the end of a shorter value keep their "0".
void formatKind0(char* out, const char* date, const char* time) {
  const size_t dateLength = strnlen(date, 10);
  const size_t timeLength = time != nullptr ? strnlen(time, 8) : 0;
  auto fromDate = [&](int to, size_t from) {
    if (from < dateLength) out[to] = date[from];
  };
  auto fromTime = [&](int to, size_t from) {
    if (from < timeLength) out[to] = time[from];
  };
  out[0] = (date[0] == '1' && dateLength > 1 && date[1] == '9') ? '0' : '1';
  fromDate(1, 2), fromDate(2, 3), fromDate(3, 5), fromDate(4, 6), fromDate(5, 8), fromDate(6, 9);
  fromTime(7, 0), fromTime(8, 1), fromTime(9, 3), fromTime(10, 4), fromTime(11, 6), fromTime(12, 7);
}

void formatKind1(char* out, const char* date, const char* time) {
  struct tm fields {};
  if (!fieldsOfVXDateTime(date, time, &fields)) return;
  time_t instant = timegm(&fields);
  struct tm local {};
  if (localtime_r(&instant, &local) == nullptr) return;
  writeStamp(out, local);
}

}  // namespace

void FillString(char* dst, const char* src, int width, int n) {
  if (width <= 0) return;
  size_t copied = 0;
  if (src != nullptr && n > 0) {
    const size_t most = static_cast<size_t>(std::min(width, n));
    const void* nul = std::memchr(src, '\0', most);
    copied = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - src) : most;
    std::memcpy(dst, src, copied);
  }
  std::memset(dst + copied, ' ', static_cast<size_t>(width) - copied);
}

void FillStringList(char* dst, const char* src, int size, int width, int count) {
  if (count < 2) {
    FillString(dst, src, size, width);
    if (width < size) dst[width] = '\0';
    return;
  }
  int p = 0;
  for (int element = 0; element < count && p < size; ++element) {
    const int start = p;
    const int n = width < size - p ? width : size - p;
    FillString(dst + p, src + static_cast<long>(element) * width, n, width);
    p += n;
    while (p > start && dst[p - 1] == ' ') dst[--p] = '\0';
    if (element != count - 1 && p < size - 1) dst[p++] = ',';
  }
  if (p < size - 1) dst[p] = '\0';
}

void SetFirstnLastn(const char* request, int* first, int* last) {
  if (request == nullptr) return;
  static const char kFirst[] = "FIRST;ROWS;";
  static const char kLast[] = "LAST;ROWS;";
  const char* found = std::strstr(request, kFirst);
  int* target = first;
  if (found != nullptr) {
    found += sizeof kFirst - 1;
  } else if ((found = std::strstr(request, kLast)) != nullptr) {
    found += sizeof kLast - 1;
    target = last;
  } else {
    return;
  }
  // The decimal number right after the key; none, 0 or a negative one asks for
  // the default count. strtol saturates, so a huge count meets the ceiling.
  char* end = nullptr;
  const long n = std::strtol(found, &end, 10);
  *target = end == found || n <= 0 ? kDefaultRowCount : static_cast<int>(std::min(n, kMostRowsAsked));
}

char* ZVX_FormatDateTime(char* out, int kind, const char* date, const char* time, long*) {
  std::memcpy(out, kNoTimeStamp, kTimeStampLength);
  if (kind != 0 && kind != 1) {
    AccessLogMessage(62, "ZVX_FormatDateTime", kind);
    return out;
  }
  if (date == nullptr || date[0] == '\0' || date[0] == ' ') return out;
  if (kind == 0)
    formatKind0(out, date, time);
  else
    formatKind1(out, date, time);
  return out;
}

char* ZVX_IntervalTime(char* out, long hundredths) {
  std::memset(out, ' ', 8);
  const long long h = hundredths;
  const long long s = (h % 6000) / 100;
  const long long r = (h % 6000) % 100;
  long long m = h / 6000;
  if (r >= 50 && s >= 59) m += 1;
  char text[48];
  if (m < 1000) {
    const long long seconds = r < 50 ? s : (s >= 59 ? 0 : s + 1);
    std::snprintf(text, sizeof text, "%03lld:%02lld", m, seconds);
  } else {
    std::snprintf(text, sizeof text, "%06lld", m > 999999 ? 999999LL : m);
  }
  // Every valid interval fits the 8 characters; a negative one is cut there.
  const size_t length = std::strlen(text) < 8 ? std::strlen(text) : 8;
  std::memcpy(out, text, length);
  out[length] = '\0';
  return out;
}

int ZVX_SetQRetintex(long hours, const char* date, const char* time) {
  if (hours == 0 || hours >= kRetentionHoursLimit || date == nullptr || time == nullptr) return 0;
  // Over the first 10 and 8 characters of the fields (the next field may
  // follow without a terminator), so no number read can pass 32 bits.
  struct tm fields {};
  if (std::sscanf(fieldText(date, 10).c_str(), "%d-%d-%d", &fields.tm_year, &fields.tm_mon, &fields.tm_mday) != 3)
    return 0;
  if (std::sscanf(fieldText(time, 8).c_str(), "%d.%d.%d", &fields.tm_hour, &fields.tm_min, &fields.tm_sec) != 3)
    return 0;
  fields.tm_year -= 1900;
  fields.tm_mon -= 1;
  time_t created = 0;
  if (!RWZone::local().compose(fields, &created)) return 0;
  return static_cast<long long>(created) + static_cast<long long>(hours) * 3600 < agf::nowSeconds() ? 1 : 0;
}

int ZVX_SetChRate(long interval, long bytes1, long bytes2) {
  if (interval == 0) return 0;
  const float sum = static_cast<float>(bytes1) + static_cast<float>(bytes2);
  const double rate = (static_cast<double>(sum) * 10000.0) / (static_cast<double>(static_cast<float>(interval)) * 1024.0);
  return clampToInt(std::trunc(static_cast<double>(static_cast<float>(rate))));
}

int ZVX_SetRate(long interval, long count, long decimals) {
  if (interval < 1 || count < 1) return 0;
  double x = 100.0;
  for (long i = 0; i < decimals; ++i) x *= 10.0;
  return clampToInt(std::trunc(static_cast<double>(count) * x / static_cast<double>(interval) + 0.5));
}

void ZVX_CharDots(char* dst, const char* src, int len) {
  for (int i = 0; i < len; ++i) {
    const unsigned char c = static_cast<unsigned char>(src[i]);
    dst[i] = std::isprint(c) ? src[i] : '.';
  }
}

void convertFromVXTime(const char* date, const char* time, RWTime* out, unsigned int* hundredths) {
  RWTime result(0UL);
  unsigned int th = 0;
  struct tm fields {};
  // The time carries its hundredths in positions 6 and 7.
  if (fieldsOfVXDateTime(date, time, &fields) && leadingDigits(time + 6, 2)) {
    result = RWTime(&fields, RWZone::utc());
    th = static_cast<unsigned int>(digitsAt(time + 6, 2));
  }
  if (out != nullptr) *out = result;
  if (hundredths != nullptr) *hundredths = th;
}

void convertToCTTime(const RWTime* t, char* out, int len) {
  if (t == nullptr || !t->isValid() || len <= 0) return;
  std::memset(out, '0', static_cast<size_t>(len));
  struct tm local {};
  t->extract(&local, RWZone::local());
  char stamp[kTimeStampLength];
  writeStamp(stamp, local);
  std::memcpy(out, stamp, static_cast<size_t>(len < kTimeStampLength ? len : kTimeStampLength));
}

}  // namespace zvx
