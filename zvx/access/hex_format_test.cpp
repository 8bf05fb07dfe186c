/*
 * Checks the hexadecimal conversions in both directions, then the trace dump. Outputs are filled
 * with a marker and compared up to their length, and the byte behind them must keep the marker. A
 * round trip ties the two conversions together. The dump test captures trace lines and compares
 * their text.
 */
#include "zvx/access/hex_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zvx/runtime/testing/test_support.h"
#include "zvx/runtime/trace.h"

namespace zvx {
namespace {

TEST(ZVX_HexToChars, WritesUpperCasePairsInBothModes) {
  const unsigned char bytes[] = {0x00, 0x1f, 0xab, 0xff, 0x10, 0x20};
  struct Case {
    // Six bytes in mode 0 need 13 characters with the blank after the fourth, so a field of 16
    // ends in three blanks. In mode 1 a field of 5 holds two pairs and one fill character.
    const char* name;
    int outLen, inLen, mode;
    std::string expected;
  } cases[] = {
      {"mode 1 fills with 0", 16, 3, 1, "001FAB0000000000"},
      {"mode 1 stops at the field", 5, 6, 1, "001F0"},
      {"mode 0 leaves a blank after four bytes", 16, 6, 0, "001FABFF 1020   "},
      {"mode 0 blank fill", 6, 1, 0, "00    "},
  };
  for (const Case& c : cases) {
    char out[20];
    std::memset(out, '#', sizeof out);
    ZVX_HexToChars(out, bytes, c.outLen, c.inLen, c.mode);
    EXPECT_EQ(std::string(out, c.outLen), c.expected) << c.name;
    EXPECT_EQ(out[c.outLen], '#') << c.name;
  }
}

TEST(ZVX_CharsToHex, ReadsPairsAndRefusesTextThatIsNotHex) {
  struct Case {
    const char* name;
    std::string text;
    // The length limits what is checked as well as what is stored: with outLen 2 the digits 0304
    // of the second case are not read.
    int outLen;
    int result;
    std::vector<unsigned char> expected;
  } cases[] = {
      {"upper and lower case", "00aB7f", 4, 1, {0x00, 0xab, 0x7f, 0x00}},
      {"stops at outLen", "01020304", 2, 1, {0x01, 0x02}},
      {"trailing blanks end the text", "4142    ", 4, 1, {0x41, 0x42, 0, 0}},
      {"not hex", "41G2", 2, 0, {0, 0}},
      {"not hex after a good pair", "41-2", 2, 0, {0, 0}},
      {"blank inside a pair", "414 ", 3, 0, {0, 0, 0}},
      {"text after the padding", "41  42", 3, 0, {0, 0, 0}},
      {"odd digit count", "414", 2, 0, {0, 0}},
      {"empty", "", 2, 1, {0, 0}},
  };
  for (const Case& c : cases) {
    // Filled with 0xEE, so the zeros expected after short or refused text prove that the output
    // was cleared; the extra byte guards the end.
    std::vector<unsigned char> out(c.outLen + 1, 0xEE);
    EXPECT_EQ(ZVX_CharsToHex(out.data(), c.text.data(), c.outLen, static_cast<int>(c.text.size())), c.result)
        << c.name;
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + c.outLen), c.expected) << c.name;
    EXPECT_EQ(out[c.outLen], 0xEE) << c.name;
  }
}

TEST(ZVX_CharsToHex, ReadsBackWhatHexToCharsWrote) {
  unsigned char id[24];
  // The largest value is 23 * 11 = 253, so the ids stay distinct within one byte.
  for (int i = 0; i < 24; ++i) id[i] = static_cast<unsigned char>(i * 11);
  // 24 bytes need exactly 48 characters, and no NUL is written.
  char text[48];
  ZVX_HexToChars(text, id, 48, 24, 1);
  unsigned char back[24];
  EXPECT_EQ(ZVX_CharsToHex(back, text, 24, 48), 1);
  EXPECT_EQ(std::memcmp(back, id, 24), 0);
}

TEST(SnapHex, DumpsLinesAndFoldsRepeats) {
  testing::TraceCapture trace(0xFF, "zvxaccess");
  unsigned char data[64];
  std::memset(data, 'A', sizeof data);
  // Makes the last of the four lines differ, so the run of repeats ends before it.
  data[63] = 0x01;
  SnapHex(data, 17, "Row");
  SnapHex(data, 64, nullptr);
  const std::vector<std::string> lines = trace.lines();
  // The first call gives a title, a full line and a line of one byte. The second gives its first
  // line, one line for the repeats at 0010 and 0020, and the line at 0030.
  ASSERT_EQ(lines.size(), 6u) << trace.joined();
  EXPECT_NE(lines[0].find("Row   @"), std::string::npos);
  EXPECT_NE(lines[0].find("(17)"), std::string::npos);
  EXPECT_NE(lines[1].find("0000- 41414141 41414141 41414141 41414141*AAAAAAAAAAAAAAAA*"), std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find("0010- 41                                 *A               *"), std::string::npos)
      << lines[2];
  EXPECT_NE(lines[3].find("0000- 41414141"), std::string::npos) << lines[3];
  EXPECT_NE(lines[4].find("    *** 2 lines same as above ***"), std::string::npos) << lines[4];
  EXPECT_NE(lines[5].find("0030- 41414141 41414141 41414141 41414101*AAAAAAAAAAAAAAA.*"), std::string::npos)
      << lines[5];
}

}  // namespace
}  // namespace zvx
