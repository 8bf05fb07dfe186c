// Product-event rows: which inserts land in which columns, and no row before
// the agent has its node name.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "zbn/core/agent.h"

namespace zbn {
namespace {

// Passes its variable arguments on as a va_list. The letters in types say how each insert is read
// (s text, i integer, f real, b truth), so they must match the arguments in number and type. The
// row starts uninitialised, so what the tests compare was written by the builder.
zbn_zbntprev_data_t build(int number, const char* types, ...) {
  zbn_zbntprev_data_t row;
  va_list inserts;
  va_start(inserts, types);
  ZBN_BuildProductEvent(&row, "AGENT:host:ZBNA", number, types, inserts);
  va_end(inserts);
  return row;
}

// The columns are padded with blanks and need no terminator, so the width is passed in. For an
// all-blank column the search gives npos, and npos + 1 is 0, which yields an empty string.
std::string column(const char* data, size_t width) {
  std::string text(data, width);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The rows pin what counts as free: a text pair whose first byte is blank, and an integer that is
// still 0. Hence " x" gives way to "next", and 0 leaves room for 9505.
TEST(ProductEvent, InsertsFillTheFirstFreePairAndTheFirstNonZeroInteger) {
  struct Case {
    const char* what;
    zbn_zbntprev_data_t row;
    int rc;
    const char* qual1;
    const char* qual2;
  } cases[] = {
      {"no inserts", build(36, ""), 0, "", ""},
      {"one text", build(21, "s", "BRK1"), 0, "BRK1", ""},
      {"text and integer", build(21, "si", "BRK1", 9306), 9306, "BRK1", ""},
      {"first integer 0 leaves the next one", build(73, "ii", 0, 9505), 9505, "", ""},
      {"second integer ignored", build(73, "ii", 5, 6), 5, "", ""},
      {"empty first text leaves the pair free", build(148, "ss", "", "second"), 0, "second", ""},
      {"a text starting with a blank is overwritten", build(148, "ss", " x", "next"), 0, "next", ""},
      {"third text ignored", build(148, "sss", "a", "b", "c"), 0, "a", "b"},
      {"null text ignored", build(148, "ss", static_cast<const char*>(nullptr), "b"), 0, "b", ""},
      {"real and truth inserts skipped", build(99, "fbs", 1.5, 1, "after"), 0, "after", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.row.prev_rc, c.rc) << c.what;
    EXPECT_EQ(column(c.row.prev_qual1, 256), c.qual1) << c.what;
    // Each text is expected twice, in the prev_ column and in its uprev_ partner.
    EXPECT_EQ(column(c.row.uprev_qul1, 256), c.qual1) << c.what;
    EXPECT_EQ(column(c.row.prev_qual2, 256), c.qual2) << c.what;
    EXPECT_EQ(column(c.row.uprev_qul2, 256), c.qual2) << c.what;
    EXPECT_EQ(column(c.row.originnode, 128), "AGENT:host:ZBNA") << c.what;
  }
  zbn_zbntprev_data_t numbered = build(148, "");
  EXPECT_EQ(numbered.prev_event, 148);
}

// Of the 300 bytes 256 stay. The blank at the start of the second pair shows that the other 44 do
// not spill into it.
TEST(ProductEvent, ALongTextIsCutAt256Bytes) {
  const std::string text(300, 'T');
  zbn_zbntprev_data_t row = build(21, "s", text.c_str());
  EXPECT_EQ(std::string(row.prev_qual1, 256), std::string(256, 'T'));
  EXPECT_EQ(row.prev_qual2[0], ' ');
}

void addEvent(ZBNAgent& agent, int number, const char* types, ...) {
  va_list inserts;
  va_start(inserts, types);
  agent.addProductEvent(number, const_cast<char*>(types), inserts);
  va_end(inserts);
}

// Event 36 is added before the node name is set. It must be dropped rather than held back, so it
// is also absent from the rows read at the end.
TEST(ProductEvent, NothingBeforeTheNodeNameThenRowsOldestFirst) {
  ZBNAgent agent;
  agent.setupProductEvents();
  addEvent(agent, 36, "");
  zbn_zbntprev_data_t row;
  eventRingCursor cursor;
  EXPECT_EQ(agent.getNextProductEvent(&row, &cursor.first, &cursor.current), 0) << "before the node name";
  agent.setAgentNodeName();
  addEvent(agent, 21, "si", "BRK1", 1);
  addEvent(agent, 33, "");
  std::vector<int> numbers;
  // A fresh cursor starts the reading over; the calls advance it through both references and
  // return 0 after the last row.
  cursor = eventRingCursor{};
  while (agent.getNextProductEvent(&row, &cursor.first, &cursor.current) != 0) numbers.push_back(row.prev_event);
  EXPECT_EQ(numbers, (std::vector<int>{21, 33}));
}

}  // namespace
}  // namespace zbn
