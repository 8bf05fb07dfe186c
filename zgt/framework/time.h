// CMTime: the configuration data model's time value, seconds since 1901 (0 is
// the null time, no time at all), with its two text forms in the local zone:
// the attribute text "year,dayOfYear,hour,minute,second" and the framework's
// 16-digit timestamp (century digit, yymmddHHMMSS, "000").
#pragma once

#include <cstdint>

#include "rw/rwtime.h"

namespace zgt {

class CMAttribute;

class CMTime {
 public:
  // The longest attribute text with its terminator.
  static constexpr int kAttrTextSize = 18;

  CMTime() = default;  // now
  explicit CMTime(unsigned long seconds) : time_(seconds) {}
  CMTime(const RWTime& time) : time_(time) {}  // NOLINT: a time is a time value
  // The attribute text of the value with that index; a value too long for an
  // attribute text (or none) gives the null time.
  CMTime(const CMAttribute& attribute, int index);
  CMTime& operator=(const CMTime&) = default;

  // This time's seconds minus the other's (clamped to the 32-bit range).
  int32_t operator-(const CMTime& other) const;
  bool isNull() const { return time_.seconds() == 0; }
  const RWTime& getTime() const { return time_; }

  // Exactly five numbers separated by commas (runs of commas count as one),
  // each read as atoi reads it; any other count of them, or a year outside
  // 1 to 9999 (which has no calendar date), gives the null time.
  void convertFromCharAttr(const char* text);
  // The attribute text, cut to the buffer; the null time writes the empty text.
  void getAttrValue(char* buffer, int length) const;
  // Appends the attribute text to the attribute as a new value.
  void getAttr(CMAttribute& attribute) const;
  // The 16-digit timestamp, cut to the buffer; the null time writes the empty text.
  void getCTTime(char* buffer, int length) const;
  // Its fields read as atoi reads them (a second above 59 is 0); fewer than
  // 16 characters give the null time.
  void convertFromCTTime(const char* text);

 private:
  RWTime time_;
};

}  // namespace zgt
