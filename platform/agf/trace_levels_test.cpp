/*
 * Checks the parser and the lookup together through tables of settings, then the settings that
 * must be refused outright.
 */
#include "agf/trace_levels.h"

#include <gtest/gtest.h>

namespace {

TEST(TraceLevels, LastMatchingEntryWinsPerUnit) {
  struct Case {
    const char* setting;
    const char* unit;
    uint32_t expected;
  };
  // Numbers follow C prefixes, so "010" expects 8; error+dump+collector is 0x80 | 0x04 | 0x08 =
  // 0x8C. A unit that no entry matches expects the default 0x80.
  const Case cases[] = {
      {"", "zvxcoll", 0x80},
      {"*:0", "zvxcoll", 0x00},
      {"*:0x80,zvxcoll:0xff", "zvxcoll", 0xFF},
      {"*:0x80,zvxcoll:0xff", "zvxmain", 0x80},
      {"zvxcoll:0xff,*:0x01", "zvxcoll", 0x01},
      {"ZDWCCMLK:0x50", "zdwccmlk", 0x50},
      {"zdw*:flow+state", "ZDWCCMTH", 0x50},
      {"zdw*:flow|detail", "zvx", 0x80},
      {" zvxcoll : 64 ; zvxmain:010 ", "zvxcoll", 64},
      {" zvxcoll : 64 ; zvxmain:010 ", "zvxmain", 8},
      {"zvxcoll:all", "zvxcoll", 0xFF},
      {"zvxcoll:error+dump+collector", "zvxcoll", 0x8C},
      {"zvxcoll:none", "zvxcoll", 0},
  };
  for (const Case& c : cases) {
    auto levels = agf::TraceLevels::parse(c.setting);
    ASSERT_TRUE(levels) << c.setting;
    EXPECT_EQ(levels->levelFor(c.unit), c.expected) << c.setting << " / " << c.unit;
  }
}

TEST(TraceLevels, MalformedSettingsAreRejected) {
  // In order: no colon, empty level, empty pattern, unknown name, trailing character, inner star,
  // empty last part, more than 32 bits.
  for (const char* setting : {"zvxcoll", "zvxcoll:", ":0x40", "zvxcoll:loud", "zvxcoll:0x40x",
                              "z*x:1", "zvxcoll:flow+", "zvxcoll:0x1ffffffff"}) {
    EXPECT_FALSE(agf::TraceLevels::parse(setting)) << setting;
  }
}

}  // namespace
