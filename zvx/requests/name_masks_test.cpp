/*
 * Checks the wildcard matcher and the access decisions built on it, mostly through tables of
 * inputs and expected results that one loop runs row by row. The tables go from a single mask,
 * through comma-separated lists, to the two functions that also write a user id into the caller's
 * buffer. The last three tests call the matcher with generated input: one compares it with a slow
 * recursion written here, one bounds the run time on a mask with 201 stars, and one feeds in
 * arbitrary bytes. The random tests use fixed seeds, so a failing round can be repeated.
 */
#include "zvx/requests/name_masks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "rw/factory.h"

namespace zvx {
namespace {

// The match as the segments describe it, by plain recursion: "*" tries every
// run, "?" takes one character, any other character itself.
bool referenceMatch(const std::string& mask, size_t m, const std::string& name, size_t n, bool questionIsWild) {
  // A used-up mask matches only a used-up name, so "A" does not match "AB".
  if (m == mask.size()) return n == name.size();
  if (mask[m] == '*') {
    // skip is the place in the name where the rest of the mask resumes. It starts at n for an
    // empty run and includes name.size(), so that a trailing "*" can take everything left.
    for (size_t skip = n; skip <= name.size(); ++skip) {
      if (referenceMatch(mask, m + 1, name, skip, questionIsWild)) return true;
    }
    return false;
  }
  // This comes after the "*" branch because a star can still match the empty end of a name, while
  // any other mask character needs a character to take.
  if (n == name.size()) return false;
  // With questionIsWild false, "?" falls through to the letter comparison and matches only itself.
  // The casts matter because toupper is undefined for negative char values.
  if (!(questionIsWild && mask[m] == '?') && std::toupper(static_cast<unsigned char>(mask[m])) !=
                                                 std::toupper(static_cast<unsigned char>(name[n])))
    return false;
  return referenceMatch(mask, m + 1, name, n + 1, questionIsWild);
}

// The less obvious rows: "AB*C?D" fails on "abcd" because "?" takes the "d" and nothing is left
// for "D". "*A*A*" fails on "xAx" because one "A" cannot serve both letters. The row with an empty
// mask and an empty name expects 0, although "*" does match the empty name.
TEST(ZVXMask, MatchesAsInAList) {
  struct Case {
    const char* mask;
    const char* name;
    int expected;
  } cases[] = {
      {"A*", "A", 1},       {"A*", "ab", 1},    {"A*", "AXYZ", 1},  {"A*", "BA", 0},     {"*", "", 1},
      {"?", "x", 1},        {"?", "", 0},       {"?", "xy", 0},     {"A?C", "abc", 1},   {"A?C", "ac", 0},
      {"*B*", "B", 1},      {"*B*", "xBy", 1},  {"*B*", "abB", 1},  {"*B*", "xyz", 0},   {"A*B", "AC", 0},
      {"A*B", "AxxB", 1},   {"A*B", "AB", 1},   {"", "", 0},        {"", "A", 0},        {"AB*C?D", "abXYcZd", 1},
      {"AB*C?D", "abcd", 0}, {"A**B", "AB", 1}, {"*A*A*", "AA", 1}, {"*A*A*", "xAx", 0}, {"ABC", "abc", 1},
  };
  for (const Case& c : cases) {
    ZVX_Mask mask(c.mask, ZVX_Mask::kIgnoreCase);
    EXPECT_EQ(mask == c.name, c.expected) << "mask [" << c.mask << "] name [" << c.name << "]";
  }
}

// The case mode affects letters only: "*" still takes the "c" of "ABc", while "abc" already fails
// at its first letter.
TEST(ZVXMask, ExactCaseModeComparesLettersExactly) {
  ZVX_Mask mask("AB*", ZVX_Mask::kExact);
  EXPECT_EQ(mask == "ABc", 1);
  EXPECT_EQ(mask == "abc", 0);
}

TEST(ZVXMask, TextAssignmentAndEquality) {
  ZVX_Mask mask("A*", 1);
  // Assigning text replaces the mask but must leave the case mode alone, which the match of "B?"
  // with "bx" below shows.
  mask = "B?";
  EXPECT_STREQ(mask.getMask(), "B?");
  EXPECT_EQ(mask == "bx", 1);
  EXPECT_EQ(mask == "A", 0);
  ZVX_Mask other("b?", 1);
  // Both masks ignore case when matching names, yet "B?" and "b?" count as different, because
  // comparing two masks looks at the exact text.
  EXPECT_EQ(mask == other, 0);
  other = mask;
  EXPECT_EQ(mask == other, 1);
  EXPECT_EQ(ZVX_Mask::containsGenericMaskChars("A?"), 1);
  EXPECT_EQ(ZVX_Mask::containsGenericMaskChars("A*"), 1);
  EXPECT_EQ(ZVX_Mask::containsGenericMaskChars("AB"), 0);
}

TEST(ZVXMask, IsRegisteredWithTheFactory) {
  RWFactory* factory = getRWFactory();
  EXPECT_EQ(factory->classID("ZVX_Mask"), 0x7FE0);
  RWCollectable* made = factory->create(0x7FE0);
  // Stops the test here on null, since the next lines dereference the pointer.
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->isA(), 0x7FE0);
  // ZVX_Mask has two base classes, so the way back from RWCollectable needs static_cast, which
  // adjusts the address where the bases lie apart. A factory-made mask starts with empty text.
  EXPECT_STREQ(static_cast<ZVX_Mask*>(made)->getMask(), "");
  delete made;
  ZVX_Mask mask("Q*", 1);
  RWCollectable* copy = mask.copy();
  EXPECT_STREQ(static_cast<ZVX_Mask*>(copy)->getMask(), "Q*");
  delete copy;
}

// The rows fix how stray commas split. In "A,,B" the first comma ends "A" and the second becomes
// the first character of the next mask, giving "A" and ",B". A leading comma is kept in the same
// way, a trailing one adds an empty mask, and blanks are not trimmed. Null and empty text succeed
// with an empty list.
TEST(ZVXMaskList, SplitsAtCommas) {
  struct Case {
    const char* text;
    std::vector<std::string> masks;
  } cases[] = {
      {nullptr, {}},
      {"", {}},
      {"ADMIN*,OPER?", {"ADMIN*", "OPER?"}},
      {"A, B", {"A", " B"}},
      {"A,,B", {"A", ",B"}},
      {"A,", {"A", ""}},
      {",A", {",A"}},
      {"A,B,C", {"A", "B", "C"}},
  };
  for (const Case& c : cases) {
    ZVX_MaskList list;
    ASSERT_EQ(list.setup(c.text), 1);
    std::vector<std::string> got;
    for (size_t i = 0; i < list.entries(); ++i) got.push_back(list.at(i).getMask());
    EXPECT_EQ(got, c.masks) << "text [" << (c.text != nullptr ? c.text : "(null)") << "]";
    EXPECT_EQ(list.isEmpty(), c.masks.empty() ? 1 : 0);
  }
}

TEST(ZVXMaskList, AuthorizesByAnyMask) {
  ZVX_MaskList list;
  EXPECT_EQ(list.isAuthorized("x"), 0);
  list.setup("ADMIN*,OPER?");
  EXPECT_EQ(list.isAuthorized("admin1"), 1);
  EXPECT_EQ(list.isAuthorized("OPER7"), 1);
  EXPECT_EQ(list.isAuthorized("OPER10"), 0);
  ZVX_MaskList copy(list);
  EXPECT_EQ(copy.entries(), 2u);
  // Self-assignment must keep the entries; an operator that emptied its target first would lose
  // them, and "oper1" would no longer match.
  copy = copy;
  EXPECT_EQ(copy.isAuthorized("oper1"), 1);
  list.setup("A,");  // the trailing empty mask matches nothing
  EXPECT_EQ(list.isAuthorized(""), 0);
}

// An empty list admits every client for the blank and "UIUSER" accounts, but refuses the accounts
// that would yield another identity. In the last row "*" admits even an empty client, so only the
// missing name after "USER=" can cause the refusal.
TEST(ZVXMaskList, TakeActionUser) {
  struct Case {
    const char* authUsers;
    const char* account;
    const char* client;
    int expected;
    const char* userId;
  } cases[] = {
      {"", "", "anyone", 1, "anyone"},
      {"", "UIUSER", "anyone", 1, "anyone"},
      // An empty list never hands out the agent's or a configured identity.
      {"", "VXAGENT", "anyone", 0, ""},
      {"", "USER=svc", "anyone", 0, ""},
      {"ADMIN*,OPER?", "", "admin1", 1, "admin1"},
      {"ADMIN*,OPER?", "", "OPER7", 1, "OPER7"},
      {"ADMIN*,OPER?", "", "OPER10", 0, ""},
      {"ADMIN*", "VXAGENT", "admin", 1, ""},
      {"ADMIN*", "USER=Svc1", "admin", 1, "Svc1"},
      // ACTIONACCOUNT is compared exactly.
      {"", "uiuser", "anyone", 0, ""},
      {"ADMIN*", "vxagent", "admin", 0, ""},
      {"ADMIN*", "OTHER", "admin", 0, ""},
      // "USER=" that names no user: never the agent's own identity in its place.
      {"ADMIN*", "USER=", "admin", 0, ""},
      {"ADMIN*", "USER=  ", "admin", 0, ""},
      {"*", "USER=", "", 0, ""},
  };
  for (const Case& c : cases) {
    // The filler makes a missing write visible: the "VXAGENT" row expects an empty id, which
    // "unchanged" would not equal. The id is compared only for rows that expect 1.
    char userId[13] = "unchanged";
    EXPECT_EQ(ZVX_MaskList::GetTakeActionUserID(c.authUsers, c.account, c.client, userId, sizeof userId), c.expected)
        << c.authUsers << " / " << c.account << " / " << c.client;
    if (c.expected == 1) {
      EXPECT_STREQ(userId, c.userId) << c.authUsers << " / " << c.account;
    }
  }
  // Four bytes hold three characters and the end mark, so "longname" is cut to "lon" and the call
  // still succeeds.
  char shortId[4];
  EXPECT_EQ(ZVX_MaskList::GetTakeActionUserID("", "", "longname", shortId, sizeof shortId), 1);
  EXPECT_STREQ(shortId, "lon");
}

// Two differences from ZVX_Mask are fixed here: "?" is an ordinary character, so "A?C" matches
// "a?c" but not "ABC", and an empty mask matches an empty name. A mask without "*" must cover the
// whole name, so "APP" does not match "APP.Q".
TEST(ZVXQNameMaskCheck, StarMatchesAnyRunAtItsPlace) {
  struct Case {
    const char* mask;
    const char* name;
    int expected;
  } cases[] = {
      {"APP.*", "app.queue1", 1}, {"APP", "APP.Q", 0},     {"APP", "app", 1},     {"*", "", 1},
      {"*", "ANY", 1},            {"A*B", "AxxB", 1},      {"A*B", "ACB", 1},     {"A*B", "AC", 0},
      {"A*B", "ABC", 0},          {"A?C", "ABC", 0},       {"A?C", "a?c", 1},     {"", "", 1},
      {"", "A", 0},               {"Q*", "Q", 1},          {"*.XMIT", "TO.XMIT", 1}, {"*.XMIT", "TO.XMITQ", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZVX_QNameMaskCheck(c.mask, c.name), c.expected) << "mask [" << c.mask << "] name [" << c.name << "]";
  }
}

// Each refused row breaks one condition while the others hold: the queue mask, the user list or
// the account. Unlike the take-action mapping, an empty user list refuses "UIUSER" here, and the
// account keyword may be in either case.
TEST(ZVXMsgManipulateAuthCheckItem, Decisions) {
  struct Case {
    const char* qnameMask;
    const char* authUsers;
    const char* account;
    const char* queue;
    const char* client;
    int expected;
    const char* userId;
  } cases[] = {
      {"APP.*", "*", "UIUSER", "app.q1", "alice", 1, "alice"},
      {"APP.*", "*", "uiuser", "APP.Q1", "alice", 1, "alice"},  // MSGACCOUNT without regard to case
      {"APP.*", "*", "VXAGENT", "APP.Q1", "alice", 1, ""},
      {"APP.*", "*", "user=Abc", "APP.Q1", "alice", 1, "Abc"},  // case of the user kept
      {"APP.*", "*", "", "APP.Q1", "alice", 0, ""},             // empty MSGACCOUNT is invalid
      {"APP.*", "*", "OTHER", "APP.Q1", "alice", 0, ""},
      {"APP.*", "", "UIUSER", "APP.Q1", "alice", 0, ""},  // empty AUTHUSERS admits nobody
      {"APP.*", "bob,al*", "UIUSER", "APP.Q1", "alice", 1, "alice"},
      {"APP.*", "bob", "UIUSER", "APP.Q1", "alice", 0, ""},
      {"APP", "*", "UIUSER", "APP.Q", "alice", 0, ""},
      {"A*B", "*", "UIUSER", "AXB", "alice", 1, "alice"},
      {"A*B", "*", "UIUSER", "AXC", "alice", 0, ""},  // a "*" inside the mask keeps what follows it
      // "USER=" that names no user: never the agent's own identity in its place.
      {"APP.*", "*", "USER=", "APP.Q1", "alice", 0, ""},
      {"APP.*", "*", "user=", "APP.Q1", "alice", 0, ""},
      {"APP.*", "*", "USER=   ", "APP.Q1", "alice", 0, ""},
  };
  for (const Case& c : cases) {
    char userId[13] = "unchanged";
    EXPECT_EQ(ZVX_MsgManipulateAuthCheckItem(c.qnameMask, c.authUsers, c.account, c.queue, c.client, userId, 13),
              c.expected)
        << c.qnameMask << " / " << c.authUsers << " / " << c.account << " / " << c.queue;
    if (c.expected == 1) {
      EXPECT_STREQ(userId, c.userId) << c.account;
    }
  }
}

// Random masks and names over a small alphabet against the plain recursion.
TEST(WildcardMatch, AgreesWithAPlainReferenceMatcher) {
  // The small alphabet makes matches frequent, and the limits of 7 mask and 8 name characters keep
  // the recursion cheap. Names can contain "?", so the run with question false also meets literal
  // matches of it. The modulus 5 leaves out the end mark of the alphabet array.
  std::mt19937 random(21);
  const char alphabet[] = "ab*?A";
  for (int round = 0; round < 20000; ++round) {
    std::string mask, name;
    for (int i = static_cast<int>(random() % 8); i > 0; --i) mask += alphabet[random() % 5];
    for (int i = static_cast<int>(random() % 9); i > 0; --i) name += "abAB?"[random() % 5];
    for (bool question : {true, false}) {
      EXPECT_EQ(WildcardMatch(mask.data(), mask.size(), name.data(), name.size(), true, question),
                referenceMatch(mask, 0, name, 0, question))
          << "mask [" << mask << "] name [" << name << "] question " << question;
    }
  }
}

// The 200 "*a" pairs each settle on one "a", then the last star searches the remaining 19800
// characters for a "b" that is not there. With 402 mask characters and 20000 name characters, the
// mask x name bound is about 8 million steps per call.
TEST(WildcardMatch, ManyStarsOnALongNameFinishAtOnce) {
  std::string mask;
  for (int i = 0; i < 200; ++i) mask += "*a";
  mask += "*b";
  const std::string name(20000, 'a');
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(ZVX_Mask(mask.c_str(), 1) == name.c_str(), 0);
  EXPECT_EQ(ZVX_QNameMaskCheck(mask.c_str(), name.c_str()), 0);
  // Generous: exponential backtracking would take years, the bound takes milliseconds.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

// Arbitrary bytes as masks and names: nothing read past either.
TEST(WildcardMatch, FuzzArbitraryMasksAndNames) {
  // Results are discarded: the test passes when every call returns, so a bad read shows up as a
  // crash or in a memory checker. Bytes run from 1 to 255, because a zero would end the text early
  // in c_str(). At least a quarter of the mask bytes are stars, to exercise backtracking.
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string mask(random() % 40, '\0'), name(random() % 60, '\0');
    for (char& c : mask) c = static_cast<char>(random() % 4 == 0 ? '*' : 1 + random() % 255);
    for (char& c : name) c = static_cast<char>(1 + random() % 255);
    ZVX_Mask m(mask.c_str(), 1);
    (void)(m == name.c_str());
    (void)ZVX_QNameMaskCheck(mask.c_str(), name.c_str());
    ZVX_MaskList list;
    list.setup(mask.c_str());
    (void)list.isAuthorized(name.c_str());
    char userId[13];
    (void)ZVX_MsgManipulateAuthCheckItem(mask.c_str(), name.c_str(), mask.c_str(), name.c_str(), mask.c_str(),
                                         userId, sizeof userId);
  }
}

}  // namespace
}  // namespace zvx
