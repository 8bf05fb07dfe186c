#include "zbn/runtime/name_mask.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "rw/factory.h"

namespace zbn {
namespace {

TEST(Mask, MatchesWholeNames) {
  struct Case {
    const char* mask;
    ZBN_Mask::_CaseSensitivity sensitivity;
    const char* name;
    int expected;
  };
  const auto I = ZBN_Mask::IgnoreCase;
  const auto S = ZBN_Mask::CaseSensitive;
  const Case cases[] = {
      {"*", I, "anything", 1},  {"*", I, "", 1},        {"", I, "", 0},          {"", I, "a", 0},
      {"?", I, "a", 1},         {"?", I, "", 0},        {"?", I, "ab", 0},       {"adm*", I, "ADMIN", 1},
      {"adm*", I, "adm", 1},    {"adm*", S, "ADMIN", 0}, {"adm*", S, "admin", 1}, {"a*c", I, "abcc", 1},
      {"a*c", I, "ac", 1},      {"a*c", I, "acb", 0},   {"*a*", I, "ba", 1},     {"*a*", I, "a", 1},
      {"*a*", I, "bcd", 0},     {"a?", I, "ab", 1},     {"a?", I, "a", 0},       {"a?", I, "abc", 0},
      {"ab", I, "abc", 0},      {"ab", I, "xab", 0},    {"ab", I, "AB", 1},      {"**", I, "", 1},
      {"ab*c?d", I, "abXYcZd", 1}, {"ab*c?d", I, "abcd", 0}, {"*?", I, "", 0},  {"*?", I, "x", 1},
  };
  for (const Case& c : cases) {
    const ZBN_Mask mask(c.mask, c.sensitivity);
    EXPECT_EQ(mask == c.name, c.expected) << "mask '" << c.mask << "' name '" << c.name << "' sensitivity "
                                           << c.sensitivity;
  }
}

TEST(Mask, ReassignedTextIsUsedByTheNextMatch) {
  ZBN_Mask mask("adm*", ZBN_Mask::IgnoreCase);
  EXPECT_EQ(mask == "admin", 1);
  mask = "usr?";
  EXPECT_EQ(mask == "admin", 0);
  EXPECT_EQ(mask == "USR1", 1) << "the case sensitivity stays";
  ZBN_Mask other("x*", ZBN_Mask::CaseSensitive);
  mask = other;
  EXPECT_EQ(mask == "X1", 0);
  EXPECT_EQ(mask == "x1", 1);
  EXPECT_STREQ(mask.getMask(), "x*");
}

TEST(Mask, EqualityComparesTextsExactly) {
  EXPECT_EQ(ZBN_Mask("Admin", ZBN_Mask::IgnoreCase) == ZBN_Mask("admin", ZBN_Mask::IgnoreCase), 0);
  EXPECT_EQ(ZBN_Mask("admin", ZBN_Mask::IgnoreCase) == ZBN_Mask("admin", ZBN_Mask::CaseSensitive), 1);
  EXPECT_EQ(ZBN_Mask::containsGenericMaskChars("a*"), 1);
  EXPECT_EQ(ZBN_Mask::containsGenericMaskChars("a?"), 1);
  EXPECT_EQ(ZBN_Mask::containsGenericMaskChars("abc"), 0);
  EXPECT_EQ(ZBN_Mask::containsGenericMaskChars(nullptr), 0);
}

TEST(Mask, IsACollectableOfTheFactory) {
  RWCollectable* made = getRWFactory()->create(0x7FEC);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->isA(), ZBN_Mask::classIsA());
  const ZBN_Mask copy(*static_cast<ZBN_Mask*>(made));
  EXPECT_EQ(copy == "x", 0) << "a default mask is empty";
  delete made;
}

TEST(Mask, ManyThreadsMatchAFreshMaskAtOnce) {
  const ZBN_Mask mask("*adm?n*", ZBN_Mask::IgnoreCase);
  std::vector<std::thread> threads;
  std::atomic<int> matches{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) matches += mask == "sysADMIN1";
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(matches.load(), 1600);
}

}  // namespace
}  // namespace zbn
