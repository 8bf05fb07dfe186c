// String helpers of the command-file parser, the data access and the collectors.
#pragma once

#include <cstdint>
#include <ctime>

namespace zvx {

// Case-insensitive comparison while both strings have characters left: a
// string equals every string that begins with it.
int ZVXstricmp(const char* first, const char* second);
// Copies at most size - 1 characters and always terminates (size <= 1: "").
char* ZVXSafeStrCpy(char* destination, const char* source, int size);
// Removes trailing blanks in place; returns the length before.
int ZVXStrTrimRight(char* text, int bufferLength);
// A decimal integer read whole: an optional "-", then at least one digit and
// nothing else (no blank, no "+", no "0x", nothing after the digits), within
// 32 bits. True with value set; false, value unchanged, for anything else
// ("12abc" is no 12, "" no 0).
bool ZVXReadInteger(const char* text, int32_t& value);

// Calendar fields of date and time texts.
struct ZVXCalendarFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The same fields as the C library counts them (years from 1900, months from 0).
  struct tm toTm() const;
};
// Reads a date or time text whole by its layout into the fields the layout
// names: in a layout 'Y', 'M', 'D', 'h', 'm' and 's' each stand for one
// decimal digit of the year, month, day, hour, minute and second, '9' for a
// digit of no field (hundredths), '?' for any one character; any other
// character stands for itself, and the text has exactly the layout's length
// (no sign, no blank, nothing after). Ranges: year 1900-9999, month 1-12,
// day within its month, hour 0-23, minute and second 0-59. False for
// anything else ("2009-13-01", "1a:00:00", "10.15.30x"), fields unchanged.
bool ZVXReadCalendar(const char* text, const char* layout, ZVXCalendarFields& fields);

}  // namespace zvx
