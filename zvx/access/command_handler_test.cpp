// How the take-action handler classifies a command and finds its origin
// node, and how it prepares the command's text.
#include "zvx/access/command_handler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "zvx/access/testing/take_action_capsules.h"

namespace zvx {
namespace {

using testing::OpenTable;
using testing::Outcome;

using testing::RunCommand;

// The third argument gives the request a destination node, so no column is read. userIssued starts
// at 7 to show that the call itself sets it.
TEST(DetermineType, UserIssuedCommandsTakeTheDestinationNodeAndItsTokens) {
  OpenTable direct("CLACTRMT", false, "QM1:HOST1:VX");
  int userIssued = 7;
  RWCString node, second, first;
  EXPECT_EQ(DetermineType(direct.request(), 0, userIssued, node, second, first), 0);
  EXPECT_EQ(userIssued, 1);
  EXPECT_STREQ(node.data(), "QM1:HOST1:VX");
  // "QM1" has 3 characters and gets 45 blanks to reach the fixed 48. The second token gets no
  // padding, and the third, "VX", is not returned at all.
  EXPECT_EQ(std::string(first.data()), "QM1" + std::string(45, ' '));
  EXPECT_STREQ(second.data(), "HOST1");
}

// Any table other than CLACTRMT counts as a reflex source, so the node comes from the row.
// userIssued starts at 1 and must be cleared.
TEST(DetermineType, ReflexCommandsReadTheFirst32BytesOfTheRowsOriginNode) {
  OpenTable table("QMQUEUE", true);
  table.AddRow("QMA::VX");
  table.AddRow(std::string(40, 'N') + ":REST");
  int userIssued = 1;
  RWCString node, second, first;
  EXPECT_EQ(DetermineType(table.request(), 0, userIssued, node, second, first), 0);
  EXPECT_EQ(userIssued, 0);
  // The 7 characters of "QMA::VX" and 25 blanks make up the 32 bytes read. The blanks are kept, so
  // they also trail the second token, and "::" separates like a single ':'.
  EXPECT_EQ(std::string(node.data()), "QMA::VX" + std::string(25, ' '));
  EXPECT_EQ(std::string(second.data()), "VX" + std::string(25, ' '));
  EXPECT_EQ(DetermineType(table.request(), 1, userIssued, node, second, first), 0);
  // The ':' stands behind 40 characters, beyond the 32 that are read, so this row has one token
  // and the second stays empty.
  EXPECT_EQ(std::string(node.data()), std::string(32, 'N'));
  EXPECT_EQ(std::string(second.data()), "");
}

// The failed column lookup gives 1, but userIssued is already 0 by then because it is reset before
// the lookup.
TEST(DetermineType, ATableWithoutOriginNodeIsRefused) {
  OpenTable table("QMTEST", false);
  int userIssued = 1;
  RWCString node, second, first;
  EXPECT_EQ(DetermineType(table.request(), 0, userIssued, node, second, first), 1);
  EXPECT_EQ(userIssued, 0);
}

TEST(PrepareCommandText, PrefixBlanksAndMarkerAreDropped) {
  struct Case {
    const char* name;
    std::string command;
    int utf8;
    long result;
    std::string prepared;
  };
  // The limits sit around the 1024-byte buffer: 1023 characters and the terminator fit, 1024 do
  // not. The three prefix characters do not count.
  const Case cases[] = {
      {"prefix, blanks and marker", "VX:   ZGT:DISPLAY QMGR", 1, 0, "DISPLAY QMGR"},
      {"prefix only", "VX:DISPLAY QMGR", 1, 0, "DISPLAY QMGR"},
      {"marker case matters", "VX: zgt:DISPLAY", 1, 0, "zgt:DISPLAY"},
      {"first three characters dropped unseen", "ABCDISPLAY QMGR", 1, 0, "DISPLAY QMGR"},
      {"shorter than the prefix", "VX", 1, 0, ""},
      {"empty", "", 0, 0, ""},
      {"not UTF-8 that fits", "VX:" + std::string(1023, 'c'), 0, 0, std::string(1023, 'c')},
      // Cut, the command would run without its tail.
      {"not UTF-8 that does not fit", "VX:" + std::string(1024, 'c'), 0, kResultTextUnusable, ""},
      {"UTF-8 that fits", "VX:" + std::string(1023, 'u'), 1, 0, std::string(1023, 'u')},
      {"UTF-8 that does not fit", "VX:" + std::string(1024, 'u'), 1, kResultTextUnusable, ""},
  };
  for (const Case& c : cases) {
    char prepared[1024];
    const char* logText = nullptr;
    EXPECT_EQ(PrepareCommandText(c.command.c_str(), c.utf8, prepared, &logText), c.result) << c.name;
    // A refused text must leave the buffer empty, not partly filled, so this is checked for
    // failures as well.
    EXPECT_EQ(std::string(prepared), c.prepared) << c.name;
    ASSERT_NE(logText, nullptr) << c.name;
  }
}

// Lengths from 0 to 1099 fall on both sides of the buffer's limit, and the fixed seed repeats the
// same texts in each run. Bytes run from 1 to 255, since a NUL would end the text early.
TEST(PrepareCommandText, ArbitraryTextsNeverOverrun) {
  std::mt19937 random(22);
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 1100, ' ');
    for (char& c : text) c = static_cast<char>(1 + random() % 255);
    if (random() % 4 == 0) text.replace(0, std::min<size_t>(text.size(), 7), "VX: ZGT");
    char prepared[1024];
    const char* logText = nullptr;
    const long result = PrepareCommandText(text.c_str(), static_cast<int>(random() % 2), prepared, &logText);
    EXPECT_TRUE(result == 0 || result == kResultTextUnusable);
    EXPECT_LT(std::strlen(prepared), sizeof prepared);
  }
}

// One byte in three is forced to ':' so that empty tokens and runs of separators are frequent.
// Nodes of up to 139 bytes exceed the 32 that are read.
TEST(DetermineType, ArbitraryOriginNodesAreCutAndSplitSafely) {
  std::mt19937 random(23);
  OpenTable table("QMQUEUE", true);
  for (int round = 0; round < 2000; ++round) {
    std::string node(random() % 140, ' ');
    for (char& c : node) c = random() % 3 == 0 ? ':' : static_cast<char>(1 + random() % 255);
    table.AddRow(node);
  }
  // The table holds rows 0 to 1999, so -1, 2000 and 2001 name no row. They must still give 0 and a
  // first part of 48 characters.
  for (int row = -1; row <= 2001; ++row) {
    int userIssued = 0;
    RWCString node, second, first;
    EXPECT_EQ(DetermineType(table.request(), row, userIssued, node, second, first), 0);
    EXPECT_LE(node.length(), 32u);
    EXPECT_EQ(first.length(), 48u);
  }
}

}  // namespace
}  // namespace zvx
