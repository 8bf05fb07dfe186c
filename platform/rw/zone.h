// RWZone: the two time zones the agents convert through, the host's local
// zone (with its daylight-saving rules) and UTC.
#pragma once

#include <ctime>

class RWZone {
 public:
  static const RWZone& local();
  static const RWZone& utc();

  bool isUtc() const { return utc_; }
  // Calendar fields of seconds since 1970 in this zone (thread-safe).
  void breakDown(time_t unixSeconds, struct tm* out) const;
  // Seconds since 1970 of calendar fields in this zone; false when the fields
  // cannot be converted.
  bool compose(const struct tm& fields, time_t* unixSeconds) const;

 private:
  explicit RWZone(bool utc) : utc_(utc) {}
  bool utc_;
};
