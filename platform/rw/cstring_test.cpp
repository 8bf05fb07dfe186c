/*
 * Checks the string class and the tokenizer built on it, mostly through tables of inputs and
 * expected results. Each table loop puts its inputs in the failure message, so a failing row can
 * be identified. The editing test instead carries one string through a chain of changes, so each
 * expectation there depends on the steps before it. The tokenizer tests cover repeated delimiters,
 * the end of the text and delimiter sets that change between calls.
 */
#include "rw/cstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "rw/ctoken.h"

namespace {

// Reduces a comparison to -1, 0 or 1, because compareTo promises only the sign of its result and
// the tables should not depend on its size.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

TEST(RWCString, CompareToExactAndIgnoringCase) {
  struct Case {
    const char* a;
    const char* b;
    RWCString::caseCompare cmp;
    int expected;
  } cases[] = {
      {"abc", "abc", RWCString::exact, 0},
      {"abc", "abd", RWCString::exact, -1},
      {"abd", "abc", RWCString::exact, 1},
      {"ab", "abc", RWCString::exact, -1},
      {"", "", RWCString::exact, 0},
      {"ABC", "abc", RWCString::exact, -1},
      {"ABC", "abc", RWCString::ignoreCase, 0},
      {"Abd", "aBC", RWCString::ignoreCase, 1},
      {"\xe9", "a", RWCString::exact, 1},  // bytes compare unsigned
  };
  for (const Case& c : cases) {
    // Each row runs through both overloads, which must agree for text without NUL bytes.
    EXPECT_EQ(sign(RWCString(c.a).compareTo(c.b, c.cmp)), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(sign(RWCString(c.a).compareTo(RWCString(c.b), c.cmp)), c.expected) << c.a << " vs " << c.b;
  }
}

// In "SYSTEM.ADMIN.QUEUE" the dots are at 6 and 12, so a search from 7 must pass over the first.
// The last rows cover a start equal to the length and one far beyond it, both of which report
// RW_NPOS and do not throw.
TEST(RWCString, IndexFindsFirstOccurrenceFromStart) {
  struct Case {
    const char* text;
    const char* pattern;
    size_t start;
    RWCString::caseCompare cmp;
    size_t expected;
  } cases[] = {
      {"SYSTEM.ADMIN.QUEUE", ".", 0, RWCString::exact, 6},
      {"SYSTEM.ADMIN.QUEUE", ".", 7, RWCString::exact, 12},
      {"SYSTEM.ADMIN.QUEUE", "admin", 0, RWCString::exact, RW_NPOS},
      {"SYSTEM.ADMIN.QUEUE", "admin", 0, RWCString::ignoreCase, 7},
      {"abc", "", 0, RWCString::exact, 0},
      {"abc", "abcd", 0, RWCString::exact, RW_NPOS},
      {"abc", "c", 3, RWCString::exact, RW_NPOS},
      {"abc", "c", 99, RWCString::exact, RW_NPOS},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RWCString(c.text).index(c.pattern, c.start, c.cmp), c.expected)
        << c.text << " / " << c.pattern << " from " << c.start;
  EXPECT_TRUE(RWCString("QM1 running").contains("RUN", RWCString::ignoreCase));
  EXPECT_EQ(RWCString("a.b.c").first('.'), 1u);
  EXPECT_EQ(RWCString("a.b.c").last('.'), 3u);
  EXPECT_EQ(RWCString("abc").first('x'), RW_NPOS);
  EXPECT_EQ(RWCString("xxABCyy").subString("abc", 0, RWCString::ignoreCase), "ABC");
  EXPECT_TRUE(RWCString("xx").subString("abc").isNull());
}

// The rows include text made only of the stripped character, where both ends meet, and "Q M",
// whose inner blank must stay.
TEST(RWCString, StripRemovesRunsAtTheChosenEnds) {
  struct Case {
    const char* text;
    RWCString::stripType where;
    char c;
    const char* expected;
  } cases[] = {
      {"  QM1  ", RWCString::trailing, ' ', "  QM1"},
      {"  QM1  ", RWCString::leading, ' ', "QM1  "},
      {"  QM1  ", RWCString::both, ' ', "QM1"},
      {"      ", RWCString::both, ' ', ""},
      {"", RWCString::both, ' ', ""},
      {"00120", RWCString::leading, '0', "120"},
      {"Q M", RWCString::both, ' ', "Q M"},
  };
  for (const Case& c : cases) EXPECT_EQ(RWCString(c.text).strip(c.where, c.c), c.expected) << "'" << c.text << "'";
  EXPECT_EQ(RWCString("QM1   ").strip(), "QM1");  // trailing blanks by default
}

TEST(RWCString, CaseChangesAreAsciiAndInPlaceOrCopied) {
  RWCString s("Queue.Mgr-1");
  s.toUpper();
  EXPECT_EQ(s, "QUEUE.MGR-1");
  s.toLower();
  EXPECT_EQ(s, "queue.mgr-1");
  EXPECT_EQ(toUpper(RWCString("abc")), "ABC");
  EXPECT_EQ(toLower(RWCString("ABC")), "abc");
}

TEST(RWCString, BuildingAndEditing) {
  RWCString s("B");
  // The string grows from "B" to "BC", "BCDD" and then "ABCDD".
  s.append("C").append('D', 2).prepend("A");
  EXPECT_EQ(s, "ABCDD");
  s += "E";
  s += RWCString("F");
  EXPECT_EQ(s, "ABCDDEF");
  EXPECT_EQ(RWCString("x") + "y" + RWCString("z"), "xyz");
  EXPECT_EQ("w" + RWCString("x"), "wx");
  s.insert(1, "-");
  EXPECT_EQ(s, "A-BCDDEF");
  s.remove(1, 1);
  EXPECT_EQ(s, "ABCDDEF");
  // Two characters give way to one: the "DD" at positions 3 and 4 becomes "d", and the tail moves
  // left.
  s.replace(3, 2, "d");
  EXPECT_EQ(s, "ABCdEF");
  s.remove(3);
  EXPECT_EQ(s, "ABC");
  EXPECT_EQ(s(1, 2), "BC");
  // With length 3, only one character remains from position 2, so asking for two throws.
  EXPECT_THROW(s(2, 2), RWBoundsErr);
  // Position 3, the length, would be accepted as an empty removal; 4 is the first position that
  // throws.
  EXPECT_THROW(s.remove(4), RWBoundsErr);
  EXPECT_THROW(s[3], RWBoundsErr);
  EXPECT_EQ(s[0], 'A');
  // The one-argument call operator is the unchecked access, so the index has to be within the
  // string.
  EXPECT_EQ(s(2), 'C');
}

TEST(RWCString, ResizePadsWithBlanksForFixedWidthKeys) {
  RWCString key("Q1");
  key.resize(48);
  EXPECT_EQ(key.length(), 48u);
  // Two characters plus 46 blanks make the 48 asked for.
  EXPECT_EQ(key, "Q1" + RWCString(' ', 46));
  key.resize(1);
  EXPECT_EQ(key, "Q");
}

TEST(RWCString, HoldsNulBytesAndConvertsToCString) {
  // The length must be given, because the constructor taking only a pointer would stop at the NUL
  // and keep "ab".
  RWCString s("ab\0cd", 5);
  EXPECT_EQ(s.length(), 5u);
  EXPECT_EQ(std::strlen(s.data()), 2u);
  const char* p = s;
  // The implicit conversion hands out the string's own buffer, not a copy, so the two pointers are
  // equal.
  EXPECT_EQ(p, s.data());
  EXPECT_TRUE(RWCString(nullptr).isNull());
  std::ostringstream out;
  out << s;
  EXPECT_EQ(out.str(), std::string("ab\0cd", 5));
}

TEST(RWCString, OrderingAndHash) {
  EXPECT_TRUE(RWCString("A") < RWCString("B"));
  EXPECT_TRUE(RWCString("A") < "B");
  EXPECT_TRUE("A" < RWCString("B"));
  EXPECT_TRUE(RWCString("B") > RWCString("A"));
  EXPECT_TRUE(RWCString("A") != "a");
  EXPECT_EQ(RWCString("same").hash(), RWCString("same").hash());
  // Unequal strings may share a hash in general; this expectation holds for this particular pair.
  EXPECT_NE(RWCString("same").hash(), RWCString("SAME").hash());
  EXPECT_EQ(RWCString("same").hash(RWCString::ignoreCase), RWCString("SAME").hash(RWCString::ignoreCase));
}

TEST(RWCTokenizer, RunsOfDelimitersSeparateLikeOne) {
  struct Case {
    const char* text;
    const char* delimiters;
    std::vector<std::string> tokens;
  } cases[] = {
      {"SET MANAGER NAME(QM1)", " ", {"SET", "MANAGER", "NAME(QM1)"}},
      {"  a \t b\n", " \t\n", {"a", "b"}},
      {",,A,,B,", ",", {"A", "B"}},
      {"A, B ,C", " ,", {"A", "B", "C"}},
      {"", " ", {}},
      {"   ", " ", {}},
      {"abc", ",", {"abc"}},
      {"a,b", "", {"a,b"}},
  };
  for (const Case& c : cases) {
    RWCTokenizer next{RWCString(c.text)};
    std::vector<std::string> got;
    // An empty token marks the end of the text, so the loop relies on the tokenizer never
    // returning one between adjacent delimiters.
    for (RWCString t = next(c.delimiters); !t.isNull(); t = next(c.delimiters)) got.push_back(t.data());
    EXPECT_EQ(got, c.tokens) << "'" << c.text << "' split at '" << c.delimiters << "'";
    // A further call after the end must again give an empty token, not start over.
    EXPECT_TRUE(next(c.delimiters).isNull()) << "stays at the end: " << c.text;
  }
}

TEST(RWCTokenizer, DelimitersMayChangeFromCallToCall) {
  // The delimiter that ended a token is skipped by the next call only when it
  // belongs to that call's delimiters.
  RWCTokenizer next(RWCString("NAME(QM1) REMOTE(YES)"));
  EXPECT_EQ(next("("), "NAME");
  // The "(" that ended "NAME" is in this set, so it is skipped and "QM1" runs up to the ")".
  EXPECT_EQ(next("()"), "QM1");
  // The blank is not a delimiter here, so it stays at the front of the token, and so does the "("
  // inside it.
  EXPECT_EQ(next(")"), " REMOTE(YES");
  EXPECT_TRUE(next(")").isNull());
  // The end holds for the default delimiters too, which the next tokenizer shows to include tab,
  // newline and blank.
  EXPECT_TRUE(next().isNull());
  RWCTokenizer defaults(RWCString("a\tb\nc d"));
  EXPECT_EQ(defaults(), "a");
  EXPECT_EQ(defaults(), "b");
  EXPECT_EQ(defaults(), "c");
  EXPECT_EQ(defaults(), "d");
}

}  // namespace
