/*
 * Plays scripted reply frames to a Client and checks which answers it takes and which reason it
 * gives for the others. Each test encodes its payloads with the wire functions, hands them to a
 * ScriptedAgent and points the client at that agent's socket. Samples, watches and history
 * requests are covered, mostly by tables of cases whose first field names the case in a failure
 * message.
 */
#include "agf/client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agf/qnagf.h"
#include "agf/testing/scripted_agent.h"
#include "agf/wire.h"

namespace agf {
namespace {

using Payloads = std::vector<std::string>;

// A table of one character column of the given width.
std::string layoutOf(int32_t width) {
  return wire::encodeLayout({"ZTS", "T", {{"text", 0, width, AGF_COLUMN_CHARACTER}}});
}

std::string rowsOf(uint32_t count, uint32_t rowSize) {
  // The count is widened before multiplying, so the product is not computed in 32 bits.
  const std::string bytes(static_cast<size_t>(count) * rowSize, 'x');
  return wire::encodeRows(bytes.data(), count, rowSize);
}

const std::string kEnd = wire::encodeEnd(0, "");

wire::Query tableQuery() {
  wire::Query query;
  query.table = "T";
  return query;
}

// Answers a sample must refuse as malformed, each in both of the sample's
// forms: the rows are never read by a layout they were not checked against.
struct MalformedCase {
  const char* what;
  Payloads answer;
  // This is the text Client::stream falls back to when it leaves its loop with no reason set; only
  // rows shorter than the layout bring a text of their own, from rowsFit.
  const char* error = "malformed reply from the agent";
};

// The cases fail at different checks. Rows of 8 bytes after rows of 4 are long enough for the
// layout and are refused only by RowBlock::add, while 4294967295 rows of no bytes pass the length
// comparison (0 is not below 0) and are stopped by the separate test for empty rows.
const MalformedCase kMalformedSamples[] = {
    {"a wider layout after the rows", {layoutOf(4), rowsOf(1, 4), layoutOf(4000), kEnd}},
    {"a second layout before the rows", {layoutOf(4), layoutOf(4000), rowsOf(1, 4), kEnd}},
    {"a second layout of the same width", {layoutOf(4), rowsOf(1, 4), layoutOf(4), kEnd}},
    {"rows before any layout", {rowsOf(1, 4), layoutOf(4), kEnd}},
    {"rows shorter than the layout", {layoutOf(8), rowsOf(1, 4), kEnd},
     "the agent sent rows shorter than the table's columns"},
    {"rows of two sizes", {layoutOf(4), rowsOf(1, 4), rowsOf(1, 8), kEnd}},
    {"rows of no bytes, many of them",
     {wire::encodeLayout({"ZTS", "T", {}}), wire::encodeRows("", 0xffffffffu, 0), kEnd}},
    {"an integer column shorter than an integer",
     {wire::encodeLayout({"ZTS", "T", {{"n", 0, 0, AGF_COLUMN_INTEGER}}}), rowsOf(1, 1), kEnd}},
    {"rows lost in a sample", {layoutOf(4), rowsOf(1, 4), wire::encodeLost(1), kEnd}},
    {"an action's outcome in a sample", {layoutOf(4), wire::encodeReflex({}), kEnd}},
};

TEST(ClientSample, AnAnswerThatIsNotOneLayoutAndItsRowsIsMalformed) {
  for (const MalformedCase& c : kMalformedSamples) {
    testing::ScriptedAgent agent(c.answer);
    ASSERT_TRUE(agent.listening()) << agent.reason();
    Client client(agent.socket());
    wire::TableLayout layout;
    std::vector<std::string> rows;
    std::string error;
    EXPECT_FALSE(client.sample(tableQuery(), layout, rows, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_FALSE(client.cut()) << c.what;

    RowBlock block;
    // Without this the first call's text would remain, and stream, which fills in its general
    // reason only when error is empty, would pass the next check with a stale message.
    error.clear();
    EXPECT_FALSE(client.sample(tableQuery(), layout, block, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

// The block steps from row to row by the 6 bytes sent, but each string takes only the layout's 4,
// so the second row still starts in the right place.
TEST(ClientSample, RowsLongerThanTheLayoutAreCutToIt) {
  testing::ScriptedAgent agent({layoutOf(4), rowsOf(2, 6), kEnd});
  ASSERT_TRUE(agent.listening()) << agent.reason();
  Client client(agent.socket());
  wire::TableLayout layout;
  std::vector<std::string> rows;
  std::string error;
  ASSERT_TRUE(client.sample(tableQuery(), layout, rows, error)) << error;
  EXPECT_EQ(rows, (std::vector<std::string>{"xxxx", "xxxx"}));
}

// A watch takes one layout too; its callbacks end it when they answer false.
TEST(ClientWatch, ASecondLayoutIsMalformedAndACallbackEndsTheWatch) {
  struct Case {
    const char* what;
    Payloads answer;
    bool ends;
    const char* error;
    // Rows handed to onRow before the watch ended: one precedes the second layout, none precedes
    // the loss report.
    int rows;
  } cases[] = {
      {"a wider layout after the rows", {layoutOf(4), rowsOf(1, 4), layoutOf(4000), rowsOf(1, 4)}, false,
       "malformed reply from the agent", 1},
      {"rows lost, the callback done", {layoutOf(4), wire::encodeLost(3), rowsOf(1, 4)}, true, "", 0},
  };
  for (const Case& c : cases) {
    testing::ScriptedAgent agent(c.answer, true);
    ASSERT_TRUE(agent.listening()) << agent.reason();
    Client client(agent.socket());
    int rows = 0;
    std::string error;
    const bool ended = client.watch(
        tableQuery(), [](const wire::TableLayout&) {},
        [&](const char*) {
          ++rows;
          return true;
        },
        [](uint32_t lost) { return lost != 3; }, [](const wire::ReflexResult&) { return true; }, error);
    EXPECT_EQ(ended, c.ends) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(rows, c.rows) << c.what;
  }
}

// The count of rows a history sample wrote: decimal digits only.
TEST(ClientHistory, ACountThatIsNotDigitsIsMalformed) {
  // The count travels as the message text of an end frame with status 0. The largest 64-bit value,
  // 18446744073709551615, is taken and one more overflows; "5 " parses as 5 but leaves a blank
  // unread, which refuses it.
  struct Case {
    const char* count;
    bool taken;
    uint64_t rows;
  } cases[] = {
      {"12", true, 12},
      {"18446744073709551615", true, 18446744073709551615ull},
      {"18446744073709551616", false, 0},
      {"-1", false, 0},
      {"+5", false, 0},
      {" 5", false, 0},
      {"5 ", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    testing::ScriptedAgent agent({wire::encodeEnd(0, c.count)});
    ASSERT_TRUE(agent.listening()) << agent.reason();
    Client client(agent.socket());
    uint64_t rows = 0;
    std::string error;
    EXPECT_EQ(client.history("T", rows, error), c.taken) << "'" << c.count << "'";
    // The row count is compared only on success, since a refused text such as "5 " may already
    // have stored its leading digits there.
    if (c.taken) {
      EXPECT_EQ(rows, c.rows) << "'" << c.count << "'";
    } else {
      EXPECT_EQ(error, "malformed reply from the agent") << "'" << c.count << "'";
    }
  }
}

}  // namespace
}  // namespace agf
