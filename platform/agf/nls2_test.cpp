/*
 * Checks the translation and locale calls of nls2.h, mostly by running tables of cases through
 * them. Translation cases name a source and a target CCSID, such as 819 for Latin-1, 1208 for
 * UTF-8 or 500 for EBCDIC, and compare output, length and error code with fixed values. Locale
 * cases map a locale name and code set to a CCSID. The last test rewrites the process's locale
 * variables and puts them back at its end.
 */
#include "agf/nls2.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Returns just the converted part of the target, so a failed call with length 0 gives an empty
// string. The count stored through converted must equal the returned length; it starts at -1 so
// that a count left unwritten shows up.
std::string translate(int to, int from, const std::string& source, int* error, int targetSize = 64) {
  std::string target(static_cast<size_t>(targetSize), '\x7F');
  int converted = -1;
  int length = NLS2_TranslateString(to, target.data(), targetSize, from, source.data(),
                                    static_cast<int>(source.size()), &converted, nullptr, error);
  EXPECT_EQ(length, converted);
  return target.substr(0, static_cast<size_t>(length));
}

// The bracket pair goes to three EBCDIC code pages because each puts it elsewhere: 4A 5A in 500,
// AD BD in 1047, BA BB in 37. Length can change too, as Latin-1 E9 becomes C3 A9 in UTF-8.
TEST(Nls2, ConvertsBetweenCodePagesBothWays) {
  struct Case {
    int from;
    const char* source;
    int to;
    const char* expected;
  };
  const Case cases[] = {
      {819, "ABC abc 123", 500, "\xC1\xC2\xC3\x40\x81\x82\x83\x40\xF1\xF2\xF3"},
      {500, "\xC1\xC2\xC3\x40\x81\x82\x83\x40\xF1\xF2\xF3", 819, "ABC abc 123"},
      {819, "[]", 500, "\x4A\x5A"},
      {819, "[]", 1047, "\xAD\xBD"},
      {819, "[]", 37, "\xBA\xBB"},
      {819, "caf\xE9", 1208, "caf\xC3\xA9"},
      {1208, "caf\xC3\xA9", 819, "caf\xE9"},
      {1208, "caf\xC3\xA9", 850, "caf\x82"},
      {437, "\x82", 1208, "\xC3\xA9"},
      {1208, "\xE2\x82\xAC", 5488, "\xA2\xE3"},
      {1208, "\xE2\x82\xAC", 1392, "\xA2\xE3"},
      // Text below 0x80: copied where both code pages keep it, translated
      // where one of them gives a control character another place.
      {819, "Q.NAME ~{x}", 1208, "Q.NAME ~{x}"},
      {1208, "Q.NAME", 850, "Q.NAME"},
      {437, "a\x1A", 1208, "a\x1C"},
  };
  for (const Case& c : cases) {
    int error = -1;
    std::string out = translate(c.to, c.from, c.source, &error);
    EXPECT_EQ(error, NLS2_OK) << c.from << "->" << c.to << " " << c.source;
    EXPECT_EQ(out, c.expected) << c.from << "->" << c.to << " " << c.source;
  }
  int error = -1;
  // UTF-16 output holds zero bytes, which would end a C string in the table, so the expected text
  // is built with its length of 4: 00 68 00 69, high byte first.
  EXPECT_EQ(translate(1200, 1208, "hi", &error), std::string("\0h\0i", 4));
}

// A failure gives nothing back, not even the valid part before the bad character: "abcdef" into 4
// bytes leaves four zeros, not "abcd". Two E9 bytes need four bytes in UTF-8, one more than the 3
// offered.
TEST(Nls2, FailuresReportAnErrorAndLeaveAClearTarget) {
  struct Case {
    const char* name;
    int from;
    std::string source;
    int to;
    int targetSize;
    int expectedError;
  };
  const Case cases[] = {
      {"euro sign has no Latin-1 form", 1208, "a\xE2\x82\xAC", 819, 16, NLS2_ERR_INVALID},
      {"malformed UTF-8", 1208, "a\xC3(", 819, 16, NLS2_ERR_INVALID},
      {"truncated UTF-8", 1208, "a\xE2\x82", 500, 16, NLS2_ERR_INVALID},
      {"unknown source CCSID", 99999, "abc", 1208, 16, NLS2_ERR_CCSID},
      {"unknown target CCSID", 819, "abc", 0, 16, NLS2_ERR_CCSID},
      {"target too small", 819, "abcdef", 1208, 4, NLS2_ERR_TARGET_FULL},
      {"expansion does not fit", 819, "\xE9\xE9", 1208, 3, NLS2_ERR_TARGET_FULL},
  };
  for (const Case& c : cases) {
    // Filled with x so that the zeros checked below must come from the call.
    std::string target(static_cast<size_t>(c.targetSize), 'x');
    int converted = -1;
    int error = 0;
    int length = NLS2_TranslateString(c.to, target.data(), c.targetSize, c.from, c.source.data(),
                                      static_cast<int>(c.source.size()), &converted, nullptr, &error);
    EXPECT_EQ(error, c.expectedError) << c.name;
    EXPECT_EQ(length, 0) << c.name;
    EXPECT_EQ(converted, 0) << c.name;
    EXPECT_EQ(target, std::string(static_cast<size_t>(c.targetSize), '\0')) << c.name;
  }
  int error = 0;
  EXPECT_EQ(NLS2_TranslateString(1208, nullptr, 4, 819, "a", 1, nullptr, nullptr, &error), 0);
  EXPECT_EQ(error, NLS2_ERR_ARGUMENT);
}

TEST(Nls2, ConvertedTextIsTerminatedWhenThereIsRoom) {
  char target[8];
  memset(target, 'x', sizeof target);
  int error = -1;
  EXPECT_EQ(NLS2_TranslateString(1208, target, 8, 819, "abc", 3, nullptr, nullptr, &error), 3);
  EXPECT_STREQ(target, "abc");
  // Three bytes fill the target exactly: a success without a terminator, so the check below builds
  // its string from a fixed length.
  EXPECT_EQ(NLS2_TranslateString(1208, target, 3, 819, "xyz", 3, nullptr, nullptr, &error), 3);
  EXPECT_EQ(std::string(target, 3), "xyz");
  // Empty input also returns 0, so the error code is what tells it from a failure.
  EXPECT_EQ(NLS2_TranslateString(1208, target, 8, 819, "", 0, nullptr, nullptr, &error), 0);
  EXPECT_EQ(error, NLS2_OK);
}

// A code set passed separately wins over the name: "C" with "UTF-8" gives 1208 where "C" alone
// gives 819. A modifier such as @euro does not change the result.
TEST(Nls2, LocaleCarriesTheCcsidOfItsCodeSet) {
  struct Case {
    const char* name;
    const char* codeset;
    int ccsid;
  };
  const Case cases[] = {
      {"en_US.UTF-8", nullptr, 1208}, {"de_DE.utf8@euro", nullptr, 1208},
      {"C", nullptr, 819},            {"POSIX", nullptr, 819},
      {"en_US", nullptr, 819},        {"de_DE.ISO-8859-1", nullptr, 819},
      {"C", "UTF-8", 1208},           {"zh_CN.GB18030", nullptr, 1392},
  };
  for (const Case& c : cases) {
    int rc = -1;
    NLS2_LOCALE* locale = NLS2_GetLocale(c.name, c.codeset, 0, &rc);
    ASSERT_NE(locale, nullptr) << c.name;
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(NLS2_GetLocaleCodepageId(locale), c.ccsid) << c.name;
    EXPECT_EQ(NLS2_GetLocaleNumInfo(locale, NLS2_ITEM_CCSID, &rc), c.ccsid) << c.name;
    EXPECT_EQ(rc, 0);
    NLS2_GetLocaleNumInfo(locale, 3, &rc);
    EXPECT_NE(rc, 0);
    NLS2_ReleaseLocale(locale);
  }
  int rc = 0;
  EXPECT_EQ(NLS2_GetLocale("xx_XX.NO-SUCH-SET", nullptr, 0, &rc), nullptr);
  EXPECT_NE(rc, 0);
  NLS2_LOCALE* process = NLS2_GetLocale(nullptr, nullptr, 0, &rc);
  ASSERT_NE(process, nullptr);
  EXPECT_GT(process->ccsid, 0);
  NLS2_ReleaseLocale(process);
}

// The kind the error-log monitor asks for: a locale only under a named locale.
TEST(Nls2, NamedKindGivesNoLocaleWithoutANamedLocale) {
  struct Case {
    const char* lcAll;  // nullptr: unset
    bool expected;
    int ccsid;
  };
  const Case cases[] = {
      {"C", false, 0},     {"C.UTF-8", false, 0},         {"POSIX", false, 0},
      {nullptr, false, 0}, {"fr_FR.UTF-8", true, 1208},    {"de_DE.ISO-8859-1", true, 819},
  };
  // Copies are kept because getenv's pointers may not survive the setenv and unsetenv calls below.
  // Unset and empty are both saved as an empty string, and both come back as unset.
  std::string saved[3];
  const char* variables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (int i = 0; i < 3; ++i) saved[i] = getenv(variables[i]) != nullptr ? getenv(variables[i]) : "";
  for (const char* v : variables) unsetenv(v);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lcAll != nullptr ? c.lcAll : "unset");
    if (c.lcAll != nullptr) setenv("LC_ALL", c.lcAll, 1);
    else unsetenv("LC_ALL");
    int rc = -1;
    NLS2_LOCALE* locale = NLS2_GetLocale(nullptr, nullptr, NLS2_KIND_NAMED, &rc);
    EXPECT_EQ(locale != nullptr, c.expected);
    EXPECT_EQ(rc == NLS2_OK, c.expected);
    if (locale != nullptr) {
      EXPECT_EQ(NLS2_GetLocaleNumInfo(locale, NLS2_ITEM_CCSID, &rc), c.ccsid);
    }
    NLS2_ReleaseLocale(locale);
    // Other kinds keep giving a locale under "C".
    locale = NLS2_GetLocale(nullptr, nullptr, 0, &rc);
    EXPECT_NE(locale, nullptr);
    NLS2_ReleaseLocale(locale);
  }
  for (int i = 0; i < 3; ++i)
    if (!saved[i].empty()) setenv(variables[i], saved[i].c_str(), 1);
    else unsetenv(variables[i]);
}

}  // namespace
