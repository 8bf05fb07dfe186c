/*
 * Converts between seconds since 1970 and calendar fields, in local time or UTC, through two
 * shared zone objects built on first use.
 */
#include "rw/zone.h"

#include <cstring>

const RWZone& RWZone::local() {
  static const RWZone zone(false);
  return zone;
}

const RWZone& RWZone::utc() {
  static const RWZone zone(true);
  return zone;
}

void RWZone::breakDown(time_t unixSeconds, struct tm* out) const {
  struct tm fields;
  std::memset(&fields, 0, sizeof fields);
  if (utc_)
    gmtime_r(&unixSeconds, &fields);
  else
    localtime_r(&unixSeconds, &fields);
  *out = fields;
}

// Works on a copy because timegm and mktime normalise the fields they are given; the output is
// left untouched on failure.
bool RWZone::compose(const struct tm& fields, time_t* unixSeconds) const {
  struct tm copy = fields;
  if (!utc_) copy.tm_isdst = -1;  // let the zone's rules decide
  time_t result = utc_ ? timegm(&copy) : mktime(&copy);
  // -1 is also the valid moment one second before 1970 (UTC).
  if (result == static_cast<time_t>(-1) && copy.tm_year != 69 && copy.tm_year != 70) return false;
  *unixSeconds = result;
  return true;
}
