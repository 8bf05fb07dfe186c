#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>

#include "zgt/agent/vx_translate.h"
#include "zgt/agent/testing/attribute_builders.h"

namespace zgt {
namespace {

using testing_support::ValueOf;

class TextReading : public ::testing::Test {
 protected:
  int read(int type, const std::string& text) {
    return translator_.TextToCMAttributeSet(CMResourceType(0, static_cast<short>(type)), set_, text.c_str());
  }
  CMVXTranslate translator_;
  CMAttributeSet set_;
};

TEST_F(TextReading, EmptyTextsAndUnknownWordsChangeNothing) {
  EXPECT_EQ(read(5, ""), 1);
  EXPECT_EQ(read(5, "AVX4011: Details of the queue: FOO(bar) baz"), 1);
  EXPECT_EQ(set_.entries(), 0u);
  EXPECT_EQ(translator_.TextToCMAttributeSet(CMResourceType(0, 5), set_, nullptr), 1);
}

TEST_F(TextReading, IntegersAndFlagsOfALocalQueue) {
  EXPECT_EQ(read(5, "QUEUE(Q1) TYPE(QLOCAL) MAXDEPTH(5000) TRIGGER NOSHARE CURRENT"), 1);
  EXPECT_EQ(ValueOf(set_, 2016), "Q1");
  EXPECT_EQ(ValueOf(set_, 20), "1");
  EXPECT_EQ(ValueOf(set_, 15), "5000");
  EXPECT_EQ(ValueOf(set_, 24), "1");
  EXPECT_EQ(ValueOf(set_, 23), "0");
  EXPECT_EQ(ValueOf(set_, 1523), "1011");
  EXPECT_EQ(ValueOf(set_, 15, 0), "<absent>");  // read attributes carry application type 1
}

TEST_F(TextReading, AFailedValueStopsAndKeepsWhatWasRead) {
  EXPECT_EQ(read(5, "MAXDEPTH(10) DEFPSIST(MAYBE) GET(ENABLED)"), 0);
  EXPECT_EQ(ValueOf(set_, 15), "10");
  EXPECT_EQ(ValueOf(set_, 5), "<absent>");
  EXPECT_EQ(ValueOf(set_, 9), "<absent>");
}

struct ValueCase {
  int type;
  const char* text;
  int result;
  int id;              // the attribute to look at
  const char* value;   // its value, or "<absent>"
};

// Display text that gives one attribute twice says two things at once: the
// reading stops at the second, as at a value that does not read, and never
// takes one of the two in silence.
TEST_F(TextReading, AnAttributeGivenTwiceStopsTheReading) {
  const struct {
    const char* text;
    int result;
  } cases[] = {
      {"MAXDEPTH(5) MAXDEPTH(7)", 0},
      {"MAXDEPTH(5) MAXDEPTH(5)", 0},
      {"QUEUE(A) MAXDEPTH(1) QUEUE(B)", 0},
      {"TRIGGER NOTRIGGER", 0},
      {"SHARE SHARE", 0},
      {"DEFPSIST(YES) DEFPSIST(NO)", 0},
      {"MAXDEPTH(5) MAXMSGL(7) QUEUE(A)", 1},
  };
  for (const auto& c : cases) {
    CMAttributeSet set;
    EXPECT_EQ(translator_.TextToCMAttributeSet(CMResourceType(0, 5), set, c.text), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_LE(set.entries(), 2u) << c.text << ": nothing after the second";
    }
  }
}

TEST_F(TextReading, ValuesOfEachKind) {
  const ValueCase cases[] = {
      {9, "KAINT(AUTO)", 1, 1566, "-1"},
      {9, "KAINT(99999)", 1, 1566, "99999"},
      {9, "KAINT(100000)", 0, 1566, "<absent>"},
      {0, "EXPRYINT(0)", 0, 39, "<absent>"},
      {0, "EXPRYINT(OFF)", 1, 39, "0"},
      {0, "EXPRYINT(99999999)", 1, 39, "99999999"},
      {0, "EXPRYINT(99999999999)", 0, 39, "<absent>"},
      {5, "CLWLPRTY(12)", 0, 96, "<absent>"},
      {5, "CLWLPRTY(7)", 1, 96, "7"},
      {2, "CLWLRANK(3)", 1, 1577, "3"},
      {5, "CLWLRANK(x)", 0, 95, "<absent>"},
      {3, "APPLTYPE(65535)", 0, 1, "<absent>"},
      {3, "APPLTYPE(65536)", 1, 1, "65536"},
      {3, "APPLTYPE(DEF)", 1, 1, "65535"},
      {3, "APPLTYPE(UNIX)", 1, 1, "6"},
      {3, "APPLTYPE(99999999999)", 0, 1, "<absent>"},
      {0, "PLATFORM(UNIX)", 1, 32, "3"},
      {0, "PLATFORM(WINDOWS)", 1, 32, "5"},
      {9, "COMPMSG(ZLIBFAST, RLE)", 1, 1576, "ZLIBFAST,RLE"},
      {4, "NAMES(A, B)", 1, 4093, "A, B"},
      {3, "XMITQ(XQ)", 0, 2024, "<absent>"},
      {9, "XMITQ(XQ)", 1, 3505, "XQ"},
      {5, "XMITQ(XQ)", 1, 2024, "XQ"},
      {5, "MAXMSGL(&LIMIT)", 1, 13, "&LIMIT"},
      {9, "MAXMSGL(4194304)", 1, 1510, "4194304"},
      {3, "MAXMSGL(100)", 0, 13, "<absent>"},
      // A number is read whole, within 32 bits: anything else is no value.
      {5, "MAXDEPTH(99999999999)", 0, 15, "<absent>"},
      {5, "MAXDEPTH(-99999999999)", 0, 15, "<absent>"},
      {5, "MAXDEPTH(abc)", 0, 15, "<absent>"},
      {5, "MAXDEPTH(12abc)", 0, 15, "<absent>"},
      {5, "MAXDEPTH(+12)", 0, 15, "<absent>"},
      {5, "MAXDEPTH(-1)", 1, 15, "-1"},
      {5, "MAXMSGL(4mb)", 0, 13, "<absent>"},
      {0, "EXPRYINT(12abc)", 0, 39, "<absent>"},
      {9, "KAINT(5x)", 0, 1566, "<absent>"},
      {3, "APPLTYPE(65536abc)", 0, 1, "<absent>"},
      {5, "DEFPSIST(YES)", 1, 5, "1"},
      {5, "GET(DISABLED)", 1, 9, "1"},
      {5, "GET(YES)", 0, 9, "<absent>"},  // a context word the keyword does not list
      {5, "USAGE(XMITQ)", 1, 12, "1"},
      {5, "TRIGTYPE(FIRST)", 1, 28, "1"},
      {5, "SCOPE(QMGR)", 1, 45, "1"},
      {0, "SCHINIT(MANUAL)", 1, 119, "0"},
      {0, "AUTOSTART(YES)", 1, 3839, "1"},
      {2, "AUTOSTART(DISABLED)", 1, 1546, "0"},
      {2, "AUTOSTART(MAYBE)", 0, 1546, "<absent>"},
      {22, "CONTROL(MANUAL)", 1, 1601, "2"},
      {23, "CONTROL(STARTONLY)", 1, 139, "1"},
      {23, "CONTROL(ALWAYS)", 0, 139, "<absent>"},
      {9, "CONNAME(host(1414))", 1, 3506, "host(1414)"},
      {9, "CONNAME(host      )", 1, 3506, "host"},
      {20, "CONNAME(ldap.example)", 1, 2053, "ldap.example"},
      {5, "STGCLASS(SC1)", 1, 3583, "SC1"},
      {14, "STGCLASS(SC1)", 1, 4079, "SC1"},
      {5, "STGCLASS(   )", 0, 3583, "<absent>"},
      {5, "CFSTRUCT(CF1)", 1, 3569, "CF1"},
      {3, "CFSTRUCT(CF1)", 0, 3569, "<absent>"},
      {17, "DESCR(x)", 0, 2014, "<absent>"},
      {4, "DESCR(list)", 1, 4094, "list"},
      {5, "MAXDEPTH", 0, 15, "<absent>"},
      // A bracket holds one value, whole, right after its keyword; a bracket
      // after no keyword is in no value.
      {5, "MAXDEPTH(5 6)", 0, 15, "<absent>"},
      {5, "DEFPSIST(YES NO)", 0, 5, "<absent>"},
      {5, "MAXMSGL(5 6)", 0, 13, "<absent>"},
      {5, "MAXDEPTH(5 SHARE)", 0, 23, "<absent>"},
      {5, "MAXDEPTH(5)(6)", 0, 15, "5"},
      {5, "MAXDEPTH 5", 0, 15, "<absent>"},
      {5, "MAXDEPTH(5", 0, 15, "<absent>"},
      {5, "(6) MAXDEPTH(5)", 0, 15, "<absent>"},
      {5, "MAXDEPTH(5,6)", 0, 15, "<absent>"},
      {5, "CLWLRANK(4 5)", 0, 95, "<absent>"},
      {5, "CLWLRANK(4)(5)", 0, 95, "4"},
      {5, "MAXDEPTH(5) ( 6)", 0, 15, "5"},
      {5, "SHARE(1)", 0, 23, "1"},
      {5, "MAXDEPTH( 5 )", 1, 15, "5"},
      {5, "FOO(MAXDEPTH(5)) TRIGGER", 1, 15, "<absent>"},
  };
  for (const ValueCase& c : cases) {
    CMAttributeSet set;
    EXPECT_EQ(translator_.TextToCMAttributeSet(CMResourceType(0, static_cast<short>(c.type)), set, c.text), c.result)
        << c.text;
    EXPECT_EQ(ValueOf(set, c.id), c.value) << c.text;
  }
}

// Keywords stand apart, separated by blanks: a word stuck to the ')' that
// closes a value, or a stray bracket between words, is in no keyword's value
// and the text does not read.
TEST_F(TextReading, AWordStuckToAClosingBracketDoesNotRead) {
  const ValueCase cases[] = {
      {5, "MAXDEPTH(5)SHARE", 0, 23, "<absent>"},
      {5, "MAXDEPTH(5)NOSHARE", 0, 23, "<absent>"},
      {5, "DEFPSIST(YES)TRIGGER", 0, 24, "<absent>"},
      {5, "DESCR('x')SHARE", 0, 23, "<absent>"},
      {5, "DESCR(x)SHARE", 0, 23, "<absent>"},
      {5, "XMITQ(XQ)SHARE", 0, 23, "<absent>"},
      {9, "CONNAME(host(1414))SHARE", 0, 23, "<absent>"},
      {3, "APPLICID(run)TRIGGER", 0, 24, "<absent>"},
      {5, "FOO(bar)SHARE", 0, 23, "<absent>"},
      {5, "MAXDEPTH(5)'x' SHARE", 0, 23, "<absent>"},
      {5, "MAXDEPTH(5)) SHARE", 0, 23, "<absent>"},
      {5, "SHARE) MAXDEPTH(5)", 0, 15, "<absent>"},
      {5, "MAXDEPTH(5) SHARE", 1, 23, "1"},
      {5, "MAXDEPTH(5)\tSHARE\n", 1, 23, "1"},
  };
  for (const ValueCase& c : cases) {
    CMAttributeSet set;
    EXPECT_EQ(translator_.TextToCMAttributeSet(CMResourceType(0, static_cast<short>(c.type)), set, c.text), c.result)
        << c.text;
    EXPECT_EQ(ValueOf(set, c.id), c.value) << c.text;
  }
}

// A value in quotes is one literal: brackets and blanks inside it are the
// value's, a doubled apostrophe is one apostrophe, and the literal ends where
// its bracket closes. Hostile brackets, quotes, bounds and bytes either read
// as written or do not read at all.
TEST_F(TextReading, HostileValuesReadAsWrittenOrNotAtAll) {
  const ValueCase cases[] = {
      {5, "DESCR('a ) b')", 1, 2013, "a ) b"},
      {5, "DESCR('it''s')", 1, 2013, "it's"},
      {5, "DESCR( 'x' ) MAXDEPTH(5)", 1, 2013, "x"},
      {5, "DESCR('x') MAXDEPTH(5)", 1, 15, "5"},
      {5, "DESCR('(') MAXDEPTH(5)", 1, 2013, "("},
      {5, "DESCR('''') MAXDEPTH(5)", 1, 2013, "'"},
      {5, "DESCR(abc) MAXDEPTH(5)", 1, 2013, "abc"},
      {5, "DESCR(abc) MAXDEPTH(5)", 1, 15, "5"},
      {5, "DESCR(a (b) c) MAXDEPTH(5)", 1, 2013, "a (b) c"},
      {5, "DESCR('abc", 0, 2013, "<absent>"},
      {5, "DESCR('abc) MAXDEPTH(5)", 0, 15, "<absent>"},
      {5, "DESCR('a''", 0, 2013, "<absent>"},
      {5, "DESCR('x'y) MAXDEPTH(5)", 0, 2013, "<absent>"},
      {5, "DESCR('x' 'y')", 0, 2013, "<absent>"},
      {5, "DESCR(abc", 0, 2013, "<absent>"},
      {5, "DESCR(a (b c) MAXDEPTH(5)", 0, 15, "<absent>"},
      {5, "DESCR()", 1, 2013, ""},
      {5, "DESCR('é (x)') MAXDEPTH(5)", 1, 2013, "é (x)"},
      {5, "MAXDEPTH()", 0, 15, "<absent>"},
      {5, "MAXDEPTH(   )", 0, 15, "<absent>"},
      {5, "MAXDEPTH(\t5\t)", 1, 15, "5"},
      {5, "MAXDEPTH((5))", 0, 15, "<absent>"},
      {5, "MAXDEPTH('5')", 0, 15, "<absent>"},
      {5, "MAXDEPTH(5')", 0, 15, "<absent>"},
      {5, "MAXDEPTH(2147483647)", 1, 15, "2147483647"},
      {5, "MAXDEPTH(2147483648)", 0, 15, "<absent>"},
      {5, "MAXDEPTH(-2147483648)", 1, 15, "-2147483648"},
      {5, "MAXDEPTH(-2147483649)", 0, 15, "<absent>"},
      {5, "MAXDEPTH(4294967296)", 0, 15, "<absent>"},
      {5, "MAXDEPTH(\xef\xbc\x95)", 0, 15, "<absent>"},
      {5, "MAXDEPTH(5)\xc3\xa9", 0, 15, "5"},
      {5, "DEFPSIST('YES')", 0, 5, "<absent>"},
      {5, "XMITQ() MAXDEPTH(5)", 1, 15, "5"},
      {5, "XMITQ('X Q') MAXDEPTH(5)", 1, 2024, "X Q"},
      {5, "XMITQ(a(b) MAXDEPTH(5)", 0, 15, "<absent>"},
      {5, "STGCLASS(SC1", 0, 3583, "<absent>"},
      {5, "CFSTRUCT(CF1 MAXDEPTH(5)", 0, 15, "<absent>"},
      {9, "CONNAME(host(1414)", 0, 3506, "<absent>"},
      {9, "CONNAME('host(1414)') MAXMSGL(5)", 1, 3506, "host(1414)"},
      {3, "APPLICID(it's) ENVRDATA(x)", 1, 2001, "it's"},
      {3, "APPLICID('run (a'' b)') ENVRDATA(x)", 1, 2001, "run (a' b)"},
      {3, "APPLICID(run(a) ENVRDATA(x)", 0, 2007, "<absent>"},
      {5, "FOO(bar MAXDEPTH(5)", 0, 15, "<absent>"},
      {5, "FOO('a ) MAXDEPTH(5)') TRIGGER", 1, 15, "<absent>"},
      {5, "FOO('a ) MAXDEPTH(5)') TRIGGER", 1, 24, "1"},
      {5, "FOO('a) MAXDEPTH(5)", 0, 15, "<absent>"},
      {5, "FOO ( bar ) MAXDEPTH(5)", 1, 15, "5"},
  };
  for (const ValueCase& c : cases) {
    CMAttributeSet set;
    EXPECT_EQ(translator_.TextToCMAttributeSet(CMResourceType(0, static_cast<short>(c.type)), set, c.text), c.result)
        << c.text;
    EXPECT_EQ(ValueOf(set, c.id), c.value) << c.text;
  }
}

// Very long values and deep brackets are read in one pass, whole.
TEST_F(TextReading, VeryLongValuesAndDeepBrackets) {
  const std::string longText(100000, 'd');
  EXPECT_EQ(read(5, "DESCR('" + longText + "') MAXDEPTH(5)"), 1);
  EXPECT_EQ(ValueOf(set_, 2013), longText);
  EXPECT_EQ(ValueOf(set_, 15), "5");
  CMAttributeSet none;
  const std::string deep = "FOO" + std::string(100000, '(') + std::string(99999, ')') + " MAXDEPTH(5)";
  EXPECT_EQ(translator_.TextToCMAttributeSet(CMResourceType(0, 5), none, deep.c_str()), 0);
  EXPECT_EQ(ValueOf(none, 15), "<absent>");
  CMAttributeSet number;
  const std::string digits = "MAXDEPTH(" + std::string(100000, '9') + ")";
  EXPECT_EQ(translator_.TextToCMAttributeSet(CMResourceType(0, 5), number, digits.c_str()), 0);
  EXPECT_EQ(ValueOf(number, 15), "<absent>");
}

TEST_F(TextReading, DescriptionIsAFixedWidthField) {
  std::string field = "pay (input) queue";
  field.resize(64, ' ');
  EXPECT_EQ(read(5, "DESCR(" + field + ") MAXDEPTH(7)"), 1);
  EXPECT_EQ(ValueOf(set_, 2013), "pay (input) queue");
  EXPECT_EQ(ValueOf(set_, 15), "7");
}

// A description shorter than the display's field ends where its bracket
// closes; one whose bracket does not close, or closes twice, does not read.
TEST_F(TextReading, ShortDescriptionsAtTheEndOfTheText) {
  const struct {
    const char* text;
    int result;
    const char* value;
  } cases[] = {{"DESCR(abc)", 1, "abc"},
               {"DESCR(abc   )", 1, "abc"},
               {"DESCR(abc", 0, "<absent>"},
               {"DESCR(", 0, "<absent>"},
               {"DESCR(a))", 0, "a"}};
  for (const auto& c : cases) {
    CMAttributeSet set;
    EXPECT_EQ(translator_.TextToCMAttributeSet(CMResourceType(0, 5), set, c.text), c.result) << c.text;
    EXPECT_EQ(ValueOf(set, 2013), c.value) << c.text;
  }
  // A keyword that takes a value has its bracket right after it.
  CMAttributeSet none;
  EXPECT_EQ(translator_.TextToCMAttributeSet(CMResourceType(0, 5), none, "DESCR"), 0);
  EXPECT_EQ(ValueOf(none, 2013), "<absent>");
}

TEST_F(TextReading, AutostartOfASenderChannelIsSkipped) {
  EXPECT_EQ(read(9, "CHANNEL(C1) AUTOSTART(ENABLED) MAXMSGL(100)"), 1);
  EXPECT_EQ(ValueOf(set_, 3501), "C1");
  EXPECT_EQ(ValueOf(set_, 1546), "<absent>");
  EXPECT_EQ(ValueOf(set_, 1510), "100");
}

TEST_F(TextReading, StringsWithNestedParentheses) {
  EXPECT_EQ(read(3, "APPLICID(run(a)b) ENVRDATA(x)"), 1);
  EXPECT_EQ(ValueOf(set_, 2001), "run(a)b");
  EXPECT_EQ(ValueOf(set_, 2007), "x");
}

// Integers, flags and enumeration words that the statement writer and the
// reader share come back as they were written.
TEST_F(TextReading, StatementOfALocalQueueReadsBack) {
  const std::pair<int, const char*> attributes[] = {
      {6, "5"},    {5, "1"},    {10, "1"},  {22, "3"},   {4, "2"},   {34, "1"},   {9, "0"},   {57, "1"},
      {15, "5000"}, {13, "4194304"}, {16, "1"}, {8, "1"}, {23, "0"}, {24, "1"},  {78, "10"}, {40, "80"},
      {41, "20"},  {43, "1"},   {44, "0"},  {42, "1"},   {46, "1"},  {54, "999"}, {21, "60"}, {45, "1"},
      {29, "2"},   {26, "4"},   {28, "3"},  {12, "1"},   {61, "1"},  {3570, "1"}, {96, "3"}, {123, "-3"},
      {134, "1"},  {128, "-1"}, {98, "1"},  {95, "4"},
  };
  CMAttributeSet written;
  for (const auto& [id, value] : attributes) testing_support::Add(written, id, {value});
  const std::string text = translator_.CMAttributeSetToText(CMResourceType(0, 5), "Q1", 1, written);
  EXPECT_EQ(read(5, text), 1) << text;
  for (const auto& [id, value] : attributes) EXPECT_EQ(ValueOf(set_, id), value) << id << " in " << text;
  EXPECT_EQ(set_.entries(), std::size(attributes));
}

}  // namespace
}  // namespace zgt
