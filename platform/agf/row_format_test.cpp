#include "agf/row_format.h"

#include <gtest/gtest.h>

#include <cstring>

namespace agf {
namespace {

wire::TableLayout layout() {
  return {"ZTS", "T", {{"name", 0, 6, 9}, {"n", 6, 4, 3}, {"u", 10, 4, 4}}};
}

std::string row(const char* name, int32_t n, uint32_t u) {
  std::string bytes(14, '\0');
  std::memset(bytes.data(), ' ', 6);
  std::memcpy(bytes.data(), name, std::min<size_t>(std::strlen(name), 6));
  std::memcpy(bytes.data() + 6, &n, 4);
  std::memcpy(bytes.data() + 10, &u, 4);
  return bytes;
}

TEST(RowFormat, PrintsValuesNotBytes) {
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
  EXPECT_EQ(formatStreamHeader(layout()), "name    n            u\n");
}

TEST(RowFormat, JsonStringsAreValidUtf8) {
  EXPECT_EQ(jsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(jsonString("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
  EXPECT_EQ(jsonString("bad\xff"), "\"bad\\ufffd\"");
  EXPECT_EQ(jsonString("\xc3"), "\"\\ufffd\"");            // cut sequence
  EXPECT_EQ(jsonString("\xc0\xaf"), "\"\\ufffd\\ufffd\"");  // overlong
}

}  // namespace
}  // namespace agf
