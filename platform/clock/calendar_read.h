// The strict reader of date and time texts that come from outside a process
// (files, message descriptors, replies, command output), shared by both
// agents: a text is read whole by its layout or not at all.
#pragma once

#include <ctime>

namespace agf {

// Calendar fields of a date or time text.
struct CalendarFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int fraction = 0;  // the digits the layout marks 'f' (hundredths, milliseconds), as a number
  // The calendar fields as the C library counts them (years from 1900, months from 0).
  struct tm toTm() const;
};

// Reads text whole by its layout into the fields the layout names: 'Y' is a
// digit of the year, 'y' a digit of the years since 1900, 'M', 'D', 'h', 'm',
// 's' and 'f' digits of the month, day, hour, minute, second and fraction of
// a second, '?' any one character; any other character stands for itself, and
// the text has exactly the layout's length (no sign, no blank, nothing after).
// Ranges: year 1900-9999, month 1-12, a day its month has, hour 0-23, minute
// and second 0-59. False for anything else ("20111305", "1a0000", "142536x",
// a null text), fields unchanged.
bool readCalendar(const char* text, const char* layout, CalendarFields* fields);

}  // namespace agf
