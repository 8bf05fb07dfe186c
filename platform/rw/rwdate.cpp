/*
 * Converts between calendar fields and a day number, which is the only state a date keeps. Input
 * that fails the range checks leaves the number at 0, and the accessors test for that before
 * decoding. Arithmetic and comparison work on the number alone, so month and year ends need no
 * special care there.
 */
#include "rw/rwdate.h"

#include <cstring>

#include "clock/clock.h"
#include "rw/rwtime.h"

namespace {

// The first index is 1 for leap years, the second the month from 1; column 0 is padding. 1 March
// of a leap year is day 60 + 1 = 61.
const unsigned kDaysBeforeMonth[2][13] = {
    {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

// Julian day number of a Gregorian date (year >= 1).
unsigned long toJulian(unsigned day, unsigned month, unsigned year) {
  // January and February count as months 10 and 11 of the previous year, which puts the leap day
  // at the year's end. For 1 January 2000, a = 1, y = 6799 and m = 10, giving 2451545.
  long a = (14 - static_cast<long>(month)) / 12;
  long y = static_cast<long>(year) + 4800 - a;
  long m = static_cast<long>(month) + 12 * a - 3;
  return static_cast<unsigned long>(day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 -
                                    32045);
}

struct Ymd {
  unsigned year, month, day;
};

// Reverses toJulian(): b counts centuries, d years within the century, e days since 1 March and m
// months since March. 2451545 gives b = 67, d = 99, e = 306 and m = 10, which is 1 January 2000.
Ymd ymdOfJulian(unsigned long julian) {
  long a = static_cast<long>(julian) + 32044;
  long b = (4 * a + 3) / 146097;
  long c = a - 146097 * b / 4;
  long d = (4 * c + 3) / 1461;
  long e = c - 1461 * d / 4;
  long m = (5 * e + 2) / 153;
  Ymd r;
  r.day = static_cast<unsigned>(e - (153 * m + 2) / 5 + 1);
  r.month = static_cast<unsigned>(m + 3 - 12 * (m / 10));
  r.year = static_cast<unsigned>(100 * b + d - 4800 + m / 10);
  return r;
}

unsigned long julianOfFields(const struct tm& t) {
  // -1899 is year 1, the earliest accepted. The test comes before the casts to unsigned; a
  // negative tm_mday turns into a huge day, which the constructor rejects.
  if (t.tm_year < -1899 || t.tm_mon < 0 || t.tm_mon > 11) return 0;
  RWDate d(static_cast<unsigned>(t.tm_mday), static_cast<unsigned>(t.tm_mon + 1),
           static_cast<unsigned>(t.tm_year + 1900));
  return d.julian();
}

}  // namespace

RWDate::RWDate() {
  struct tm fields;
  RWZone::local().breakDown(agf::nowSeconds(), &fields);
  julian_ = julianOfFields(fields);
}

RWDate::RWDate(unsigned dayOfYear, unsigned year) {
  if (year == 0 || dayOfYear == 0 || dayOfYear > (leapYear(year) ? 366u : 365u)) return;
  // Day 1 is 1 January itself, hence the - 1: day 60 of 2000 is 2451545 + 59, 29 February.
  julian_ = toJulian(1, 1, year) + dayOfYear - 1;
}

RWDate::RWDate(unsigned day, unsigned month, unsigned year) {
  if (year == 0 || month < 1 || month > 12 || day < 1 || day > daysInMonth(month, year)) return;
  julian_ = toJulian(day, month, year);
}

RWDate::RWDate(const RWTime& t, const RWZone& zone) {
  struct tm fields;
  t.extract(&fields, zone);
  julian_ = julianOfFields(fields);
}

RWDate::RWDate(const struct tm* fields) {
  if (fields) julian_ = julianOfFields(*fields);
}

RWDate RWDate::fromJulian(unsigned long julian) {
  // The default constructor would read the clock; 0, 0 is rejected at once and leaves a blank date
  // to fill. The given number is not checked.
  RWDate d(0, 0);
  d.julian_ = julian;
  return d;
}

unsigned RWDate::year() const { return isValid() ? ymdOfJulian(julian_).year : 0; }
unsigned RWDate::month() const { return isValid() ? ymdOfJulian(julian_).month : 0; }
unsigned RWDate::dayOfMonth() const { return isValid() ? ymdOfJulian(julian_).day : 0; }

unsigned RWDate::day() const {
  if (!isValid()) return 0;
  Ymd d = ymdOfJulian(julian_);
  return kDaysBeforeMonth[leapYear(d.year) ? 1 : 0][d.month] + d.day;
}

// A remainder of 0 is a Monday: 2451545 % 7 is 5, so 1 January 2000 gives 6, Saturday.
unsigned RWDate::weekDay() const { return isValid() ? static_cast<unsigned>(julian_ % 7) + 1 : 0; }

void RWDate::extract(struct tm* out) const {
  std::memset(out, 0, sizeof *out);
  if (!isValid()) return;
  Ymd d = ymdOfJulian(julian_);
  out->tm_year = static_cast<int>(d.year) - 1900;
  out->tm_mon = static_cast<int>(d.month) - 1;
  out->tm_mday = static_cast<int>(d.day);
  out->tm_yday = static_cast<int>(day()) - 1;
  out->tm_wday = static_cast<int>(weekDay() % 7);  // tm counts from Sunday
  out->tm_isdst = -1;
}

RWCString RWDate::asString(const char* format) const {
  if (!isValid() || format == nullptr || *format == '\0') return RWCString();
  struct tm fields;
  extract(&fields);
  char buffer[256];
  // strftime returns 0 when the text does not fit the buffer, so an overlong result comes back
  // empty, not cut off.
  size_t n = std::strftime(buffer, sizeof buffer, format, &fields);
  return RWCString(buffer, n);
}

bool RWDate::leapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned RWDate::daysInMonth(unsigned month, unsigned year) {
  static const unsigned days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && leapYear(year) ? 29 : days[month];
}

RWDate& RWDate::operator+=(unsigned long days) {
  if (isValid()) julian_ += days;
  return *this;
}

RWDate& RWDate::operator-=(unsigned long days) {
  // Going back to day 0 or beyond gives the invalid date instead of wrapping round, and later
  // additions leave it invalid.
  if (isValid()) julian_ = days < julian_ ? julian_ - days : 0;
  return *this;
}

RWDate operator+(const RWDate& d, unsigned long days) { return RWDate(d) += days; }
RWDate operator-(const RWDate& d, unsigned long days) { return RWDate(d) -= days; }
long operator-(const RWDate& a, const RWDate& b) {
  // Both numbers are made signed first, so an earlier a gives a negative count.
  return static_cast<long>(a.julian()) - static_cast<long>(b.julian());
}
