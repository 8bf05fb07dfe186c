// Strict readers of numbers and calendar texts that come from outside the
// process (configuration and registry files, message descriptors, broker
// replies): a text is read whole or not at all.
#pragma once

#include <cstdint>
#include <ctime>

namespace zbn {

// Reads text whole as an unsigned decimal number: one or more digits, no
// sign, no blank, nothing after, at most max. False for anything else
// ("12abc", "", " 5", "-5", "0x10", a number above max), value unchanged.
bool ZBN_ReadDecimal(const char* text, uint64_t max, uint64_t* value);

// Calendar fields of a date or time text.
struct ZBN_Calendar {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int fraction = 0;  // the digits the layout marks 'f' (hundredths, milliseconds), as a number
  // The calendar fields as the C library counts them (years from 1900, months from 0).
  struct tm toTm() const;
};
// Reads text whole by its layout into the fields the layout names: 'Y' is a
// digit of the year, 'y' a digit of the years since 1900, 'M', 'D', 'h', 'm',
// 's' and 'f' digits of the month, day, hour, minute, second and fraction;
// any other character stands for itself, and the text has exactly the
// layout's length. Ranges: year 1900-9999, month 1-12, a day its month has,
// hour 0-23, minute and second 0-59. False for anything else ("20111305",
// "1a0000", "142536x"), fields unchanged.
bool ZBN_ReadCalendar(const char* text, const char* layout, ZBN_Calendar* fields);

}  // namespace zbn
