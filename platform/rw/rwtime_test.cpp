/*
 * Tests times, dates and the stopwatch against known calendar values and against the running
 * clock. Conversions are checked in UTC and, through ScopedTimeZone, in zones with daylight
 * saving, mostly by building a moment from a date and reading it back. The scaled stopwatch needs
 * a process of its own: one test forks and starts this program again, and the test filtered for
 * there does the measuring.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "rw/rwdate.h"
#include "rw/rwtime.h"
#include "rw/timer.h"
#include "rw/zone.h"

namespace {

// Sets TZ for one test and restores it afterwards.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    // The value is copied before setenv, which may invalidate the pointer that getenv returned.
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    // The C library takes up the changed TZ here; the destructor does the same after putting the
    // old value back.
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_) setenv("TZ", old_.c_str(), 1); else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(RWTime, CountsSecondsSince1901Utc) {
  struct Case {
    unsigned day, month, year, hour, minute, second;
    unsigned long seconds;
  } cases[] = {
      {1, 1, 1970, 0, 0, 0, 2177452800UL},
      {1, 1, 1901, 0, 0, 1, 1UL},
      {1, 2, 2008, 13, 5, 9, 1201871109UL + 2177452800UL},
      {31, 12, 1999, 23, 59, 59, 946684799UL + 2177452800UL},
      {1, 1, 1900, 0, 0, 0, 0UL},  // before the time base: the zero time
  };
  for (const Case& c : cases) {
    // UTC keeps the expected numbers free of the machine's own zone: one second after midnight on
    // 1 January 1901 is 1, and the start of 1970 is the offset itself.
    RWTime t(RWDate(c.day, c.month, c.year), c.hour, c.minute, c.second, RWZone::utc());
    EXPECT_EQ(t.seconds(), c.seconds) << c.year << "-" << c.month << "-" << c.day;
  }
  EXPECT_EQ(RWTime(RWDate(30, 2, 2009), 1, 0, 0, RWZone::utc()).seconds(), 0u) << "invalid date";
  EXPECT_FALSE(RWTime(0UL).isValid());
  EXPECT_EQ(RWTime(2177452800UL).unixSeconds(), 0);
}

TEST(RWTime, FormatsInTheChosenZone) {
  ScopedTimeZone tz("EST5EDT");
  RWTime t(RWDate(1, 2, 2008), 13, 5, 9, RWZone::utc());
  // The last two zeros are literal characters in the format, not a conversion.
  EXPECT_EQ(t.asString("%Y%m%d%H%M%S00", RWZone::utc()), "2008020113050900");
  // EST is five hours behind UTC in February, so 13:05:09 becomes 08:05:09.
  EXPECT_EQ(t.asString("%Y%m%d%H%M%S", RWZone::local()), "20080201080509");
  EXPECT_EQ(t.hour(RWZone::utc()), 13u);
  EXPECT_EQ(t.hour(RWZone::local()), 8u);
  EXPECT_EQ(t.minute(), 5u);
  EXPECT_EQ(t.second(), 9u);
  struct tm fields;
  t.extract(&fields, RWZone::utc());
  // struct tm counts years from 1900 and months from 0, so 2008 is 108 and February is 1.
  EXPECT_EQ(fields.tm_year, 108);
  EXPECT_EQ(fields.tm_mon, 1);
  EXPECT_EQ(fields.tm_mday, 1);
  EXPECT_EQ(RWTime(&fields, RWZone::utc()), t);
}

TEST(RWDate, DayOfYearRoundTripsInLocalZones) {
  for (const char* zone : {"UTC", "Europe/Berlin"}) {
    ScopedTimeZone tz(zone);
    for (unsigned year : {1999u, 2000u, 2009u, 2038u}) {
      // Days 59 and 60 lie around the end of February, where leap years differ. Day 88 of 2009 is
      // 29 March, when Berlin changes to summer time.
      for (unsigned day : {1u, 59u, 60u, 88u, 300u, 365u}) {
        RWDate date(day, year);
        ASSERT_TRUE(date.isValid()) << zone << " " << day << "/" << year;
        // The last second of the day is used because an hour's error forward would already show as
        // the next day.
        RWDate back(RWTime(date, 23, 59, 59), RWZone::local());
        EXPECT_EQ(back.day(), day) << zone << " " << day << "/" << year;
        EXPECT_EQ(back.year(), year) << zone << " " << day << "/" << year;
      }
    }
    EXPECT_FALSE(RWDate(366, 2009).isValid()) << zone;
    EXPECT_EQ(RWDate(366, 2000).day(), 366u) << zone;
  }
}

TEST(RWTime, LocalTimesFollowDaylightSaving) {
  ScopedTimeZone tz("EST5EDT");
  // 10:00 local in January is 15:00 UTC, in July 14:00 UTC.
  EXPECT_EQ(RWTime(RWDate(8, 1, 2009), 10, 0, 0).hour(RWZone::utc()), 15u);
  EXPECT_EQ(RWTime(RWDate(8, 7, 2009), 10, 0, 0).hour(RWZone::utc()), 14u);
  // 23:30 EST is 04:30 UTC on the following day, so the date read in UTC moves on by one.
  EXPECT_EQ(RWDate(RWTime(RWDate(8, 1, 2009), 23, 30, 0), RWZone::utc()), RWDate(9, 1, 2009));
}

TEST(RWTime, ArithmeticAndOrdering) {
  RWTime t(1000UL);
  EXPECT_EQ((t + 60).seconds(), 1060u);
  EXPECT_EQ((t - 60).seconds(), 940u);
  t += 5;
  EXPECT_EQ(t.seconds(), 1005u);
  EXPECT_LT(RWTime(1UL), RWTime(2UL));
  EXPECT_LE(RWTime(2UL), RWTime(2UL));
  EXPECT_NE(RWTime(1UL), RWTime(2UL));
}

TEST(RWTime, NowComesFromThePlatformClock) {
  // The two C library readings bracket the one under test, so the check holds even if a second
  // passes in between.
  time_t before = time(nullptr);
  RWTime now;
  time_t after = time(nullptr);
  EXPECT_GE(now.unixSeconds(), before);
  EXPECT_LE(now.unixSeconds(), after);
  RWTime today(0, 0, 0, RWZone::utc());
  EXPECT_EQ(RWDate(today, RWZone::utc()), RWDate(now, RWZone::utc()));
}

TEST(RWDate, ConstructorsAndFields) {
  struct Case {
    RWDate date;
    bool valid;
    // Week days run from Monday as 1 to Sunday as 7: 29 February 2008, a Friday, gives 5, and 1
    // March 2009, a Sunday, gives 7. An invalid date reads as 0 in every field.
    unsigned year, month, dayOfMonth, dayOfYear, weekDay;
  } cases[] = {
      {RWDate(60, 2008), true, 2008, 2, 29, 60, 5},
      {RWDate(60, 2009), true, 2009, 3, 1, 60, 7},
      {RWDate(366, 2008), true, 2008, 12, 31, 366, 3},
      {RWDate(366, 2009), false, 0, 0, 0, 0, 0},
      {RWDate(0, 2009), false, 0, 0, 0, 0, 0},
      {RWDate(1, 1, 2000), true, 2000, 1, 1, 1, 6},
      {RWDate(29, 2, 1900), false, 0, 0, 0, 0, 0},
      {RWDate(29, 2, 2000), true, 2000, 2, 29, 60, 2},
      {RWDate(31, 4, 2009), false, 0, 0, 0, 0, 0},
      {RWDate(1, 13, 2009), false, 0, 0, 0, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    EXPECT_EQ(c.date.isValid(), c.valid) << "case " << n;
    EXPECT_EQ(c.date.year(), c.year) << "case " << n;
    EXPECT_EQ(c.date.month(), c.month) << "case " << n;
    EXPECT_EQ(c.date.dayOfMonth(), c.dayOfMonth) << "case " << n;
    EXPECT_EQ(c.date.day(), c.dayOfYear) << "case " << n;
    EXPECT_EQ(c.date.weekDay(), c.weekDay) << "case " << n;
  }
}

TEST(RWDate, ArithmeticFormattingAndFields) {
  RWDate d(28, 2, 2009);
  EXPECT_EQ(d + 1, RWDate(1, 3, 2009));
  EXPECT_EQ(RWDate(1, 3, 2008) - 1, RWDate(29, 2, 2008));
  EXPECT_EQ(RWDate(1, 1, 2010) - RWDate(1, 1, 2009), 365);
  EXPECT_LT(RWDate(1, 1, 2009), RWDate(2, 1, 2009));
  EXPECT_EQ(d.asString("%Y-%m-%d %a"), "2009-02-28 Sat");
  // Day 0 is no valid date, so there is nothing to format.
  EXPECT_TRUE(RWDate(0, 0).asString("%Y").isNull());
  struct tm fields;
  d.extract(&fields);
  EXPECT_EQ(RWDate(&fields), d);
  EXPECT_TRUE(RWDate::leapYear(2000));
  EXPECT_FALSE(RWDate::leapYear(2100));
  EXPECT_EQ(RWDate::daysInMonth(2, 2012), 29u);
  EXPECT_EQ(RWDate::fromJulian(d.julian()), d);
}

TEST(RWTimer, AccumulatesOnlyWhileRunning) {
  RWTimer timer;
  EXPECT_EQ(timer.elapsedTime(), 0.0);
  timer.start();
  double running = timer.elapsedTime();
  // Two clock readings may be equal, so the running checks allow no progress and rule out only a
  // step back.
  EXPECT_GE(running, 0.0);
  timer.stop();
  double stopped = timer.elapsedTime();
  EXPECT_GE(stopped, running);
  EXPECT_EQ(timer.elapsedTime(), stopped) << "a stopped timer stands still";
  timer.start();
  EXPECT_GE(timer.elapsedTime(), stopped);
  timer.reset();
  EXPECT_EQ(timer.elapsedTime(), 0.0);
}

// The clock's scale is read once per process, so the scaled measurement runs
// in a fresh copy of this program started with AGF_TIME_SCALE set.
TEST(RWTimer, RunsOnTheScaledClock) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // These settings are made after the fork, so they reach the new program but not the parent's
    // other tests.
    setenv("AGF_TIME_SCALE", "0.01", 1);
    setenv("RW_TIMER_SCALED_CHILD", "1", 1);
    execl("/proc/self/exe", "rw_test", "--gtest_filter=RWTimerScaledChild.*", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers copied from the parent, and the
    // status 127 fails the parent's check for 0.
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(RWTimerScaledChild, TwentyMillisecondsAreTwoClockSeconds) {
  // In an ordinary run the variable is not set, and the unscaled clock would miss the expected 2
  // seconds.
  if (std::getenv("RW_TIMER_SCALED_CHILD") == nullptr) GTEST_SKIP() << "runs as a child only";
  RWTimer timer;
  timer.start();
  // 20 real milliseconds at scale 0.01 count as 0.02 / 0.01 = 2 clock seconds.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
  while (std::chrono::steady_clock::now() < until) {
  }
  double elapsed = timer.elapsedTime();
  EXPECT_GE(elapsed, 1.9);
  // The upper limit of 60 clock seconds is 600 real milliseconds, which leaves room for a busy
  // machine.
  EXPECT_LT(elapsed, 60.0);
}

}  // namespace
