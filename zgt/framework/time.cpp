/*
 * Converts a time value to and from two text forms, and subtracts two times. Reading sets the null
 * time first and replaces it only when the text passes its checks, so a rejected text never leaves
 * an old value behind. Writing goes through a local work buffer and is then cut to the caller's,
 * with the null time written as empty text.
 */
#include "zgt/framework/time.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "rw/ctoken.h"
#include "rw/rwdate.h"
#include "rw/zone.h"
#include "zgt/framework/attribute.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/utilities.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZDWCCMTI";
constexpr int32_t kLastYear = 9999;

// Copies at most length - 1 characters and a terminator; nothing for no room.
void copyCut(const char* text, char* buffer, int length) {
  if (buffer == nullptr || length <= 0) return;
  size_t count = std::strlen(text);
  if (count > static_cast<size_t>(length - 1)) count = static_cast<size_t>(length - 1);
  std::memcpy(buffer, text, count);
  buffer[count] = '\0';
}

// The fields have no separators, so each is copied out; otherwise the number would run on into the
// next field.
int32_t field(const char* text, size_t start, size_t count) { return CMAtoi(std::string(text + start, count).c_str()); }

}  // namespace

CMTime::CMTime(const CMAttribute& attribute, int index) : time_(0UL) {
  ZGT_TRACE_FUNCTION(kUnit, "CMTime::CMTime(CMAttribute)", ZDW_TRACE_MINOR);
  // Returning here leaves the null time set by the initialiser.
  if (attribute.getValueLength(index) > kAttrTextSize) return;
  char text[kAttrTextSize];
  attribute.getValue(text, sizeof text, index);
  convertFromCharAttr(text);
}

void CMTime::getAttr(CMAttribute& attribute) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMTime::getAttr", ZDW_TRACE_MINOR);
  char text[kAttrTextSize];
  getAttrValue(text, sizeof text);
  attribute.setValue(text);
}

int32_t CMTime::operator-(const CMTime& other) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMTime::operator-", ZDW_TRACE_MINOR);
  // Widened to signed 64 bits first, because unsigned seconds would wrap when the other time is
  // later: 100 minus 160 must give -60.
  int64_t difference = static_cast<int64_t>(time_.seconds()) - static_cast<int64_t>(other.time_.seconds());
  if (difference > INT32_MAX) difference = INT32_MAX;
  if (difference < INT32_MIN) difference = INT32_MIN;
  return ZGT_TRACE_RESULT(static_cast<int32_t>(difference));
}

void CMTime::convertFromCharAttr(const char* text) {
  ZGT_TRACE_FUNCTION(kUnit, "CMTime::convertFromCharAttr", ZDW_TRACE_PUBLIC);
  RWCTokenizer tokens{RWCString(text != nullptr ? text : "")};
  int32_t fields[5] = {};
  int count = 0;
  for (RWCString token = tokens(","); !token.isNull(); token = tokens(",")) {
    // Numbers after the fifth are counted but not stored, which keeps the array in bounds and
    // still makes the count wrong.
    if (count < 5) fields[count] = CMAtoi(token.data());
    ++count;
  }
  time_ = RWTime(0UL);
  if (count != 5) return;
  // A year beyond four digits has no calendar date: the null time.
  if (fields[0] < 1 || fields[0] > kLastYear) return;
  // Day of the year, then year: 8 and 2009 give 8 January 2009.
  RWDate date(static_cast<unsigned>(fields[1]), static_cast<unsigned>(fields[0]));
  time_ = RWTime(date, static_cast<unsigned>(fields[2]), static_cast<unsigned>(fields[3]),
                 static_cast<unsigned>(fields[4]), RWZone::local());
}

void CMTime::getAttrValue(char* buffer, int length) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMTime::getAttrValue", ZDW_TRACE_PUBLIC);
  if (isNull()) return copyCut("", buffer, length);
  RWDate date(time_, RWZone::local());
  char work[64];
  std::snprintf(work, sizeof work, "%i,%i,%i,%i,%i", static_cast<int>(date.year()), static_cast<int>(date.day()),
                static_cast<int>(time_.hour(RWZone::local())), static_cast<int>(time_.minute(RWZone::local())),
                static_cast<int>(time_.second()));
  copyCut(work, buffer, length);
}

void CMTime::getCTTime(char* buffer, int length) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMTime::getCTTime", ZDW_TRACE_PUBLIC);
  if (isNull()) return copyCut("", buffer, length);
  struct tm fields {};
  time_.extract(&fields, RWZone::local());
  // tm_sec may be 60 for a leap second; it is written as 0, just as convertFromCTTime reads it as
  // 0.
  if (fields.tm_sec < 0 || fields.tm_sec > 59) fields.tm_sec = 0;
  // Sixteen characters and the terminator; 8 January 2009, 14:05:09 ends up as 1090108140509000.
  char work[17] = {};
  std::strftime(work, sizeof work, "0%y%m%d%H%M%S000", &fields);
  if (work[1] != '9') work[0] = '1';
  strrep(work, ' ', '0');
  copyCut(work, buffer, length);
}

void CMTime::convertFromCTTime(const char* text) {
  ZGT_TRACE_FUNCTION(kUnit, "CMTime::convertFromCTTime", ZDW_TRACE_PUBLIC);
  time_ = RWTime(0UL);
  if (text == nullptr || std::strlen(text) < 16) return;
  // Three digits count years from 1900: 109 gives 2009 and 099 gives 1999.
  int32_t year = field(text, 0, 3) + 1900;
  int32_t second = field(text, 11, 2);
  if (second > 59) second = 0;
  // Day, month, year, from positions 5, 3 and 0 of the text.
  RWDate date(static_cast<unsigned>(field(text, 5, 2)), static_cast<unsigned>(field(text, 3, 2)),
              static_cast<unsigned>(year));
  time_ = RWTime(date, static_cast<unsigned>(field(text, 7, 2)), static_cast<unsigned>(field(text, 9, 2)),
                 static_cast<unsigned>(second), RWZone::local());
}

}  // namespace zgt
