/*
 * Checks both scanners against tables of short texts, turning the returned pointers into offsets
 * from the start of the text so that a row can state them as numbers.
 */
#include "zgt/agent/command_text_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace zgt {
namespace {

TEST(CommandTextScan, BracketsAndQuotedLiterals) {
  const struct {
    std::string text;  // starts with the '(' to read
    bool reads;
    std::string value;
    bool quoted;
    size_t close;  // offset of the ')' that closes the bracket
  } cases[] = {
      {"(5)", true, "5", false, 2},
      {"( 5 ) SHARE", true, " 5 ", false, 4},
      {"()", true, "", false, 1},
      {"(a(b)c) x", true, "a(b)c", false, 6},
      {"('a ) b')", true, "a ) b", true, 8},
      {"('it''s') x", true, "it's", true, 8},
      {"('''')", true, "'", true, 5},
      {"( 'x' )", true, "x", true, 6},
      {"(it's)", true, "it's", false, 5},
      {"('')", true, "", true, 3},
      {std::string("(a\0b)", 5), true, std::string("a\0b", 3), false, 4},
      {"(5", false, "", false, 0},
      {"(a(b)", false, "", false, 0},
      {"('abc)", false, "", false, 0},
      {"('a'')", false, "", false, 0},
      {"('x'y)", false, "", false, 0},
      {"('x' 'y')", false, "", false, 0},
      {"('x','y')", false, "", false, 0},
      {"5)", false, "", false, 0},
      {"", false, "", false, 0},
  };
  for (const auto& c : cases) {
    BracketValue value;
    const char* begin = c.text.data();
    // The end comes from the size of the string, not from a NUL, so the row with an embedded NUL
    // reaches the scanner whole.
    EXPECT_EQ(ReadBracket(begin, begin + c.text.size(), value), c.reads) << c.text;
    // After a refusal the value may be partly filled: ('x'y) has already stored x when the y is
    // met. Only the result is checked then.
    if (!c.reads) continue;
    EXPECT_EQ(value.text, c.value) << c.text;
    EXPECT_EQ(value.quoted, c.quoted) << c.text;
    EXPECT_EQ(static_cast<size_t>(value.close - begin), c.close) << c.text;
  }
}

TEST(CommandTextScan, TheEndOfAQuotedLiteral) {
  const struct {
    const char* text;  // starts with the opening apostrophe
    int end;           // offset of the closing apostrophe, -1 for none
  } cases[] = {{"'a'", 2}, {"'a''b' c", 5}, {"''", 1}, {"''''", 3}, {"'abc", -1}, {"'a''", -1}, {"'", -1}};
  // In '''' offsets 1 and 2 form a doubled apostrophe and 3 closes; in 'a'' the pair at 2 and 3
  // uses up the text, so no end is found.
  for (const auto& c : cases) {
    const std::string text = c.text;
    const char* last = QuotedLiteralEnd(text.data(), text.data() + text.size());
    EXPECT_EQ(last == nullptr ? -1 : static_cast<int>(last - text.data()), c.end) << c.text;
  }
}

}  // namespace
}  // namespace zgt
