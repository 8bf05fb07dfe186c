/*
 * Pins the exact text that raw row bytes become as aligned tables and JSON lines, and the lines
 * printed for an action's outcome. layout() describes a small table and row() builds bytes to
 * match it, so a case needs no agent. Results are compared whole, so padding and line ends count
 * as much as values. The writers that work in pieces are held to what formatTable and jsonRow
 * return for the same rows.
 */
#include "agf/row_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "agf/qnagf.h"

namespace agf {
namespace {

// The integers lie at offsets 6 and 10, right behind the 6-byte name, so a row takes 14 bytes;
// row() repeats these offsets and must change with them.
wire::TableLayout layout() {
  return {"ZTS", "T", {{"name", 0, 6, 9}, {"n", 6, 4, 3}, {"u", 10, 4, 4}}};
}

// Pads the name with blanks to 6 bytes and cuts a longer one there. The integers go in by memcpy
// because offsets 6 and 10 are not multiples of 4.
std::string row(const char* name, int32_t n, uint32_t u) {
  std::string bytes(14, '\0');
  std::memset(bytes.data(), ' ', 6);
  std::memcpy(bytes.data(), name, std::min<size_t>(std::strlen(name), 6));
  std::memcpy(bytes.data() + 6, &n, 4);
  std::memcpy(bytes.data() + 10, &u, 4);
  return bytes;
}

TEST(RowFormat, PrintsValuesNotBytes) {
  // 4000000000 is above INT32_MAX: read as signed it would print as -294967296.
  const std::string r = row("Q\tA", -5, 4000000000u);
  EXPECT_EQ(columnText(layout().columns[0], r.data()), "Q?A");
  EXPECT_EQ(columnText(layout().columns[1], r.data()), "-5");
  EXPECT_EQ(columnText(layout().columns[2], r.data()), "4000000000");
  EXPECT_EQ(jsonRow(layout(), r.data()), "{\"name\":\"Q\\u0009A\",\"n\":-5,\"u\":4000000000}");
}

TEST(RowFormat, AlignsColumnsUnderTheirHeaders) {
  EXPECT_EQ(formatTable(layout(), {row("LONGER", 1, 2), row("Q", 12345, 0)}),
            "name    n      u\n"
            "LONGER  1      2\n"
            "Q       12345  0\n");
  EXPECT_EQ(formatTable(layout(), {}), "name  n  u\n");
  // Widths come from the layout alone: 6 plus two blanks puts n at offset 8, then 11 plus two puts
  // u at 21.
  EXPECT_EQ(formatStreamHeader(layout()), "name    n            u\n");
}

TEST(RowFormat, RowsOneAfterAnotherPrintInPiecesOfWholeLines) {
  // Rows as a sample brings them: one block, each row a little longer than the columns.
  std::vector<std::string> rows;
  std::string block;
  for (int i = 0; i < 300; ++i) {
    rows.push_back(row(i % 7 == 0 ? "LONGER" : "Q", i * 37, static_cast<uint32_t>(i)));
    // The two extra bytes make the stride 16 against 14 bytes of columns, so stepping by the
    // columns' end would misread every row after the first.
    block += rows.back() + "xx";
  }
  const RowSpan span{block.data(), rows.size(), 16};
  std::string text, lines;
  for (size_t i = 0; i < span.count; ++i) lines += jsonRow(layout(), span.row(i)) + "\n";
  std::vector<std::string> pieces;
  const auto keep = [&](std::string_view piece) { pieces.emplace_back(piece); };
  writeTable(layout(), span, keep, 100);
  EXPECT_GT(pieces.size(), 10u);
  for (const std::string& piece : pieces) {
    ASSERT_FALSE(piece.empty());
    EXPECT_EQ(piece.back(), '\n');
    text += piece;
  }
  // n first reaches five digits in row 271 (271 * 37 = 10027), yet the header in the first piece
  // must already be padded for it, so the widths have to be known before anything is written.
  EXPECT_EQ(text, formatTable(layout(), rows));
  pieces.clear();
  writeJsonLines(layout(), span, keep, 100);
  text.clear();
  for (const std::string& piece : pieces) text += piece;
  EXPECT_EQ(text, lines);
  pieces.clear();
  // An empty span has a null data pointer; the header still comes, as a single piece.
  writeTable(layout(), RowSpan{}, keep, 100);
  EXPECT_EQ(pieces, std::vector<std::string>{"name  n  u\n"});
}

TEST(RowFormat, SelectedColumnsPrintInTheOrderNamed) {
  std::string error;
  // "U" finds the column u, and the header keeps the table's own spelling. The column keeps its
  // offset 10, so the same row bytes serve both layouts.
  const auto selected = selectColumns(layout(), {"U", "name"}, error);
  ASSERT_TRUE(selected) << error;
  EXPECT_EQ(selected->table, "T");
  EXPECT_EQ(selected->application, "ZTS");
  const std::vector<std::string> rows = {row("LONGER", 1, 2), row("Q", 12345, 0)};
  EXPECT_EQ(formatTable(*selected, rows),
            "u  name\n"
            "2  LONGER\n"
            "0  Q\n");
  EXPECT_EQ(jsonRow(*selected, rows[1].data()), "{\"u\":0,\"name\":\"Q\"}");
  // The whole layout still prints every column, as before.
  EXPECT_EQ(formatTable(layout(), rows), "name    n      u\nLONGER  1      2\nQ       12345  0\n");

  EXPECT_FALSE(selectColumns(layout(), {"name", "depth"}, error));
  EXPECT_EQ(error, "table T has no column depth (agfctl list T shows its columns)");
}

// Control characters, DEL, quotes, backslashes, bytes that are not UTF-8,
// integer extremes and an empty text column with trailing zero bytes, as
// agfctl prints them (these bytes are what users and scripts already read).
TEST(RowFormat, TrickyValuesPrintAsBefore) {
  const wire::TableLayout tricky{"A", "T", {{"text", 0, 8, AGF_COLUMN_CHARACTER}, {"i", 8, 4, AGF_COLUMN_INTEGER},
                                           {"u", 12, 4, AGF_COLUMN_UNSIGNED}, {"utf8", 16, 8, AGF_COLUMN_UTF8}}};
  // Blanks fill the text column and zero bytes the utf8 one, so both kinds of padding are trimmed.
  // utf8 must be at most 8 bytes: it is the last column and is copied uncut.
  auto make = [](const char* text, int32_t i, uint32_t u, std::string utf8) {
    std::string bytes(24, ' ');
    std::memcpy(bytes.data(), text, std::strlen(text));
    std::memcpy(bytes.data() + 8, &i, 4);
    std::memcpy(bytes.data() + 12, &u, 4);
    std::memset(bytes.data() + 16, 0, 8);
    std::memcpy(bytes.data() + 16, utf8.data(), utf8.size());
    return bytes;
  };
  // The literal is split after \x7f because the b would otherwise be read as another hex digit of
  // the escape.
  const std::vector<std::string> rows = {make("a\x7f" "b\"c", INT32_MIN, UINT32_MAX, "caf\xc3\xa9"),
                                         make("x\\y \x01", 0, 0, "\xff\xc3 \x1f"), make("", -1, 7, "")};
  EXPECT_EQ(formatTable(tricky, rows),
            "text   i            u           utf8\n"
            "a?b\"c  -2147483648  4294967295  caf\xc3\xa9\n"
            "x\\y ?  0            0           \xff\xc3 ?\n"
            "       -1           7           \n");
  const char* const json[] = {
      "{\"text\":\"a\x7f" "b\\\"c\",\"i\":-2147483648,\"u\":4294967295,\"utf8\":\"caf\xc3\xa9\"}",
      "{\"text\":\"x\\\\y \\u0001\",\"i\":0,\"u\":0,\"utf8\":\"\\ufffd\\ufffd \\u001f\"}",
      "{\"text\":\"\",\"i\":-1,\"u\":7,\"utf8\":\"\"}",
  };
  for (size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(jsonRow(tricky, rows[r].data()), json[r]) << r;
    // The leading bracket shows that appendJsonRow adds to the string and does not replace what it
    // holds.
    std::string appended = "[";
    appendJsonRow(appended, tricky, rows[r].data());
    EXPECT_EQ(appended, "[" + std::string(json[r])) << r;
  }
}

TEST(RowFormat, JsonStringsAreValidUtf8) {
  EXPECT_EQ(jsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(jsonString("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
  EXPECT_EQ(jsonString("bad\xff"), "\"bad\\ufffd\"");
  EXPECT_EQ(jsonString("\xc3"), "\"\\ufffd\"");            // cut sequence
  EXPECT_EQ(jsonString("\xc0\xaf"), "\"\\ufffd\\ufffd\"");  // overlong
}

TEST(RowFormat, ReflexOutcomesAreOneLineEach) {
  wire::ReflexResult ran;
  ran.row = 2;
  ran.ran = true;
  ran.outcome.hasResult = true;
  ran.outcome.result = 0;
  ran.outcome.message = "two\nlines";
  // The copy keeps result 0, so only hasResult can turn the output into "(none)" or null.
  wire::ReflexResult unresulted = ran;
  unresulted.outcome.hasResult = false;
  wire::ReflexResult failed;
  failed.row = 0;
  failed.error = "no take-action handler for the command";
  // The cases refer to the outcomes above and do not copy them, so those must outlive this table.
  const struct {
    const char* name;
    const wire::ReflexResult& outcome;
    const char* text;
    const char* json;
  } cases[] = {
      {"ran", ran, "action row 2: result 0, message two?lines\n",
       "{\"action_row\":2,\"rc\":0,\"result\":0,\"message\":\"two\\u000alines\"}\n"},
      {"no result", unresulted, "action row 2: result (none), message two?lines\n",
       "{\"action_row\":2,\"rc\":0,\"result\":null,\"message\":\"two\\u000alines\"}\n"},
      {"not run", failed, "action row 0 not run: no take-action handler for the command\n",
       "{\"action_row\":0,\"error\":\"no take-action handler for the command\"}\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatReflex(c.outcome, false), c.text) << c.name;
    EXPECT_EQ(formatReflex(c.outcome, true), c.json) << c.name;
  }
}

}  // namespace
}  // namespace agf
