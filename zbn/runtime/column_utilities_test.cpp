/*
 * Pins down the exact characters that the column, string and time helpers produce, including cuts,
 * padding, null and empty input, and malformed dates. Most tests walk a table of cases and compare
 * whole results, so a change in one character of a format shows up. Column setters write into a
 * guarded buffer that also reveals writes past the width. Tests that depend on local time run
 * under a fixture that pins the process time zone, and one test switches the global code page and
 * puts it back; both settings are shared by the whole process.
 */
#include "zbn/runtime/column_utilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "zbn/runtime/agent_services.h"

namespace zbn {
namespace {

// Local time is two hours ahead of UTC, without daylight saving.
class FixedZone : public ::testing::Test {
 protected:
  // Changes the environment of the whole process, so the old value is kept for TearDown. In a
  // POSIX zone string the sign counts westwards, so "XYZ-2" lies two hours east: 14:25 UTC is
  // 16:25 local.
  void SetUp() override {
    const char* old = getenv("TZ");
    saved_ = old != nullptr ? old : "";
    // Kept apart from the text because an unset TZ and an empty one mean different things to the C
    // library and must be restored differently.
    hadZone_ = old != nullptr;
    setenv("TZ", "XYZ-2", 1);
    // The C library keeps its own copy of the zone rules; tzset makes it read the changed
    // variable.
    tzset();
  }
  void TearDown() override {
    if (hadZone_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::string saved_;
  bool hadZone_ = false;
};

// A column of width w, filled with '#' so that untouched bytes show.
struct Column {
  // Four guard characters follow the column. With width 5 the buffer has nine characters, and
  // untouchedAfter compares the last four, so a terminator written at index 5 would be noticed.
  explicit Column(int w) : text(static_cast<size_t>(w) + 4, '#'), width(w) {}
  char* data() { return text.data(); }
  std::string value() const { return text.substr(0, static_cast<size_t>(width)); }
  bool untouchedAfter() const { return text.substr(static_cast<size_t>(width)) == "####"; }
  std::string text;
  int width;
};

TEST(CharColumn, FillsBlanksAndCutsToTheWidth) {
  struct Case {
    const char* s;
    int w;
    const char* expected;
  };
  const Case cases[] = {{"abc", 5, "abc  "}, {"abcdefg", 5, "abcde"}, {nullptr, 3, "   "}, {"", 3, "   "}};
  for (const Case& c : cases) {
    // The three setters share one signature, which lets a braced list of function pointers be
    // deduced. The texts are plain ASCII, so the code page in force makes no difference to the
    // expected cut.
    for (auto setter : {ZBN_SetCharColumn, ZBN_SetUTF8CharColumn, ZBN_SetCharColumnFromUTF8}) {
      Column column(c.w);
      setter(column.data(), c.s, c.w);
      EXPECT_EQ(column.value(), c.expected) << (c.s != nullptr ? c.s : "(null)");
      EXPECT_TRUE(column.untouchedAfter());
    }
  }
}

// "é" is C3 A9, "€" E2 82 AC, "😀" F0 9F 98 80 in UTF-8.
TEST(Utf8Cut, NeverSplitsACharacter) {
  struct Case {
    const char* what;
    std::string text;
    size_t limit;
    size_t expected;
  };
  // A hex escape takes in every hex digit that follows it, so text placed directly after one must
  // not begin with 0-9 or a-f; the "x" and "z" used here end the escape.
  const Case cases[] = {
      {"fits", "abc", 5, 3},
      {"ascii", "abcdef", 4, 4},
      {"two-byte character split", "A\xC3\xA9\xC3\xA9", 4, 3},
      {"two-byte character whole", "A\xC3\xA9\xC3\xA9", 3, 3},
      {"three-byte split after one", "ab\xE2\x82\xAC", 3, 2},
      {"three-byte split after two", "ab\xE2\x82\xAC", 4, 2},
      {"four-byte split after three", "a\xF0\x9F\x98\x80", 4, 1},
      {"four-byte whole", "a\xF0\x9F\x98\x80z", 5, 5},
      {"stray continuation bytes", "a\xA9\xA9\xA9\xA9\xA9", 3, 3},
      {"lead byte with too few followers", "\xC3\xA9\xA9x", 2, 2},
      {"cut before a lone lead byte", "ab\xC3", 2, 2},
      {"limit zero", "\xC3\xA9", 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZBN_UTF8CutLength(c.text.data(), c.text.size(), c.limit), c.expected) << c.what;
}

TEST(Utf8Cut, ColumnsCopiesAndReproductionsEndOnACharacter) {
  // "A" and twenty "é": 41 bytes; every cut to an even width would split one.
  std::string name = "A";
  // Character boundaries fall at the odd lengths 1, 3, 5 up to 41. A limit of 30 therefore lands
  // inside the fifteenth "é", at bytes 29 and 30, and the cut goes back to 29.
  for (int i = 0; i < 20; ++i) name += "\xC3\xA9";
  Column column(30);
  ZBN_SetUTF8CharColumn(column.data(), name.c_str(), 30);
  // The byte freed by the cut keeps the blank from the initial fill, so the column is still 30
  // wide.
  EXPECT_EQ(column.value(), name.substr(0, 29) + " ");
  // One of the 31 bytes goes to the terminator, which leaves the same limit of 30 for the text.
  char field[31];
  ZBN_CopyField(field, name.c_str(), sizeof field);
  EXPECT_EQ(std::string(field), name.substr(0, 29));
  char* repro = ZBN_ReproField(name.c_str(), 30);
  ASSERT_NE(repro, nullptr);
  EXPECT_EQ(std::string(repro), name.substr(0, 29));
  delete[] repro;
  // A local column of a single-byte code page is cut at its width.
  const int32_t saved = ZBN_CodepageId;
  // The setting is global and is restored at the end of the test. The ASSERT that can leave the
  // test early stands before this change, and a failing EXPECT carries on, so the restore is still
  // reached.
  ZBN_CodepageId = 819;
  Column local(30);
  ZBN_SetCharColumn(local.data(), name.c_str(), 30);
  EXPECT_EQ(local.value(), name.substr(0, 30));
  ZBN_CodepageId = 1208;
  // The column is reused without clearing: the setter fills it first, so the half character left
  // at index 29 by the previous call becomes a blank.
  ZBN_SetCharColumn(local.data(), name.c_str(), 30);
  EXPECT_EQ(local.value(), name.substr(0, 29) + " ");
  ZBN_CodepageId = saved;
}

TEST(SizeColumn, GroupsDigitsByThree) {
  struct Case {
    unsigned long long v;
    int w;
    const char* expected;
  };
  // Separators count towards the width, and a narrow column loses characters on the right: 1234567
  // in width 4 shows "1,23". The largest 64-bit value has 20 digits and six commas, which fill
  // exactly 26.
  const Case cases[] = {{1234567, 12, "1,234,567   "}, {1234, 8, "1,234   "}, {123, 5, "123  "},
                        {0, 3, "0  "},                {1234567, 4, "1,23"},   {18446744073709551615ULL, 26,
                                                                               "18,446,744,073,709,551,615"}};
  for (const Case& c : cases) {
    Column column(c.w);
    ZBN_SetSizeCharColumn(column.data(), c.v, c.w);
    EXPECT_EQ(column.value(), c.expected) << c.v;
    EXPECT_TRUE(column.untouchedAfter()) << c.v;
  }
  Column column(6);
  ZBN_SetSizeCharColumn(column.data(), "12345", 6);
  EXPECT_EQ(column.value(), "12,345");
}

TEST(MicroSecColumn, SplitsSecondsMillisecondsAndMicroseconds) {
  struct Case {
    const char* digits;
    int w;
    const char* expected;
  };
  // The last three digits are microseconds, the three before them milliseconds, and the rest
  // seconds without grouping. Short input is padded with zeros, so "12" gives 0:000:012 and an
  // empty text gives all zeros.
  const Case cases[] = {{"0", 10, "0:000:000 "},      {"12", 9, "0:000:012"},   {"1234567", 9, "1:234:567"},
                        {"1234567890", 12, "1234:567:890"}, {"1234567", 5, "1:234"}, {"", 9, "0:000:000"}};
  for (const Case& c : cases) {
    Column column(c.w);
    ZBN_SetMicroSecCharColumn(column.data(), c.digits, c.w);
    EXPECT_EQ(column.value(), c.expected) << c.digits;
    EXPECT_TRUE(column.untouchedAfter()) << c.digits;
  }
  Column column(9);
  ZBN_SetMicroSecCharColumn(column.data(), 12ULL, 9);
  EXPECT_EQ(column.value(), "0:000:012");
}

TEST(HexColumn, WritesPairsThatBeginBeforeTheLastCharacter) {
  const unsigned char bytes[] = {0x01, 0xAB, 0xFF};
  struct Case {
    int w;
    int count;
    const char* expected;
  };
  // The fill is "0", not blank. In width 3 the second pair would begin at index 2, the last
  // character, so it is left out and "010" remains; in width 4 the third pair has no room at all.
  const Case cases[] = {{5, 2, "01AB0"}, {4, 2, "01AB"}, {4, 3, "01AB"}, {7, 3, "01ABFF0"}, {3, 3, "010"}};
  for (const Case& c : cases) {
    Column column(c.w);
    ZBN_SetHexColumn(column.data(), bytes, c.w, c.count);
    EXPECT_EQ(column.value(), c.expected) << c.w << " " << c.count;
    EXPECT_TRUE(column.untouchedAfter());
  }
  Column column(4);
  // A null byte pointer leaves just the zero fill, even with a count of 2.
  ZBN_SetHexColumn(column.data(), nullptr, 4, 2);
  EXPECT_EQ(column.value(), "0000");
}

TEST_F(FixedZone, TimeStamps) {
  // Runs one setter on a fresh 16-character column and returns the text, so no case sees digits
  // left by an earlier one.
  auto stamp = [](auto fill) {
    Column column(16);
    fill(column.data());
    EXPECT_TRUE(column.untouchedAfter());
    return column.value();
  };
  // The first three digits are the year minus 1900: 2011 gives 111, and 1999 would give 099.
  EXPECT_EQ(stamp([](char* d) { ZBN_SetTimeColumn(d, "20110305", "142536", 16, 0); }), "1110305142536000");
  EXPECT_EQ(stamp([](char* d) { ZBN_SetTimeColumn(d, "20110305", "14253612", 16, 1); }), "1110305162536000");
  // Two hours ahead of 23:30 on the last day of 1999 is 01:30 on 1 January 2000, so the shift must
  // carry through day, month, year and the century digit: 100 0101 013000 000.
  EXPECT_EQ(stamp([](char* d) { ZBN_SetTimeColumn(d, "19991231", "233000", 16, 1); }), "1000101013000000");
  EXPECT_EQ(stamp([](char* d) { ZBN_SetTimeColumn(d, "", "142536", 16, 0); }), "0000000000000000");
  EXPECT_EQ(stamp([](char* d) { ZBN_SetTimeColumn(d, "2011xx05", "142536", 16, 0); }), "0000000000000000");
  EXPECT_EQ(stamp([](char* d) { ZBN_SetTimeColumn(d, "2011-03-05 14:25:36", 16, 0); }), "1110305142536000");
  EXPECT_EQ(stamp([](char* d) { ZBN_SetTimeColumn(d, "2011-03-05 14:25:36", 16, 1); }), "1110305162536000");
  EXPECT_EQ(stamp([](char* d) { ZBN_SetTimeColumn(d, "0", 16, 0); }), "0000000000000000");
  EXPECT_EQ(stamp([](char* d) { ZBN_SetTimeColumn(d, "", 16, 0); }), "0000000000000000");
  EXPECT_EQ(stamp([](char* d) { ZBN_SetTimeColumn(d, "2011-03-05 14:2", 16, 0); }), "0000000000000000");
  EXPECT_EQ(stamp([](char* d) { ZBN_SetAccountingTimeColumn(d, "2011-03-05", "14:25:36.123", 16); }),
            "1110305142536123");
  EXPECT_EQ(stamp([](char* d) { ZBN_SetAccountingTimeColumn(d, "2011-03-05", "14:25:36", 16); }),
            "1110305142536000");
  EXPECT_EQ(stamp([](char* d) { ZBN_SetAccountingTimeColumn(d, nullptr, "14:25:36", 16); }), "0000000000000000");
  // 2011-03-05 14:25:36 UTC as a class-library time value is 16:25:36 here.
  EXPECT_EQ(stamp([](char* d) { ZBN_SetTimeColumn(d, 1299335136u + 2177452800u, 16); }), "1110305162536000");
  // Zero stands for no time and is not turned into a date in 1901.
  EXPECT_EQ(stamp([](char* d) { ZBN_SetTimeColumn(d, 0u, 16); }), "0000000000000000");
  Column narrow(10);
  ZBN_SetTimeColumn(narrow.data(), "20110305", "142536", 10, 0);
  EXPECT_EQ(narrow.value(), "1110305142");
  EXPECT_TRUE(narrow.untouchedAfter());
}

// Dates and times are read with "%4d%2d%2d" and "%2d%2d%2d", stamps by the
// positions of their fields (what lies between them is not looked at), and
// the numbers are written as read; only a date or time that does not give
// its three numbers leaves the column zero.
TEST_F(FixedZone, TimesAreReadByTheirNumbersAndPositions) {
  // The odd results follow from scanf field widths, in which a sign uses up a place and leading
  // blanks do not. "2011-305" reads as 2011, -3 and 5, and is written as 111, "-3", "05". "
  // 2011030" reads as 2011, 3 and 0, because the skipped blank leaves one digit for the day. A
  // fraction needs three digits to count: ".1" gives 000, ".001500" gives 001.
  struct Case {
    const char* name;
    const char* date;  // null: the stamp form; "acct:" before it: the accounting form
    const char* time;
    const char* expected;
  } cases[] = {
      {"hundredths not used", "20110305", "14253612", "1110305142536000"},
      {"a seventh time digit", "20110305", "1425361", "1110305142536000"},
      {"text after the time", "20110305", "142536x", "1110305142536000"},
      {"month as read", "20111305", "142536", "1111305142536000"},
      {"a sign read by %2d", "2011-305", "142536", "111-305142536000"},
      {"a blank skipped by %4d", " 2011030", "142536", "1110300142536000"},
      {"a negative hour", "20110305", "-14253", "1110305-14253000"},
      {"a date that gives two numbers", "2011xx05", "142536", "0000000000000000"},
      {"a time that gives two numbers", "20110305", "1425", "0000000000000000"},
      {"stamp with trailing text", nullptr, "2011-03-05 14:25:36junk", "1110305142536000"},
      {"stamp separators not looked at", nullptr, "2011x03x05x14x25x36", "1110305142536000"},
      {"stamp with a short second", nullptr, "2011-03-05 14:25:6 ", "1110305142506000"},
      {"accounting, one fraction digit", "acct:2011-03-05", "14:25:36.1", "1110305142536000"},
      {"accounting, six fraction digits", "acct:2011-03-05", "14:25:36.001500", "1110305142536001"},
      {"accounting separators", "acct:2011/03/05", "14-25-36", "1110305142536000"},
      {"accounting, a short time", "acct:2011-03-05", "14:25", "0000000000000000"},
  };
  for (const Case& c : cases) {
    Column column(16);
    // The null test must come first, since strncmp may not be given a null pointer.
    if (c.date == nullptr) {
      ZBN_SetTimeColumn(column.data(), c.time, 16, 0);
    } else if (std::strncmp(c.date, "acct:", 5) == 0) {
      ZBN_SetAccountingTimeColumn(column.data(), c.date + 5, c.time, 16);
    } else {
      ZBN_SetTimeColumn(column.data(), c.date, c.time, 16, 0);
    }
    EXPECT_EQ(column.value(), c.expected) << c.name;
    EXPECT_TRUE(column.untouchedAfter()) << c.name;
  }
  // Stamps are read with "%3d%2d%2d%2d%2d%2d%3d" from their first 16 characters.
  EXPECT_EQ(ZBN_GetTimeDifference("111030514253612x", "1110305142537023"), 1011u);
  EXPECT_EQ(ZBN_GetTimeDifference("111030514253", "1110305142537023"), 0u);
  EXPECT_EQ(ZBN_GetTimeDifference("1110305142536023", "111030514253x"), 0u);
}

TEST_F(FixedZone, TimeDifferences) {
  struct Case {
    const char* first;
    const char* second;
    unsigned expected;
  };
  // Seconds and milliseconds are combined: 36.123 to 37.023 is 1000 + 23 - 123 = 900, and one
  // minute plus 250 is 60250. A zero, empty, null or short stamp gives 0, which cannot be told
  // from two equal times.
  const Case cases[] = {
      {"1110305142536123", "1110305142537023", 900}, {"1110305142537023", "1110305142536123", 100},
      {"1110305142536500", "1110305142536400", 0},   {"1110305142536000", "1110305142636250", 60250},
      {"0000000000000000", "1110305142536400", 0},   {"", "1110305142536400", 0},
      {nullptr, "1110305142536400", 0},              {"11103051425", "1110305142536400", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZBN_GetTimeDifference(c.first, c.second), c.expected)
        << (c.first != nullptr ? c.first : "(null)") << " -> " << c.second;
}

TEST(Compare, FoldsAndBounds) {
  // The bound is the last index compared, not a count: with 2, "c" and "D" at index 2 are still
  // compared. A terminator ends the comparison earlier, as the next line shows.
  EXPECT_NE(ZBNUTF8strincmp("abc", "ABD", 2), 0) << "index 2 is looked at";
  EXPECT_EQ(ZBNUTF8strincmp("ab", "AB", 5), 0);
  EXPECT_EQ(ZBNstrincmp("abX", "ABy", 1), 0);
  EXPECT_LT(ZBNstricmp("abc", "ABD"), 0);
  EXPECT_EQ(ZBNstricmp("Broker", "bROKER"), 0);
  EXPECT_GT(ZBNstricmp("abc", "ab"), 0);
  EXPECT_EQ(ZBNUTF8stricmp("\xC3\xA4x", "\xC3\xA4X"), 0);
  // The second bytes A4 and 84 differ by 0x20, just as ASCII upper and lower case do, so folding
  // by that bit alone would wrongly make them equal.
  EXPECT_NE(ZBNUTF8stricmp("\xC3\xA4", "\xC3\x84"), 0) << "only a to z fold";
  EXPECT_EQ(ToUpper('a'), 'A');
  EXPECT_EQ(ToUpper('z'), 'Z');
  // "{" follows "z" directly in ASCII and guards the upper end of the folded range.
  EXPECT_EQ(ToUpper('{'), '{');
  EXPECT_EQ(ToUpper('A'), 'A');
}

TEST(Strings, TrimCopyReproEndsReplaceReverse) {
  EXPECT_EQ(ZBN_TrimLen("abc   "), 3);
  EXPECT_EQ(ZBN_TrimLen("   "), 0);
  EXPECT_EQ(ZBN_TrimLen(nullptr), 0);
  EXPECT_EQ(ZBN_UTF8TrimLen("a b "), 3);

  char* field = ZBN_ReproField("abcdef", 3);
  ASSERT_NE(field, nullptr);
  EXPECT_STREQ(field, "abc");
  delete[] field;
  field = ZBN_ReproField("abc", 0);
  EXPECT_STREQ(field, "abc");
  delete[] field;
  EXPECT_EQ(ZBN_ReproField("", 3), nullptr);
  EXPECT_EQ(ZBN_ReproField(nullptr, 3), nullptr);

  // Starts without a terminator, so the string comparisons below hold only if the copy writes one
  // itself, within the four bytes.
  char dst[4] = {'x', 'x', 'x', 'x'};
  ZBN_CopyField(dst, "abcdef", 4);
  EXPECT_STREQ(dst, "abc");
  ZBN_CopyField(dst, nullptr, 4);
  EXPECT_STREQ(dst, "");
  // There is no result to check; the call only has to return without writing through the null
  // destination.
  ZBN_CopyField(nullptr, "a", 4);

  EXPECT_EQ(ZBN_EndsWith("zbnagent", "agent"), 1);
  EXPECT_EQ(ZBN_EndsWith("gent", "agent"), 0);
  EXPECT_EQ(ZBN_EndsWith(nullptr, "agent"), 0);

  char out[32];
  EXPECT_EQ(ZBN_ReplaceString("a.b.c", out, ".", "::"), 2);
  EXPECT_STREQ(out, "a::b::c");
  // Matching resumes after the replaced text, so occurrences do not overlap: "aaaa" holds two, not
  // three.
  EXPECT_EQ(ZBN_ReplaceString("aaaa", out, "aa", "b"), 2);
  EXPECT_STREQ(out, "bb");
  EXPECT_EQ(ZBN_ReplaceString("abc", out, "x", "y"), 0);
  EXPECT_STREQ(out, "abc");

  EXPECT_EQ(ZBN_ReverseVXLong(0x01020304), 0x04030201);
  // The input is negative as a signed value; a reversal that let the sign spread while shifting
  // would give -1 in place of 255.
  EXPECT_EQ(ZBN_ReverseVXLong(static_cast<int32_t>(0xFF000000u)), 0x000000FF);

  char text[] = "as is";
  // With a null output the result is the input pointer itself, so a caller must not treat it as a
  // new buffer.
  EXPECT_EQ(ZBN_TranslateToUTF8(nullptr, text, 5, 0), text);
  EXPECT_EQ(ZBN_TranslateFromUTF8(nullptr, text, 5, 0), text);
  EXPECT_EQ(ZBN_Ascii2Ebcdic(text, 5), text);
  EXPECT_EQ(ZBN_Ebcdic2Ascii(text, 5), text);
  EXPECT_STREQ(text, "as is");
}

}  // namespace
}  // namespace zbn
