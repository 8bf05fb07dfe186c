// Authority records read back from their file: a value that is not the eight
// hexadecimal digits the records are written with grants nothing, so that a
// damaged file never holds more authorities than were written.
#include "vx/authority.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "vx/files.h"

namespace {

struct ValueCase {
  const char* name;
  const char* line;       // the value line after the holder's line
  bool held;              // the holder is read
  uint32_t mask;
};

const ValueCase kValues[] = {
    {"as written", "  Authority=0x00000016", true, 0x16},
    {"lower-case digits", "  Authority=0x0000001a", true, 0x1A},
    {"blanks after the value", "  Authority=0x00040000  ", true, 0x40000},
    {"all bits", "  Authority=0xFFFFFFFF", true, 0xFFFFFFFF},
    {"past 32 bits", "  Authority=0x1FFFFFFFF", false, 0},
    {"a minus sign", "  Authority=0x-1", false, 0},
    {"a minus sign of eight characters", "  Authority=0x-0000001", false, 0},
    {"fewer digits", "  Authority=0x16", false, 0},
    {"no digits", "  Authority=0x", false, 0},
    {"not hexadecimal", "  Authority=0x0000001G", false, 0},
    {"blanks before the digits", "  Authority=0x 0000016", false, 0},
    {"a plus sign", "  Authority=0x+0000016", false, 0},
};

TEST(AuthorityRecords, OnlyEightHexadecimalDigitsAreAnAuthorityValue) {
  char pattern[] = "/tmp/vxauth.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/records";
  for (const ValueCase& c : kValues) {
    const std::string text = std::string(" principal=alice:\n") + c.line + "\nstaff:\n  Authority=0x00000008\n";
    std::ofstream(path, std::ios::trunc) << text;
    std::vector<vx::auth::Holder> holders;
    ASSERT_TRUE(vx::auth::readRecords(path, holders)) << c.name;
    ASSERT_EQ(holders.size(), c.held ? 2u : 1u) << c.name;
    if (c.held) {
      EXPECT_EQ(holders[0].name, "alice") << c.name;
      EXPECT_FALSE(holders[0].group) << c.name;
      EXPECT_EQ(holders[0].mask, c.mask) << c.name;
    }
    // The next holder is read as it stands.
    EXPECT_EQ(holders.back().name, "staff") << c.name;
    EXPECT_EQ(holders.back().mask, 8u) << c.name;
  }
  vx::removeTree(pattern);
}

}  // namespace
