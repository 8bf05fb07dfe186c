// The error-log monitor under a locale: date lines in the locale's formats, the
// headings of the log's language, and UTF-8 copies. ICU's default locale and code
// page are set for each test; the process locale (LC_ALL) selects the locale variant.
#include <gtest/gtest.h>
#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <string>
#include <vector>

#include "zvx/streams/errlog_collector.h"
#include "zvx/streams/testing/errlog_test_bed.h"

namespace zvx {
namespace {

using testing::ErrLogBed;
using testing::SampleText;

// A writable array, because the constructor takes a char* and not a const char*.
char kName[] = "QM1";

// ICU's own rendering of a date and time for the locale and a style pair, in UTF-8.
std::string icuDate(const char* locale, UDateFormatStyle dateStyle, UDateFormatStyle timeStyle, int year, int month,
                    int day, int hour, int minute, int second) {
  // One status runs through all the calls: after a failure the later ones do nothing, and the
  // check at the end reports the first error.
  UErrorCode status = U_ZERO_ERROR;
  UCalendar* calendar = ucal_open(nullptr, -1, locale, UCAL_GREGORIAN, &status);
  // ICU months start at 0, hence month - 1. Calendar and format both use the default time zone, so
  // the hour comes out as it was set.
  ucal_setDateTime(calendar, year, month - 1, day, hour, minute, second, &status);
  UDate when = ucal_getMillis(calendar, &status);
  ucal_close(calendar);
  UDateFormat* format = udat_open(timeStyle, dateStyle, locale, nullptr, -1, nullptr, -1, &status);
  UChar text[256];
  int32_t length = udat_format(format, when, text, 256, nullptr, &status);
  udat_close(format);
  char utf8[1024];
  int32_t utf8Length = 0;
  u_strToUTF8(utf8, sizeof utf8, &utf8Length, text, length, &status);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  return std::string(utf8, static_cast<size_t>(utf8Length));
}

// A bed under `lcAll` with ICU's default locale `icuLocale` (ICU's default code page
// is UTF-8 on this platform, whatever the process locale says).
struct LocaleBed {
  // The bed is built in the initializer, before ICU's default locale is set. Both must be in place
  // before a collector is constructed, since its constructor reads them.
  explicit LocaleBed(const char* icuLocale, const char* lcAll = "fr_FR.UTF-8") : bed({.lcAll = lcAll}) {
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault(icuLocale, &status);
  }
  ErrLogBed bed;
};

// Renders a date with ICU itself and expects the collector to find a format that reads it back,
// without being told the styles.
TEST(ErrLogLocale, DateLinesInTheLocalesFormats) {
  struct Case {
    const char* locale;
    UDateFormatStyle date, time;
    int year;
    const char* timestamp;
  };
  // A stamp is years since 1900, month, day, hour, minute, second and 000: 109 01 08 18 53 18 000.
  // Rows with a short time carry no seconds and expect 00. The year 2109 gives 109 like 2009,
  // because only its last two digits are used.
  const Case cases[] = {
      {"en_US", UDAT_SHORT, UDAT_MEDIUM, 2009, "1090108185318000"},
      {"fr_FR", UDAT_SHORT, UDAT_MEDIUM, 2009, "1090108185318000"},
      {"de_DE", UDAT_SHORT, UDAT_MEDIUM, 2009, "1090108185318000"},
      {"en_US", UDAT_MEDIUM, UDAT_SHORT, 2009, "1090108185300000"},
      {"fr_FR", UDAT_LONG, UDAT_MEDIUM, 2009, "1090108185318000"},
      {"de_DE", UDAT_FULL, UDAT_SHORT, 2009, "1090108185300000"},
      {"en_US", UDAT_SHORT, UDAT_LONG, 2009, "1090108185318000"},
      {"en_US", UDAT_MEDIUM, UDAT_MEDIUM, 1999, "1990108185318000"},
      {"de_DE", UDAT_MEDIUM, UDAT_MEDIUM, 2109, "1090108185318000"},
  };
  for (const Case& c : cases) {
    std::string line = icuDate(c.locale, c.date, c.time, c.year, 1, 8, 18, 53, 18);
    SCOPED_TRACE(std::string(c.locale) + ": " + line);
    // A new bed and collector for each row, because a collector searches for its format only once.
    LocaleBed lb(c.locale);
    ErrLogCollector collector(kName);
    ASSERT_TRUE(collector.hasLocale());
    char timestamp[17] = {};
    EXPECT_EQ(collector.getDateTime_NLS2(line.c_str(), timestamp), 0);
    EXPECT_STREQ(timestamp, c.timestamp);
    EXPECT_EQ(collector.dateFromLocale(), 1);
    EXPECT_EQ(collector.dateFmtChecked(), 1);
    // Found once: a later line is read with the same format.
    std::string later = icuDate(c.locale, c.date, c.time, c.year, 2, 9, 7, 5, 3);
    EXPECT_EQ(collector.getDateTime_NLS2(later.c_str(), timestamp), 0);
    EXPECT_EQ(collector.dateFromLocale(), 1);
    // Skips the three year digits and compares month and day, which shows that the second line was
    // parsed and not given a generated stamp.
    EXPECT_EQ(std::string(timestamp).substr(3, 4), "0209");
  }
}

TEST(ErrLogLocale, TwentyFourHourLinesUnderATwelveHourLocale) {
  // en_US writes "h:mm:ss a"; without the AM/PM field and with 24-hour hours the line parses.
  LocaleBed lb("en_US");
  ErrLogCollector collector(kName);
  char timestamp[17] = {};
  // The calendar returns 18:53 as 6 with PM set, so the 24-hour hour also tests the sum 6 + 12.
  EXPECT_EQ(collector.getDateTime_NLS2("1/8/09, 18:53:18", timestamp), 0);
  EXPECT_STREQ(timestamp, "1090108185318000");
  EXPECT_EQ(collector.dateFromLocale(), 1);
}

// Runs the edits in the order in which the format search applies them: remove a field letter,
// switch to 24-hour hours, trim.
TEST(ErrLogLocale, PatternEdits) {
  LocaleBed lb("en_US");
  ErrLogCollector collector(kName);
  struct Case {
    const char16_t* pattern;
    const char* remove;  // nullptr: none
    bool twentyFour;
    const char16_t* expected;
  };
  // The third row has no "a": removeStrings still reports 1 and the pattern stays as it is. In the
  // second row a single unit goes, so zzzz becomes zzz.
  const Case cases[] = {
      {u"M/d/yy, h:mm:ss a", "a", true, u"M/d/yy, H:mm:ss"},
      {u"h:mm:ss a zzzz", "z", false, u"h:mm:ss a zzz"},
      {u"HH:mm:ss", "a", true, u"HH:mm:ss"},
      {u"d.M.yy   ", nullptr, false, u"d.M.yy"},
  };
  for (const Case& c : cases) {
    UChar pattern[64];
    u_strcpy(pattern, reinterpret_cast<const UChar*>(c.pattern));
    if (c.remove != nullptr) {
      EXPECT_EQ(collector.removeStrings(pattern, c.remove), 1);
    }
    if (c.twentyFour) collector.replaceChar(pattern, "h", "H");
    collector.trimUChar(pattern);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(pattern)), std::u16string(c.expected));
  }
}

TEST(ErrLogLocale, DashesAreNoDateLine) {
  LocaleBed lb("en_US");
  ErrLogCollector collector(kName);
  // Starts with known text, so that any write to the buffer would show.
  char timestamp[17] = "unchanged";
  EXPECT_EQ(collector.getDateTime_NLS2("------", timestamp), 1);
  EXPECT_STREQ(timestamp, "unchanged");
  EXPECT_EQ(collector.dateFmtChecked(), 0) << "the search waits for a real date line";
}

TEST(ErrLogLocale, AFirstDateLineThatFitsNoFormatGivesGeneratedTimeStamps) {
  LocaleBed lb("de_DE");
  ErrLogCollector collector(kName);
  char timestamp[17] = {};
  // This line uses up the only search. The valid German line below therefore still gets a
  // generated stamp, although a format for it exists.
  EXPECT_EQ(collector.getDateTime_NLS2("sometime last week", timestamp), 0);
  EXPECT_EQ(collector.dateFmtChecked(), 1);
  EXPECT_FALSE(collector.hasDateFormat());
  EXPECT_EQ(collector.dateFromLocale(), 0);
  std::string good = icuDate("de_DE", UDAT_SHORT, UDAT_MEDIUM, 2009, 1, 8, 18, 53, 18);
  EXPECT_EQ(collector.getDateTime_NLS2(good.c_str(), timestamp), 0);
  EXPECT_EQ(collector.dateFromLocale(), 0);
  EXPECT_EQ(std::string(timestamp).size(), 16u);
  EXPECT_NE(std::string(timestamp), "1090108185318000") << "the time it was read, not the line's";
}

// Follows file 01 from its current end and returns the samples of what is appended.
std::vector<SampleText> scan(ErrLogBed& bed, ErrLogCollector& collector, const std::string& text) {
  // The first read only marks the end of file 01, so the second one returns just the text appended
  // in between.
  collector.read();
  bed.append(bed.path("AVXERR01.LOG"), text);
  collector.read();
  return bed.takePushed();
}

TEST(ErrLogLocale, FrenchAndEnglishHeadingsEndTheSections) {
  LocaleBed lb("fr_FR");
  std::string date = icuDate("fr_FR", UDAT_SHORT, UDAT_MEDIUM, 2009, 1, 8, 18, 53, 18);
  // The file must exist before the first read. If the open failed, the second read would only set
  // the mark and the appended blocks would be skipped.
  lb.bed.replace(lb.bed.path("AVXERR01.LOG"), "");
  ErrLogCollector collector(kName);
  EXPECT_STREQ(collector.localExplanTag(), "EXPLICATION :");
  EXPECT_STREQ(collector.localActionTag(), "ACTION :");
  // One block has French headings and the next English ones, in the same scan: the local tags are
  // accepted in addition to the English ones, not in their place.
  std::vector<SampleText> samples =
      scan(lb.bed, collector,
           date + "\nAVX7001: Le canal 'VERS.QM2' est termin\xC3\xA9.\n\nEXPLICATION :\nUne erreur.\nACTION :\n"
                  "Aucune.\n-----\n" +
               date + "\nAVX7002: English 'Q1'\nEXPLANATION:\nWhy.\nACTION:\nNone.\n-----\n");
  ASSERT_EQ(samples.size(), 2u);
  // The last three fields are the UTF-8 copies of text, explanation and action. They equal the
  // originals here because the log is already in UTF-8.
  EXPECT_EQ(samples[0], (SampleText{"1090108185318000", "AVX7001", "Le canal 'VERS.QM2' est termin\xC3\xA9.",
                                    "Une erreur.", "Aucune.", "VERS.QM2", "Le canal 'VERS.QM2' est termin\xC3\xA9.",
                                    "Une erreur.", "Aucune."}));
  EXPECT_EQ(samples[1], (SampleText{"1090108185318000", "AVX7002", "English 'Q1'", "Why.", "None.", "Q1",
                                    "English 'Q1'", "Why.", "None."}));
}

TEST(ErrLogLocale, WithoutALocaleDateAShortLineEndingInAColonEndsTheText) {
  LocaleBed lb("fr_FR");
  lb.bed.replace(lb.bed.path("AVXERR01.LOG"), "");
  ErrLogCollector collector(kName);
  // Neither "Note:" nor "What to do:" is a known heading. As the first line is no date, the short
  // lines ending in a colon divide the block: "first part", then "explained", then "nothing".
  std::vector<SampleText> samples =
      scan(lb.bed, collector,
           "not a date\nAVX7003: first part\nNote:\nexplained\nWhat to do:\nnothing\n---\n");
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0].text, "first part");
  EXPECT_EQ(samples[0].explanation, "explained");
  EXPECT_EQ(samples[0].action, "nothing");
  // The stamp is generated from the time of reading, so only its length can be predicted.
  EXPECT_EQ(samples[0].timestamp.size(), 16u);
}

TEST(ErrLogLocale, HeadingsByLanguageAndCountry) {
  LocaleBed lb("en_US");
  ErrLogCollector collector(kName);
  struct Case {
    const char* language;
    const char* country;
    const char* explanation;
    const char* action;
  };
  // The tags are compared byte by byte, each in the code page of its row, so the literals must not
  // be re-encoded.
  const Case cases[] = {
      {"JA", "JP", "\x90\xE0\x96\xBE:", "\x8F\x88\x92\x75:"},
      {"JA", "", "\xC0\xE2\xCC\xC0:", "\xBD\xE8\xC3\xD6:"},
      {"JA", "US", "", ""},
      {"ZH", "CN", "\xCB\xB5\xC3\xF7\xA3\xBA", "\xB2\xD9\xD7\xF7\xA3\xBA"},
      {"ZH", "TW", "\xBB\xA1\xA9\xFA\xA1\x47", "\xE8\xA7\xA3\xE6\xB1\xBA\xE6\xB3\x95\xEF\xBC\x9A"},
      {"ZH", "HK", "", ""},
      {"KO", "KR", "\xBC\xB3\xB8\xED:", "\xEC\xA1\xB0\xEC\xB9\x98:"},
      {"DE", "AT", "ERKL\xC4RUNG:", "AKTION:"},
      {"RU", "", "\x8E\xA1\xEA\xEF\xE1\xAD\xA5\xAD\xA8\xA5:", "\x84\xA5\xA9\xE1\xE2\xA2\xA8\xA5:"},
      {"EN", "US", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + "_" + c.country);
    // All rows share one collector, and each row that expects empty tags follows one that fills
    // them. This shows that setLocalHeadings clears the old pair when it knows no headings for a
    // country.
    collector.setLocalHeadings(c.language, c.country);
    EXPECT_STREQ(collector.localExplanTag(), c.explanation);
    EXPECT_STREQ(collector.localActionTag(), c.action);
  }
}

TEST(ErrLogLocale, Utf8CopiesFromTheCodePageOfTheLocale) {
  // The log is in ISO-8859-1 while ICU's default code page is UTF-8, so the copies must be
  // converted by the process locale's code page.
  LocaleBed lb("de_DE", "de_DE.ISO-8859-1");
  lb.bed.replace(lb.bed.path("AVXERR01.LOG"), "");
  ErrLogCollector collector(kName);
  std::string date = icuDate("de_DE", UDAT_SHORT, UDAT_MEDIUM, 2009, 1, 8, 18, 53, 18);
  std::vector<SampleText> samples =
      scan(lb.bed, collector, date + "\nAVX7004: Kan\xE4l 'Q\xDC'\nERKL\xC4RUNG:\nGr\xFCnde.\nAKTION:\nKeine.\n---\n");
  ASSERT_EQ(samples.size(), 1u);
  // The single byte E4 becomes C3 A4 in the UTF-8 copy, while the text itself and the involved
  // object keep the bytes of the log.
  EXPECT_EQ(samples[0], (SampleText{"1090108185318000", "AVX7004", "Kan\xE4l 'Q\xDC'", "Gr\xFCnde.", "Keine.",
                                    "Q\xDC", "Kan\xC3\xA4l 'Q\xC3\x9C'", "Gr\xC3\xBCnde.", "Keine."}));
}

}  // namespace
}  // namespace zvx
