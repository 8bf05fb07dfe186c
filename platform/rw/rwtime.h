// RWTime: a moment in whole seconds since 1 January 1901 00:00:00 UTC, the
// class library's time base (Unix time plus 2,177,452,800). Seconds 0 is the
// zero time, which callers use for "no time".
#pragma once

#include <ctime>

#include "rw/cstring.h"
#include "rw/zone.h"

class RWDate;

class RWTime {
 public:
  // Seconds between 1901-01-01 and 1970-01-01, both UTC.
  static constexpr unsigned long kUnixOffset = 2177452800UL;

  // Now, on the platform clock.
  RWTime();
  // Seconds since 1901.
  explicit RWTime(unsigned long seconds) : seconds_(seconds) {}
  // Today at the given time of day in a zone.
  RWTime(unsigned hour, unsigned minute, unsigned second = 0,
         const RWZone& zone = RWZone::local());
  // The given date at the given time of day in a zone; the zero time when the
  // date is invalid or lies before 1901.
  RWTime(const RWDate& date, unsigned hour = 0, unsigned minute = 0, unsigned second = 0,
         const RWZone& zone = RWZone::local());
  // Calendar fields (tm_year .. tm_sec) in a zone; the zero time when they
  // cannot be converted.
  RWTime(const struct tm* fields, const RWZone& zone = RWZone::local());

  static RWTime now() { return RWTime(); }

  unsigned long seconds() const { return seconds_; }
  bool isValid() const { return seconds_ != 0; }
  // Seconds since 1970, for the C library.
  time_t unixSeconds() const;

  // Calendar fields in a zone.
  void extract(struct tm* out, const RWZone& zone = RWZone::local()) const;
  unsigned hour(const RWZone& zone = RWZone::local()) const;
  unsigned minute(const RWZone& zone = RWZone::local()) const;
  unsigned second() const;
  // strftime formatting in a zone.
  RWCString asString(const char* format, const RWZone& zone = RWZone::local()) const;
  // The default text: "YYYY-MM-DD HH:MM:SS" in the zone.
  RWCString asString(const RWZone& zone = RWZone::local()) const { return asString("%Y-%m-%d %H:%M:%S", zone); }

  RWTime& operator+=(unsigned long s) { seconds_ += s; return *this; }
  RWTime& operator-=(unsigned long s) { seconds_ -= s; return *this; }

  friend bool operator==(const RWTime& a, const RWTime& b) { return a.seconds_ == b.seconds_; }
  friend bool operator!=(const RWTime& a, const RWTime& b) { return a.seconds_ != b.seconds_; }
  friend bool operator<(const RWTime& a, const RWTime& b) { return a.seconds_ < b.seconds_; }
  friend bool operator<=(const RWTime& a, const RWTime& b) { return a.seconds_ <= b.seconds_; }
  friend bool operator>(const RWTime& a, const RWTime& b) { return a.seconds_ > b.seconds_; }
  friend bool operator>=(const RWTime& a, const RWTime& b) { return a.seconds_ >= b.seconds_; }

 private:
  unsigned long seconds_ = 0;
};

RWTime operator+(const RWTime& t, unsigned long s);
RWTime operator-(const RWTime& t, unsigned long s);
