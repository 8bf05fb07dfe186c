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

// An attribute the text gives twice is read twice: the set holds both
// values, the first one first, and reading goes on.
TEST_F(TextReading, AnAttributeGivenTwiceIsReadTwice) {
  const struct {
    const char* text;
    size_t entries;
  } cases[] = {
      {"MAXDEPTH(5) MAXDEPTH(7)", 2},
      {"TRIGGER NOTRIGGER", 2},
      {"DEFPSIST(YES) DEFPSIST(NO) MAXDEPTH(1)", 3},
  };
  for (const auto& c : cases) {
    CMAttributeSet set;
    EXPECT_EQ(translator_.TextToCMAttributeSet(CMResourceType(0, 5), set, c.text), 1) << c.text;
    EXPECT_EQ(set.entries(), c.entries) << c.text;
  }
  EXPECT_EQ(read(5, "MAXDEPTH(5) MAXDEPTH(7)"), 1);
  EXPECT_EQ(ValueOf(set_, 15), "5");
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
      {5, "CLWLPRTY(12)", 1, 96, "0"},  // outside 0 to 9
      {5, "CLWLPRTY(7)", 1, 96, "7"},
      {2, "CLWLRANK(3)", 1, 1577, "3"},
      {5, "CLWLRANK(x)", 1, 95, "0"},  // without digits
      {5, "CLWLRANK(-1)", 1, 95, "0"},
      {5, "CLWLRANK(9)", 1, 95, "9"},
      {2, "CLWLPRTY(4x)", 1, 1578, "4"},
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
      // A number is its leading digits; a token without digits gives 0, and
      // one past 32 bits is held at the end of the range.
      {5, "MAXDEPTH(99999999999)", 1, 15, "2147483647"},
      {5, "MAXDEPTH(-99999999999)", 1, 15, "-2147483648"},
      {5, "MAXDEPTH(abc)", 1, 15, "0"},
      {5, "MAXDEPTH(12abc)", 1, 15, "12"},
      {5, "MAXDEPTH(+12)", 1, 15, "12"},
      {5, "MAXDEPTH(-1)", 1, 15, "-1"},
      {5, "MAXMSGL(4mb)", 1, 13, "4"},
      {5, "MAXMSGL(mb)", 1, 13, "0"},
      {0, "EXPRYINT(12abc)", 1, 39, "12"},
      {0, "EXPRYINT(abc)", 0, 39, "<absent>"},
      {9, "KAINT(5x)", 1, 1566, "5"},
      {3, "APPLTYPE(65536abc)", 1, 1, "65536"},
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
      // The value is the next token after the keyword; what follows it is
      // read on as words, and a word that is no keyword is passed over.
      {5, "MAXDEPTH(5 6)", 1, 15, "5"},
      {5, "DEFPSIST(YES NO)", 1, 5, "1"},
      {5, "MAXDEPTH(5 SHARE)", 1, 23, "1"},
      {5, "MAXDEPTH(5)(6)", 1, 15, "5"},
      {5, "MAXDEPTH 5", 1, 15, "5"},
      {5, "MAXDEPTH(5", 1, 15, "5"},
      {5, "(6) MAXDEPTH(5)", 1, 15, "5"},
      {5, "MAXDEPTH(5,6)", 1, 15, "5"},
      {5, "CLWLRANK(4 5)", 1, 95, "4"},
      {5, "SHARE(1)", 1, 23, "1"},
      {5, "MAXDEPTH( 5 )", 1, 15, "5"},
      {5, "MAXDEPTH(5)SHARE", 1, 23, "1"},
      {5, "MAXDEPTH", 0, 15, "<absent>"},
      // The bracket of a word that is no keyword is passed over whole.
      {5, "FOO(MAXDEPTH(5)) TRIGGER", 1, 15, "<absent>"},
      {5, "FOO(MAXDEPTH(5)) TRIGGER", 1, 24, "1"},
  };
  for (const ValueCase& c : cases) {
    CMAttributeSet set;
    EXPECT_EQ(translator_.TextToCMAttributeSet(CMResourceType(0, static_cast<short>(c.type)), set, c.text), c.result)
        << c.text;
    EXPECT_EQ(ValueOf(set, c.id), c.value) << c.text;
  }
}

// A text value in quotes is one literal: brackets and blanks inside it are
// the value's, a doubled apostrophe is one apostrophe, and the literal ends
// where its bracket closes. A text value in brackets that pair runs to the
// ')' that closes its bracket. Such values, which any user may set, never
// give keywords of their own: they read as written or do not read at all.
TEST_F(TextReading, TextValuesReadAsWrittenOrNotAtAll) {
  const ValueCase cases[] = {
      {5, "TRIGDATA('a ) b')", 1, 2023, "a ) b"},
      {5, "TRIGDATA('it''s')", 1, 2023, "it's"},
      {5, "TRIGDATA( 'x' ) MAXDEPTH(5)", 1, 2023, "x"},
      {5, "TRIGDATA('x') MAXDEPTH(5)", 1, 15, "5"},
      {5, "TRIGDATA('(') MAXDEPTH(5)", 1, 2023, "("},
      {5, "TRIGDATA('''') MAXDEPTH(5)", 1, 2023, "'"},
      {5, "TRIGDATA(abc) MAXDEPTH(5)", 1, 15, "5"},
      {5, "TRIGDATA(a (b) c) MAXDEPTH(5)", 1, 2023, "a (b) c"},
      {5, "TRIGDATA('x) MAXDEPTH(9') MAXDEPTH(5)", 1, 15, "5"},
      {5, "TRIGDATA(x MAXDEPTH(9) y) MAXDEPTH(5)", 1, 2023, "x MAXDEPTH(9) y"},
      {5, "TRIGDATA(x MAXDEPTH(9) y) MAXDEPTH(5)", 1, 15, "5"},
      {5, "TRIGDATA('abc", 0, 2023, "<absent>"},
      {5, "TRIGDATA('abc) MAXDEPTH(5)", 0, 15, "<absent>"},
      {5, "TRIGDATA('a''", 0, 2023, "<absent>"},
      {5, "TRIGDATA('x'y) MAXDEPTH(5)", 0, 2023, "<absent>"},
      {5, "TRIGDATA('x' 'y')", 0, 2023, "<absent>"},
      {5, "TRIGDATA(abc", 0, 2023, "<absent>"},
      {5, "TRIGDATA(a (b c) MAXDEPTH(5)", 0, 15, "<absent>"},
      {5, "TRIGDATA()", 1, 2023, ""},
      {5, "TRIGDATA('\xc3\xa9 (x)') MAXDEPTH(5)", 1, 2023, "\xc3\xa9 (x)"},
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

// Very long values and deep brackets are read in one pass.
TEST_F(TextReading, VeryLongValuesAndDeepBrackets) {
  const std::string longText(100000, 'd');
  EXPECT_EQ(read(5, "TRIGDATA('" + longText + "') MAXDEPTH(5)"), 1);
  EXPECT_EQ(ValueOf(set_, 2023), longText);
  EXPECT_EQ(ValueOf(set_, 15), "5");
  CMAttributeSet none;
  const std::string deep = "FOO" + std::string(100000, '(') + std::string(99999, ')') + " MAXDEPTH(5)";
  EXPECT_EQ(translator_.TextToCMAttributeSet(CMResourceType(0, 5), none, deep.c_str()), 0);
  EXPECT_EQ(ValueOf(none, 15), "<absent>");
  CMAttributeSet number;
  const std::string digits = "MAXDEPTH(" + std::string(100000, '9') + ")";
  EXPECT_EQ(translator_.TextToCMAttributeSet(CMResourceType(0, 5), number, digits.c_str()), 1);
  EXPECT_EQ(ValueOf(number, 15), "2147483647");
}

// The description is the display's fixed field of 64 characters, taken as it
// stands (blanks, brackets and apostrophes inside included), without its
// trailing blanks.
TEST_F(TextReading, DescriptionIsAFixedWidthField) {
  std::string field = "pay (input) queue";
  field.resize(64, ' ');
  EXPECT_EQ(read(5, "DESCR(" + field + ") MAXDEPTH(7)"), 1);
  EXPECT_EQ(ValueOf(set_, 2013), "pay (input) queue");
  EXPECT_EQ(ValueOf(set_, 15), "7");
  CMAttributeSet full;
  const std::string text(64, 'x');
  EXPECT_EQ(translator_.TextToCMAttributeSet(CMResourceType(0, 5), full, ("DESCR(" + text + ") SHARE").c_str()), 1);
  EXPECT_EQ(ValueOf(full, 2013), text);
  EXPECT_EQ(ValueOf(full, 23), "1");
}

// A text that ends inside a short description field yields the field without
// its closing parenthesis (and without trailing blanks); the field is all
// that is left of the text.
TEST_F(TextReading, ShortDescriptionsAtTheEndOfTheText) {
  const struct {
    const char* text;
    const char* value;
  } cases[] = {{"DESCR(abc)", "abc"},
               {"DESCR(abc   )", "abc"},
               {"DESCR(abc", "abc"},
               {"DESCR(a))", "a)"},
               {"DESCR('it''s')", "'it''s'"},
               {"DESCR(abc) MAXDEPTH(5", "abc) MAXDEPTH(5"},
               {"DESCR(", ""},
               {"DESCR", ""}};
  for (const auto& c : cases) {
    CMAttributeSet set;
    EXPECT_EQ(translator_.TextToCMAttributeSet(CMResourceType(0, 5), set, c.text), 1) << c.text;
    EXPECT_EQ(ValueOf(set, 2013), c.value) << c.text;
    EXPECT_EQ(ValueOf(set, 15), "<absent>") << c.text;
  }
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
