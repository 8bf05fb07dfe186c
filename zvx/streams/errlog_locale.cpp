// The log's locale and the time stamps of its date lines: the plain numeric form,
// and the locale form read with a date format found once among the locale's styles.
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "agf/agf.h"
#include "zvx/runtime/trace.h"
#include "zvx/streams/errlog_collector.h"

namespace zvx {
namespace {

TracePoint kLocale = RAS1_POINT("zvxerrlog", "ErrLogCollector::getLocaleInfo_NLS2");
TracePoint kFormat = RAS1_POINT("zvxerrlog", "ErrLogCollector::FindCorrectDateFormat");

// Size, terminator included, of the UTF-16 buffers for lines and patterns. toUnits writes at index
// kUnits - 1, so a buffer passed to it must be this large.
constexpr int kUnits = 1024;

// Digits only (after optional white space), at most maxDigits of them.
bool readNumber(const char*& p, int maxDigits, int& value) {
  while (*p == ' ' || *p == '\t') ++p;
  int digits = 0;
  value = 0;
  // A number that is too long fails instead of being split: "2009" with maxDigits 2 is refused,
  // not read as 20. On success p stands just behind the last digit.
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
    if (++digits > maxDigits) return false;
    else value = value * 10 + (*p - '0');
  return digits > 0;
}

// Steps over one separator without looking at which it is, so "01/08" and "01.08" both pass; at
// the terminator it fails and leaves p in place.
bool skipOne(const char*& p) { return *p != '\0' && ++p; }

// The 16-character time stamp; false when a value does not fit its field.
bool formatTimestamp(char* timestamp, int year, int month, int day, int hour, int minute, int second) {
  char text[64];
  int length = std::snprintf(text, sizeof text, "%03d%02d%02d%02d%02d%02d000", year, month, day, hour, minute, second);
  // The widths are minimums, 3 + 5 * 2 + 3 = 16, so a value that is too large makes the text
  // longer. A negative one such as -1 can still fill two columns and needs its own test.
  if (length != 16 || year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return false;
  // Copies the terminator too, so the caller's buffer needs 17 bytes; on failure it is left
  // untouched.
  std::memcpy(timestamp, text, 17);
  return true;
}

// A line in UTF-16 through the converter (at most 1024 units); empty without one.
void toUnits(UConverter* converter, const char* line, UChar* units) {
  units[0] = 0;
  if (converter == nullptr) return;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_toUChars(converter, units, kUnits, line, -1, &status);
  if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) units[0] = 0;  // a longer line is cut
  // ICU writes no terminator when the text fills the buffer, so a long line ends here after 1023
  // units.
  units[kUnits - 1] = 0;
}

}  // namespace

void ErrLogCollector::getLocaleInfo_NLS2() {
  int rc = 0;
  nlsLocale_ = NLS2_GetLocale(nullptr, nullptr, NLS2_KIND_NAMED, &rc);
  if (nlsLocale_ == nullptr) TracePrintf(kLocale, kTraceFlow, "No locale, rc %d: plain error-log reading\n", rc);
  UErrorCode status = U_ZERO_ERROR;
  converter_ = ucnv_open(nullptr, &status);
  if (U_FAILURE(status)) converter_ = nullptr;
  if (converter_ != nullptr) {
    // A heading the default code page cannot hold stays empty instead of matching substitutes.
    ucnv_setFromUCallBack(converter_, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  }
  // ICU calls do nothing when they are handed a failed status, so an error from the converter
  // would otherwise keep the calendar from opening.
  status = U_ZERO_ERROR;
  calendar_ = ucal_open(nullptr, -1, uloc_getDefault(), UCAL_TRADITIONAL, &status);
  if (U_FAILURE(status)) {
    TracePrintf(kLocale, kTraceError, "Calendar not opened, ICU error %d\n", static_cast<int>(status));
    calendar_ = nullptr;
  }
  // Converter and calendar are opened either way; only the choice of local headings depends on the
  // locale.
  if (nlsLocale_ == nullptr) return;
  char language[20] = {}, country[20] = {};
  status = U_ZERO_ERROR;
  uloc_getLanguage(uloc_getDefault(), language, sizeof language - 1, &status);
  uloc_getCountry(uloc_getDefault(), country, sizeof country - 1, &status);
  for (char* c : {language, country})
    for (; *c != '\0'; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  setLocalHeadings(language, country);
}

int ErrLogCollector::getDateTime(const char* line, char* timestamp) const {
  const char* p = line;
  int month, day, year, hour, minute, second;
  // No separator is skipped between year and hour, because readNumber passes over the blanks
  // itself.
  if (!readNumber(p, 2, month) || !skipOne(p) || !readNumber(p, 2, day) || !skipOne(p) || !readNumber(p, 4, year) ||
      !readNumber(p, 2, hour) || !skipOne(p) || !readNumber(p, 2, minute) || !skipOne(p) ||
      !readNumber(p, 2, second))
    return 1;
  // 06 PM becomes 18 and 12 AM becomes 0, while 12 PM stays 12; without a marker the hour is taken
  // as 24-hour time.
  if (std::strstr(line, "PM") != nullptr && hour != 12) hour += 12;
  else if (std::strstr(line, "AM") != nullptr && hour == 12) hour = 0;
  // The stamp holds years since 1900: 2009 gives 109, and a short 9 gives 109 as well when
  // century_ is 1.
  year = year <= 1900 ? year + 100 * century_ : year - 1900;
  return formatTimestamp(timestamp, year, month, day, hour, minute, second) ? 0 : 1;
}

// Returns 1 only for a line of dashes. Any other line gets a time stamp, either parsed or
// generated, and dateFromLocale_ tells which.
int ErrLogCollector::getDateTime_NLS2(const char* line, char* timestamp) {
  // Tested before the format search, which runs only once and would be spent on a separator line.
  if (std::strncmp(line, "---", 3) == 0) return 1;
  if (dateFmtChecked_ == 0) checkDateTimeFmt_NLS2(line);
  UChar units[kUnits];
  toUnits(converter_, line, units);
  ErrLogTime t{};
  // Only the last two digits of the year count: 2009 gives 109 and 1999 gives 199.
  if (dateFormat_ != nullptr && calendar_ != nullptr && StringToTime_NLS2(units, dateFormat_, &t) == 1 &&
      formatTimestamp(timestamp, t.year % 100 + 100, t.month, t.day, t.hour, t.minute, t.second)) {
    dateFromLocale_ = 1;
  } else {
    AGF_GenerateTimeStamp(timestamp, 0);
    timestamp[16] = '\0';
    dateFromLocale_ = 0;
  }
  return 0;
}

void ErrLogCollector::checkDateTimeFmt_NLS2(const char* line) {
  UChar units[kUnits];
  toUnits(converter_, line, units);
  if (FindCorrectDateFormat(units, uloc_getDefault()) == 0) FindCorrectDateFormat(units, "en_US");
  // Set even when neither locale fits, so later lines do not search again and get generated time
  // stamps.
  dateFmtChecked_ = 1;
}

int ErrLogCollector::FindCorrectDateFormat(const UChar* line, const char* locale) {
  static constexpr UDateFormatStyle kDateStyles[] = {UDAT_SHORT, UDAT_MEDIUM, UDAT_LONG, UDAT_FULL};
  static constexpr UDateFormatStyle kTimeStyles[] = {UDAT_FULL, UDAT_LONG, UDAT_MEDIUM, UDAT_SHORT};
  // The first fit wins and a parse may stop before the end of the line, so the fuller time styles
  // go first: a short one would accept 18:53:18 as 18:53 and lose the seconds.
  for (UDateFormatStyle dateStyle : kDateStyles)
    for (UDateFormatStyle timeStyle : kTimeStyles)
      if (UDateFormat* found = FindCorrectDateFormat(line, locale, dateStyle, timeStyle)) {
        if (dateFormat_ != nullptr) udat_close(dateFormat_);
        dateFormat_ = found;
        TracePrintf(kFormat, kTraceFlow, "Date format of %s found: styles %d and %d\n", locale, dateStyle, timeStyle);
        return 1;
      }
  return 0;
}

// Tries the style pair as it is, then its pattern with two changes. The caller owns the format
// returned; one that does not fit is closed here.
UDateFormat* ErrLogCollector::FindCorrectDateFormat(const UChar* line, const char* locale, UDateFormatStyle dateStyle,
                                                    UDateFormatStyle timeStyle) {
  UErrorCode status = U_ZERO_ERROR;
  UDateFormat* format = udat_open(timeStyle, dateStyle, locale, nullptr, -1, nullptr, -1, &status);
  if (U_FAILURE(status) || format == nullptr) return nullptr;
  UChar pattern[kUnits], pattern2[kUnits];
  udat_toPattern(format, false, pattern, kUnits, &status);
  // A pattern without a terminator would send u_strcpy past the end of the buffer.
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) {
    udat_close(format);
    return nullptr;
  }
  // Copied before the first edit, so that the time-zone try starts from the full pattern with its
  // AM/PM field.
  u_strcpy(pattern2, pattern);
  ErrLogTime t{};
  if (StringToTime_NLS2(line, format, &t) == 1) return format;
  // Without the AM/PM field, with 24-hour hours.
  if (removeStrings(pattern, "a") == 1) {
    replaceChar(pattern, "h", "H");
    trimUChar(pattern);
    udat_applyPattern(format, false, pattern, -1);
    if (StringToTime_NLS2(line, format, &t) == 1) return format;
  }
  // Without the time-zone field.
  if (removeStrings(pattern2, "z") == 1) {
    trimUChar(pattern2);
    udat_applyPattern(format, false, pattern2, -1);
    if (StringToTime_NLS2(line, format, &t) == 1) return format;
  }
  udat_close(format);
  return nullptr;
}

// Returns 1 when the line parses from its start; text behind the date is not checked. A failed
// parse leaves *time as it was.
int ErrLogCollector::StringToTime_NLS2(const UChar* line, UDateFormat* format, ErrLogTime* time) {
  if (calendar_ == nullptr) return 0;
  // Fields the format does not carry (the seconds of a short time) are 0, not left
  // from the previous line or the monitor's start.
  ucal_clear(calendar_);
  UErrorCode status = U_ZERO_ERROR;
  int32_t position = 0;
  udat_parseCalendar(format, calendar_, line, -1, &position, &status);
  if (U_FAILURE(status)) return 0;
  time->year = ucal_get(calendar_, UCAL_YEAR, &status);
  // ICU counts months from 0, so January comes back as 0.
  time->month = ucal_get(calendar_, UCAL_MONTH, &status) + 1;
  time->day = ucal_get(calendar_, UCAL_DATE, &status);
  // UCAL_HOUR runs from 0 to 11, so 18:53 arrives as 6 with PM set and gives 6 + 12 = 18.
  time->hour = ucal_get(calendar_, UCAL_HOUR, &status) + (ucal_get(calendar_, UCAL_AM_PM, &status) > 0 ? 12 : 0);
  time->minute = ucal_get(calendar_, UCAL_MINUTE, &status);
  time->second = ucal_get(calendar_, UCAL_SECOND, &status);
  return U_SUCCESS(status) ? 1 : 0;
}

// Returns 1 even when text does not occur in the pattern; 0 means that text could not be
// converted.
int ErrLogCollector::removeStrings(UChar* pattern, const char* text) {
  if (converter_ == nullptr) return 0;
  UChar what[16];
  UErrorCode status = U_ZERO_ERROR;
  ucnv_toUChars(converter_, what, 16, text, -1, &status);
  if (U_FAILURE(status) || what[0] == 0) return 0;
  // Closes the gap of one unit and moves the terminator along: "h:mm:ss a" becomes "h:mm:ss " and
  // leaves the blank for trimUChar.
  if (UChar* at = u_strstr(pattern, what)) u_memmove(at, at + 1, u_strlen(at + 1) + 1);
  return 1;
}

void ErrLogCollector::replaceChar(UChar* pattern, const char* from, const char* to) {
  if (converter_ == nullptr) return;
  UChar f[4], t[4];
  UErrorCode status = U_ZERO_ERROR;
  ucnv_toUChars(converter_, f, 4, from, -1, &status);
  ucnv_toUChars(converter_, t, 4, to, -1, &status);
  if (U_FAILURE(status) || f[0] == 0 || t[0] == 0) return;
  for (UChar* p = pattern; *p != 0; ++p)
    if (*p == f[0]) *p = t[0];
}

// Removes blanks at the end only; those between fields stay, since the pattern needs them to match
// the line.
void ErrLogCollector::trimUChar(UChar* pattern) {
  if (converter_ == nullptr) return;
  int32_t length = u_strlen(pattern);
  while (length > 0 && pattern[length - 1] == u' ') pattern[--length] = 0;
}

}  // namespace zvx
