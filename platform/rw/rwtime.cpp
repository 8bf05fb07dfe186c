/*
 * Converts between calendar fields in a zone and whole seconds since 1901. The constructors that
 * take fields go through the zone to Unix seconds and then add the offset, with 0 for whatever
 * cannot be converted. The accessors take the offset off again and let the zone break the moment
 * down.
 */
#include "rw/rwtime.h"

#include "clock/clock.h"
#include "rw/rwdate.h"

namespace {

// Seconds since 1901 of seconds since 1970; the zero time before 1901.
unsigned long fromUnix(time_t unixSeconds) {
  // The sum is signed so that moments before 1970 stay negative until the offset is added:
  // -2177452799 gives 1, and -2177452800 or less gives 0.
  long long s = static_cast<long long>(unixSeconds) + static_cast<long long>(RWTime::kUnixOffset);
  return s > 0 ? static_cast<unsigned long>(s) : 0;
}

unsigned long composeSeconds(const struct tm& fields, const RWZone& zone) {
  time_t unixSeconds = 0;
  return zone.compose(fields, &unixSeconds) ? fromUnix(unixSeconds) : 0;
}

unsigned long dateAndTime(const RWDate& date, unsigned hour, unsigned minute, unsigned second,
                          const RWZone& zone) {
  if (!date.isValid()) return 0;
  struct tm fields;
  date.extract(&fields);
  fields.tm_hour = static_cast<int>(hour);
  fields.tm_min = static_cast<int>(minute);
  fields.tm_sec = static_cast<int>(second);
  return composeSeconds(fields, zone);
}

}  // namespace

RWTime::RWTime() : seconds_(fromUnix(agf::nowSeconds())) {}

// Today is taken in the given zone, so the date and the time of day belong to the same calendar.
RWTime::RWTime(unsigned hour, unsigned minute, unsigned second, const RWZone& zone)
    : seconds_(dateAndTime(RWDate(RWTime(), zone), hour, minute, second, zone)) {}

RWTime::RWTime(const RWDate& date, unsigned hour, unsigned minute, unsigned second,
               const RWZone& zone)
    : seconds_(dateAndTime(date, hour, minute, second, zone)) {}

RWTime::RWTime(const struct tm* fields, const RWZone& zone)
    : seconds_(fields ? composeSeconds(*fields, zone) : 0) {}

time_t RWTime::unixSeconds() const {
  return static_cast<time_t>(static_cast<long long>(seconds_) - static_cast<long long>(kUnixOffset));
}

void RWTime::extract(struct tm* out, const RWZone& zone) const { zone.breakDown(unixSeconds(), out); }

unsigned RWTime::hour(const RWZone& zone) const {
  struct tm fields;
  extract(&fields, zone);
  return static_cast<unsigned>(fields.tm_hour);
}

unsigned RWTime::minute(const RWZone& zone) const {
  struct tm fields;
  extract(&fields, zone);
  return static_cast<unsigned>(fields.tm_min);
}

// The time base starts on a whole minute, so no zone is needed as long as its offset is whole
// minutes.
unsigned RWTime::second() const { return static_cast<unsigned>(seconds_ % 60); }

RWCString RWTime::asString(const char* format, const RWZone& zone) const {
  if (format == nullptr || *format == '\0') return RWCString();
  struct tm fields;
  extract(&fields, zone);
  char buffer[256];
  // strftime returns 0 when the text and its terminator do not fit, so overlong output becomes an
  // empty string.
  size_t n = std::strftime(buffer, sizeof buffer, format, &fields);
  return RWCString(buffer, n);
}

RWTime operator+(const RWTime& t, unsigned long s) { return RWTime(t) += s; }
RWTime operator-(const RWTime& t, unsigned long s) { return RWTime(t) -= s; }
