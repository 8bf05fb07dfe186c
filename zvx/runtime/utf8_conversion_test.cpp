/*
 * Checks conversion in both directions, the GB 18030 alias, the size check, error results, the
 * locale default and the search for a character boundary. The tests call the real translation
 * service, so they depend on its tables and on the process locale. Buffers are larger than the
 * text, which lets the zero fill serve as the string terminator.
 */
#include "zvx/runtime/utf8_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zvx {
namespace {

TEST(ConvertStringToUTF8, ConvertsBothWays) {
  const char latin1[] = "caf\xE9";  // ISO 8859-1
  char utf8[16];
  // The accented letter is one byte in 819 and two in UTF-8, so 4 bytes become 5; the way back
  // starts from those 5.
  EXPECT_EQ(ConvertStringToUTF8(0, utf8, sizeof utf8, latin1, 4, 819), 5);
  EXPECT_STREQ(utf8, "caf\xC3\xA9");

  char back[16];
  EXPECT_EQ(ConvertStringToUTF8(1, back, sizeof back, utf8, 5, 819), 4);
  EXPECT_STREQ(back, latin1);
}

TEST(ConvertStringToUTF8, GB18030UnderEitherCCSID) {
  const char text[] = "\xD6\xD0\xCE\xC4";  // two Chinese characters in GB 18030
  char viaAlias[16];
  char viaMain[16];
  const int aliasLength = ConvertStringToUTF8(0, viaAlias, sizeof viaAlias, text, 4, 5488);
  EXPECT_EQ(aliasLength, ConvertStringToUTF8(0, viaMain, sizeof viaMain, text, 4, 1392));
  // Two characters of three UTF-8 bytes each make 6. The whole buffers can be compared because the
  // rest is zero-filled.
  EXPECT_EQ(aliasLength, 6);
  EXPECT_EQ(std::memcmp(viaAlias, viaMain, sizeof viaMain), 0);
}

TEST(ConvertStringToUTF8, SizeCheckAndErrorsLeaveTheDestinationZero) {
  struct Case {
    const char* name;
    int flagUTF8;
    const char* source;
    int sourceSize;
    int destinationSize;
    int ccsid;
    int expected;
  } cases[] = {
      {"destination smaller than source", 0, "abcdef", 6, 5, 819, 5},
      {"invalid UTF-8 input", 1, "\xC3\x28", 2, 8, 819, 0},
      {"character the code page cannot hold", 1, "\xE4\xB8\xAD", 3, 8, 819, 0},
      {"unknown CCSID", 0, "abc", 3, 8, 99999, 0},
      {"converted text does not fit", 0, "\xE9\xE9\xE9", 3, 3, 819, 0},
  };
  for (const Case& c : cases) {
    char destination[16];
    // Filling with 'x' shows both that the destination was really zeroed and that the byte just
    // behind it was left alone. Each destination size must therefore stay below 16.
    std::memset(destination, 'x', sizeof destination);
    EXPECT_EQ(ConvertStringToUTF8(c.flagUTF8, destination, c.destinationSize, c.source, c.sourceSize, c.ccsid),
              c.expected)
        << c.name;
    EXPECT_EQ(std::string(destination, c.destinationSize), std::string(c.destinationSize, '\0')) << c.name;
    EXPECT_EQ(destination[c.destinationSize], 'x') << c.name << ": written past the destination";
  }
}

TEST(ConvertStringToUTF8, DestinationAsLongAsSourcePassesTheCheck) {
  char destination[3];
  // Only a smaller destination is refused; 3 against 3 goes on to the service, and ASCII text
  // keeps its length.
  EXPECT_EQ(ConvertStringToUTF8(0, destination, 3, "abc", 3, 819), 3);
  EXPECT_EQ(std::string(destination, 3), "abc");
}

TEST(ConvertStringToUTF8, CCSIDZeroIsTheLocale) {
  const int locale = UTF8GetLocaleDefaultCodePageID();
  // 0 would mean that no locale was obtained, and the comparison below would then prove nothing.
  ASSERT_NE(locale, 0);
  EXPECT_EQ(UTF8GetLocaleDefaultCodePageID(), locale);
  char viaZero[16];
  char viaLocale[16];
  EXPECT_EQ(ConvertStringToUTF8(0, viaZero, sizeof viaZero, "plain", 5, 0),
            ConvertStringToUTF8(0, viaLocale, sizeof viaLocale, "plain", 5, locale));
  EXPECT_STREQ(viaZero, "plain");
}

// In the third case the limit ends the search: len 1 allows offsets 0 and 1, so the result is 2
// although more continuation bytes follow. The last literal is split so that the letter a is not
// read as part of the hex escape.
TEST(FindFirstUTF8, StepsOverContinuationBytes) {
  struct Case {
    const char* name;
    const char* text;
    unsigned len;
    int expected;
  } cases[] = {
      {"ASCII", "abc", 3, 0},
      {"two continuation bytes then a lead byte", "\x80\xBF\xC3\xA9", 4, 2},
      {"stops at len", "\x80\x80\x80\x80", 1, 2},
      {"cut inside a three-byte character", "\xB8\xAD" "a", 3, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(findFirstUTF8(c.text, c.len), c.expected) << c.name;
}

}  // namespace
}  // namespace zvx
