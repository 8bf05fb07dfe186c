// RWDate: a calendar date (Gregorian), held as its Julian day number; 0 is the
// invalid date.
#pragma once

#include <ctime>

#include "rw/cstring.h"
#include "rw/zone.h"

class RWTime;

class RWDate {
 public:
  // Today in the local zone, on the platform clock.
  RWDate();
  // Day of the year (1..366) of a year; invalid when out of range.
  RWDate(unsigned dayOfYear, unsigned year);
  // Day of the month, month (1..12) and year; invalid when out of range.
  RWDate(unsigned day, unsigned month, unsigned year);
  // The date of a time in a zone.
  explicit RWDate(const RWTime& t, const RWZone& zone = RWZone::local());
  // The date of calendar fields (tm_mday, tm_mon, tm_year).
  explicit RWDate(const struct tm* fields);

  static RWDate fromJulian(unsigned long julian);

  bool isValid() const { return julian_ != 0; }
  unsigned long julian() const { return julian_; }
  unsigned year() const;
  unsigned month() const;       // 1..12
  unsigned dayOfMonth() const;  // 1..31
  unsigned day() const;         // day of the year, 1..366
  unsigned weekDay() const;     // 1 Monday .. 7 Sunday
  bool leap() const { return leapYear(year()); }

  // Date fields into `out` (time of day 0); an invalid date clears `out`.
  void extract(struct tm* out) const;
  // strftime formatting of the date; empty for an invalid date.
  RWCString asString(const char* format) const;

  static bool leapYear(unsigned year);
  static unsigned daysInMonth(unsigned month, unsigned year);

  RWDate& operator+=(unsigned long days);
  RWDate& operator-=(unsigned long days);

  friend bool operator==(const RWDate& a, const RWDate& b) { return a.julian_ == b.julian_; }
  friend bool operator!=(const RWDate& a, const RWDate& b) { return a.julian_ != b.julian_; }
  friend bool operator<(const RWDate& a, const RWDate& b) { return a.julian_ < b.julian_; }
  friend bool operator<=(const RWDate& a, const RWDate& b) { return a.julian_ <= b.julian_; }
  friend bool operator>(const RWDate& a, const RWDate& b) { return a.julian_ > b.julian_; }
  friend bool operator>=(const RWDate& a, const RWDate& b) { return a.julian_ >= b.julian_; }

 private:
  unsigned long julian_ = 0;
};

RWDate operator+(const RWDate& d, unsigned long days);
RWDate operator-(const RWDate& d, unsigned long days);
// Days between two dates (a - b).
long operator-(const RWDate& a, const RWDate& b);
