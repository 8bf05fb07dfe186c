/*
 * Checks both text forms by reading a text, writing the time again and comparing the result with a
 * table, where an empty string stands for the null time. The tables run under a zone set for the
 * test, since both directions use the local zone. Differences are checked on times a minute apart.
 */
#include "zgt/framework/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "rw/rwdate.h"
#include "rw/zone.h"

namespace zgt {
namespace {

// Sets TZ for one test and puts the old value back.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    const char* old = std::getenv("TZ");
    // An unset TZ and an empty one are different, so the destructor must know which to restore.
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    setenv("TZ", zone, 1);
    // tzset reads TZ again; without it the C library could keep using the old zone.
    tzset();
  }
  ~ZoneScope() {
    if (hadOld_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool hadOld_ = false;
  std::string old_;
};

std::string attrText(const CMTime& time, int length = CMTime::kAttrTextSize) {
  char buffer[64];
  // With 'z' in every byte, a missing write or a terminator in the wrong place shows up in the
  // comparison.
  std::memset(buffer, 'z', sizeof buffer);
  time.getAttrValue(buffer, length);
  return buffer;
}

std::string timestamp(const CMTime& time, int length = 17) {
  char buffer[64];
  std::memset(buffer, 'z', sizeof buffer);
  time.getCTTime(buffer, length);
  return buffer;
}

CMTime localTime(unsigned day, unsigned month, unsigned year, unsigned hour, unsigned minute, unsigned second) {
  return CMTime(RWTime(RWDate(day, month, year), hour, minute, second, RWZone::local()));
}

TEST(CMTime, AttributeText) {
  struct Case {
    const char* text;
    const char* written;  // after reading; "" for the null time
  };
  // Empty fields vanish because runs of commas count as one, four or six numbers are refused, and
  // day 366 does not exist in 2009.
  const Case cases[] = {
      {"2009,8,14,5,9", "2009,8,14,5,9"}, {"2009,,8,14,5,9", "2009,8,14,5,9"}, {",2009,8,14,5,9,", "2009,8,14,5,9"},
      {"2009,8,14,5", ""},                {"2009,8,14,5,9,0", ""},             {"", ""},
      {"2009,366,0,0,0", ""},
      {"99999999999,8,14,5,9", ""},       {"-5,8,14,5,9", ""},                 {"10000,1,0,0,0", ""},
      // Each field read as atoi reads it: leading blanks, then its digits.
      {"2009x,8,14,5,9", "2009,8,14,5,9"}, {"2009, 8,14,5,9", "2009,8,14,5,9"}, {"2009,8abc,14,5,9", "2009,8,14,5,9"},
  };
  // Reading and writing use the same zone, so the expected texts are the same in both.
  for (const char* zone : {"UTC", "Europe/Berlin"}) {
    ZoneScope scope(zone);
    for (const Case& c : cases) {
      CMTime time;
      time.convertFromCharAttr(c.text);
      EXPECT_EQ(attrText(time), c.written) << zone << " text '" << c.text << "'";
    }
  }
}

TEST(CMTime, Timestamp) {
  ZoneScope scope("Europe/Berlin");
  EXPECT_EQ(timestamp(localTime(8, 1, 2009, 14, 5, 9)), "1090108140509000");
  EXPECT_EQ(timestamp(localTime(31, 12, 1999, 23, 59, 59)), "0991231235959000");
  EXPECT_EQ(timestamp(localTime(1, 6, 1995, 0, 0, 0)).substr(0, 3), "095");
  // Ten bytes of room hold nine characters and the terminator.
  EXPECT_EQ(timestamp(localTime(8, 1, 2009, 14, 5, 9), 10), "109010814");
  EXPECT_EQ(timestamp(CMTime(0UL)), "");

  struct Case {
    const char* text;
    const char* readBack;  // timestamp written again; "" for the null time
  };
  // A second of 60 reads as 0; 12 or 15 characters are too few.
  const Case cases[] = {
      {"0991231235959000", "0991231235959000"}, {"1090108140560123", "1090108140500000"},
      {"109010814050", ""},                     {"109010814050900", ""},
      // Characters 14 to 16 and anything after them are not read.
      {"1090108140509xyz", "1090108140509000"}, {"1090108140509000x", "1090108140509000"},
  };
  for (const Case& c : cases) {
    CMTime time;
    time.convertFromCTTime(c.text);
    EXPECT_EQ(timestamp(time), c.readBack) << "text '" << c.text << "'";
  }
}

TEST(CMTime, DifferenceAndNull) {
  CMTime time = localTime(8, 1, 2009, 14, 5, 9);
  CMTime later(time.getTime().seconds() + 60);
  EXPECT_EQ(time - later, -60);
  EXPECT_EQ(later - time, 60);
  EXPECT_TRUE(CMTime(0UL).isNull());
  EXPECT_FALSE(CMTime().isNull());
  // Five bytes keep the first four characters of "2009,8,14,5,9".
  EXPECT_EQ(attrText(time, 5), "2009");
  EXPECT_EQ(attrText(CMTime(0UL)), "");
}

}  // namespace
}  // namespace zgt
