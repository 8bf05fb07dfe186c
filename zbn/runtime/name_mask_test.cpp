/*
 * Tests wildcard name matching, first on cases picked by hand, then against a slow reference
 * matcher over all short masks and names of small alphabets. Further tests cover masks with many
 * stars, the step that matches from a segment index, assignment, equality, creation by the class
 * factory and matching from several threads. The tests share no state; each makes its own masks.
 */
#include "zbn/runtime/name_mask.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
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
  // An empty mask matches nothing, not even an empty name, while '*' matches both. In 'ab*c?d'
  // against 'abXYcZd' the star takes 'XY' and the '?' takes 'Z'; against 'abcd' the '?' takes the
  // 'd' and leaves none for the last letter.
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

// The match as a mask's rule defines it, step by step: a '*' tries every
// position of the rest in turn, a '?' takes one byte, a literal its own.
int ruleMatches(const std::string& mask, size_t m, const std::string& name, size_t n) {
  if (m == mask.size()) return n == name.size() ? 1 : 0;
  if (mask[m] == '*') {
    // p runs up to name.size() itself, so that a star can take the whole rest as well as nothing.
    for (size_t p = n; p <= name.size(); ++p)
      if (ruleMatches(mask, m + 1, name, p) == 1) return 1;
    return 0;
  }
  if (n == name.size()) return 0;
  const bool same = mask[m] == '?' || std::tolower(static_cast<unsigned char>(mask[m])) ==
                                          std::tolower(static_cast<unsigned char>(name[n]));
  return same ? ruleMatches(mask, m + 1, name, n + 1) : 0;
}

// Every string of up to `most` characters of the alphabet.
std::vector<std::string> allTexts(const std::string& alphabet, size_t most) {
  std::vector<std::string> texts{""};
  // Each round appends every letter to the texts of the last length, which lie between from and
  // to; to is fixed first because push_back grows the vector. Three letters and most 5 give 1 + 3
  // + 9 + 27 + 81 + 243 = 364 texts.
  for (size_t from = 0; texts.back().size() < most;) {
    const size_t to = texts.size();
    for (size_t t = from; t < to; ++t)
      for (char c : alphabet) texts.push_back(texts[t] + c);
    from = to;
  }
  return texts;
}

TEST(Mask, AgreesWithTheRuleOnEveryShortMaskAndName) {
  const std::vector<std::string> names = allTexts("aAb", 5);
  for (const std::string& text : allTexts("a*?b", 5)) {
    // The reference lets an empty mask match an empty name and ZBN_Mask does not, so this one mask
    // is left out.
    if (text.empty()) continue;
    const ZBN_Mask mask(text.c_str(), ZBN_Mask::IgnoreCase);
    for (const std::string& name : names)
      ASSERT_EQ(mask == name.c_str(), ruleMatches(text, 0, name, 0)) << "mask '" << text << "' name '" << name << "'";
  }
}

// A mask of many stars against a long name that almost matches at every
// position: each character is tried once per segment, not once per way of
// sharing the name among the stars.
TEST(Mask, ManyStarsOnALongNameAnswerAtOnce) {
  const std::string longest(256, 'a');
  // No time is measured: a matcher that went through the ways of sharing 256 letters among nine
  // stars would in practice not finish.
  const struct {
    const char* mask;
    std::string name;
    int expected;
  } cases[] = {
      {"*a*a*a*a*a*a*a*a*b", longest, 0},
      {"*a*a*a*a*a*a*a*a*", longest, 1},
      {"*a*a*a*a*a*a*a*a*?b", longest + "b", 1},
      {"*?*?*?*?*?*?*?*?*b", longest, 0},
  };
  for (const auto& c : cases) {
    const ZBN_Mask mask(c.mask, ZBN_Mask::IgnoreCase);
    EXPECT_EQ(mask == c.name.c_str(), c.expected) << c.mask;
  }
}

// The second step alone, from any segment index: past the last segment only
// an empty rest matches.
TEST(Mask, MatchesTheRestFromAnyIndex) {
  // The segments are 'ab', '*' and 'c', at indexes 0 to 2. Indexes 3, 4, 100 and also -1 count as
  // past the end.
  const ZBN_Mask mask("ab*c", ZBN_Mask::IgnoreCase);
  const struct {
    const char* rest;
    int index;
    int expected;
  } cases[] = {
      {"abxc", 0, 1}, {"xc", 1, 1}, {"c", 2, 1}, {"C", 2, 1}, {"xc", 2, 0}, {"", 3, 1},   {"x", 3, 0},
      {"", 4, 1},     {"x", 4, 0},  {"", 100, 1}, {"x", 100, 0}, {"", -1, 1}, {"x", -1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mask.matchesSegments(c.rest, c.index), c.expected) << "rest '" << c.rest << "' index " << c.index;
}

TEST(Mask, ReassignedTextIsUsedByTheNextMatch) {
  ZBN_Mask mask("adm*", ZBN_Mask::IgnoreCase);
  EXPECT_EQ(mask == "admin", 1);
  mask = "usr?";
  EXPECT_EQ(mask == "admin", 0);
  EXPECT_EQ(mask == "USR1", 1) << "the case sensitivity stays";
  ZBN_Mask other("x*", ZBN_Mask::CaseSensitive);
  // Unlike a new text, another mask brings its case sensitivity along, so 'X1' does not match.
  mask = other;
  EXPECT_EQ(mask == "X1", 0);
  EXPECT_EQ(mask == "x1", 1);
  EXPECT_STREQ(mask.getMask(), "x*");
}

TEST(Mask, EqualityComparesTextsExactly) {
  EXPECT_EQ(ZBN_Mask("Admin", ZBN_Mask::IgnoreCase) == ZBN_Mask("admin", ZBN_Mask::IgnoreCase), 0);
  // Case sensitivity is no part of equality; only the texts count.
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
  // Eight threads with 200 matches each must add up to 1600; a wrong answer in one of them lowers
  // the sum.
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
