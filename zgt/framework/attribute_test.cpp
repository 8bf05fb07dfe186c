/*
 * Checks one attribute: a key with a type, and an ordered list of string values. Values enter
 * through setValue(), which adjusts blanks and TABs, or through the text form
 * "key;type;count;value;...", and come back as strings, integers, handles or times. The helpers
 * withValues(), values() and text() do the building and reading, while printed() gives the storage
 * counters and flags that the trace shows. In the text form ';' ends a value and is doubled inside
 * one, which accounts for the doubled characters in the expected strings.
 */
#include "zgt/framework/attribute.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "rw/rwdate.h"
#include "rw/zone.h"
#include "zgt/framework/config_handle.h"
#include "zgt/framework/time.h"

namespace zgt {
namespace {

std::vector<std::string> values(const CMAttribute& attribute) {
  std::vector<std::string> result;
  for (int i = 0; i < attribute.getCount(); ++i) {
    RWCString value;
    attribute.getValue(value, i);
    result.emplace_back(value.data());
  }
  return result;
}

// The default length suits short lists. Longer text is cut without notice, so tests with long
// values pass their own length.
std::string text(const CMAttribute& attribute, int length = 256) {
  std::vector<char> buffer(static_cast<size_t>(length) + 8, 'z');
  attribute.getCharAttribute(buffer.data(), length);
  return buffer.data();
}

// Values pass through setValue(), so trailing blanks and TABs do not come back as they were given.
CMAttribute withValues(short key, short applType, const std::vector<std::string>& list) {
  CMAttribute attribute(key, applType);
  for (const std::string& value : list) attribute.setValue(value.c_str());
  return attribute;
}

// The attribute's fields as print() traces them.
std::string printed(const CMAttribute& attribute) {
  // The capture must exist before print() runs to receive its lines.
  agf::TraceCapture capture;
  attribute.print();
  return capture.text();
}

// Six-byte sequences that description keys store as ';', '<' and '>'. They share their first four
// bytes, so a match needs all six.
const std::string kMarkerSemicolon = "\xFE\xFD\xFC\xFB\xFA\xF1";
const std::string kMarkerLess = "\xFE\xFD\xFC\xFB\xFA\xF0";
const std::string kMarkerGreater = "\xFE\xFD\xFC\xFB\xF0\xFA";

TEST(CMAttribute, NewAttribute) {
  CMAttribute attribute;
  EXPECT_EQ(attribute.getCount(), 0);
  EXPECT_EQ(attribute.isNull(), 1);
  EXPECT_EQ(text(attribute), "0;0;0;");
  EXPECT_EQ(attribute.isA(), 32767);
  // The length includes the terminator, and a value that does not exist counts like an empty one:
  // 1.
  EXPECT_EQ(attribute.getValueLength(0), 1);
  CMAttribute keyed(2009, 1);
  // The packed key is 2009 + 4096 = 6105. It is also the hash, which decides the bucket in a set.
  EXPECT_EQ(keyed.getFullAttrKey().getFullAttrKey(), 6105);
  EXPECT_EQ(keyed.getApplAttrKey(), 2009);
  EXPECT_EQ(keyed.getAttrApplType(), 1);
  EXPECT_EQ(keyed.hash(), 6105u);
  EXPECT_EQ(CMAttribute(CMAttributeKey(6105L)).getAttrKey(), keyed.getAttrKey());
}

// Values as stored by setValue.
TEST(CMAttribute, StoredValues) {
  struct Case {
    const char* name;
    short key;
    std::vector<std::string> given;
    std::vector<std::string> stored;
  };
  // TABs become blanks before the trailing blanks are cut, which is why a TAB at the end vanishes
  // too, while a line end is kept. Markers are replaced under description keys only, and three
  // bytes of a marker are no marker and stay.
  const Case cases[] = {
      {"trailing blanks cut", 5, {"ab  "}, {"ab"}},
      {"leading blanks kept", 5, {"  ab"}, {"  ab"}},
      {"blank only", 5, {"   "}, {""}},
      {"TAB stored as a blank", 5, {"a\tb"}, {"a b"}},
      {"trailing TAB cut", 5, {"a\t \t"}, {"a"}},
      {"other white space kept", 5, {"a\n"}, {"a\n"}},
      {"description key replaces markers", 6, {"a", kMarkerSemicolon, "b" + kMarkerSemicolon + "c"}, {"a", ";", "b;c"}},
      {"all three markers", 6105 - 4096, {kMarkerLess + "x" + kMarkerGreater}, {"<x>"}},
      {"other key keeps markers", 5, {kMarkerSemicolon}, {kMarkerSemicolon}},
      {"broken marker kept", 6, {"\xFE\xFD\xFC"}, {"\xFE\xFD\xFC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Description keys are matched by the packed number, so 2009 needs type 1 to become 6105.
    const short applType = c.key == 6105 - 4096 ? 1 : 0;
    EXPECT_EQ(values(withValues(c.key, applType, c.given)), c.stored);
  }
  CMAttribute attribute(5, 0);
  // A null pointer is stored as an empty value and not skipped, so the count rises to 1.
  attribute.setValue(static_cast<const char*>(nullptr));
  EXPECT_EQ(attribute.getCount(), 1);
  EXPECT_EQ(attribute.getValueLength(0), 1);
  attribute.setValue(-42L);
  attribute.setHandleValue(CMConfigHandle(CMObjectType(5), 1234));
  // The handle is kept as 16 hexadecimal digits; its 1234 appears as 04D2.
  EXPECT_EQ(values(attribute), (std::vector<std::string>{"", "-42", "000004D200000580"}));
}

TEST(CMAttribute, SymbolicReferences) {
  CMAttribute attribute(5, 0);
  attribute.setValue("plain");
  EXPECT_NE(printed(attribute).find("SymbolicRefs  = No"), std::string::npos);
  // An '&' in one value marks the whole attribute. The mark goes along with a copy and is dropped
  // by clearValues().
  attribute.setValue("x&y");
  EXPECT_NE(printed(attribute).find("SymbolicRefs  = Yes"), std::string::npos);
  CMAttribute copy(attribute);
  EXPECT_NE(printed(copy).find("SymbolicRefs  = Yes"), std::string::npos);
  attribute.clearValues();
  EXPECT_NE(printed(attribute).find("SymbolicRefs  = No"), std::string::npos);
  EXPECT_EQ(attribute.getCount(), 0);
}

TEST(CMAttribute, InlineAreaAndGrowth) {
  CMAttribute fits(5, 0);
  fits.setValue("12345678");
  // Eight characters and a terminator use 9 bytes and leave 1, so the inline area has 10.
  // Allocated counts heap bytes alone and stays 0.
  EXPECT_NE(printed(fits).find("Allocated     = 0"), std::string::npos);
  EXPECT_NE(printed(fits).find("StorageFree   = 1"), std::string::npos);
  const uint32_t before = CMMemoryManager::CurrentAllocation.load();
  {
    CMAttribute grows(5, 0);
    // Nine characters need 10 bytes, which would fill the inline area to its last byte; the value
    // goes to the heap instead, into twice the inline size.
    grows.setValue("123456789");
    const std::string fields = printed(grows);
    EXPECT_NE(fields.find("Allocated     = 20"), std::string::npos) << fields;
    EXPECT_NE(fields.find("NextAvail     = 10"), std::string::npos) << fields;
    EXPECT_NE(fields.find("StorageFree   = 10"), std::string::npos) << fields;
    // The copy of a heap attribute takes the same capacity.
    CMAttribute copy(grows);
    EXPECT_NE(printed(copy).find("Allocated     = 20"), std::string::npos);
    // Then 2 x count + used when doubling is not enough.
    grows.setValue(std::string(40, 'x').c_str());
    // 10 bytes are in use and the new value needs 41, together 51. Doubling 20 gives just 40, so 2
    // x 40 + 10 = 90 is taken.
    EXPECT_NE(printed(grows).find("Allocated     = 90"), std::string::npos) << printed(grows);
    EXPECT_EQ(values(grows), (std::vector<std::string>{"123456789", std::string(40, 'x')}));
    // clearValues() keeps the heap area, so all 90 bytes become free. reset() gives it back and
    // returns to the inline area, yet the key survives both.
    grows.clearValues();
    EXPECT_NE(printed(grows).find("StorageFree   = 90"), std::string::npos);
    grows.reset();
    EXPECT_NE(printed(grows).find("Allocated     = 0"), std::string::npos);
    EXPECT_EQ(grows.getApplAttrKey(), 5);
  }
  EXPECT_EQ(CMMemoryManager::CurrentAllocation.load(), before);
}

TEST(CMAttribute, Assignment) {
  CMAttribute big = withValues(5, 0, {std::string(30, 'b'), "c"});
  CMAttribute small = withValues(6, 0, {"s"});
  // Assignment replaces key and values alike, whatever the storage: an inline list takes over a
  // heap one here, and a heap attribute gets a short list below.
  small = big;
  EXPECT_EQ(values(small), values(big));
  EXPECT_EQ(small.getApplAttrKey(), 5);
  big = withValues(7, 0, {"t"});
  EXPECT_EQ(values(big), std::vector<std::string>{"t"});
  // Assigning to itself must not free or clear the storage before it is read.
  big = big;
  EXPECT_EQ(values(big), std::vector<std::string>{"t"});
}

// The text form as written.
TEST(CMAttribute, WrittenText) {
  struct Case {
    const char* name;
    short key;
    short applType;
    std::vector<std::string> given;
    const char* text;
  };
  // Inside a value ';' and '>' are doubled while '<' is written once. An empty value after another
  // becomes a blank, because a bare ';' there would pair with the previous one. The first value
  // has no such neighbour, so twelve empty values give one bare ';' and eleven blanks.
  const Case cases[] = {
      {"doubled characters and an empty value", 2009, 1, {"a;b", "", "x>y"}, "2009;1;3;a;;b; ;x>>y;"},
      {"empty values around one", 2009, 1, {"", "a", ""}, "2009;1;3;;a; ;"},
      {"no values", 0, 0, {}, "0;0;0;"},
      {"negative key", -1, 0, {"v"}, "-1;0;1;v;"},
      {"many empty values", 1, 0, {"", "", "", "", "", "", "", "", "", "", "", ""},
       "1;0;12;; ; ; ; ; ; ; ; ; ; ; ;"},
      {"angle brackets", 5, 0, {"<a>>"}, "5;0;1;<a>>>>;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CMAttribute attribute = withValues(c.key, c.applType, c.given);
    EXPECT_EQ(text(attribute), c.text);
    // A buffer of the computed size always holds the whole text.
    EXPECT_EQ(text(attribute, attribute.getCharAttributeSize()), c.text);
    EXPECT_GE(attribute.getCharAttributeSize(), static_cast<int>(std::strlen(c.text)) + 1);
  }
}

TEST(CMAttribute, WrittenTextCutToTheBuffer) {
  const CMAttribute attribute = withValues(2009, 1, {"a;b", "", "x>y"});
  const std::string whole = "2009;1;3;a;;b; ;x>>y;";
  // The text has 21 characters, so 22 is the first length that holds it whole. The cut takes no
  // notice of pairs: length 12 ends in "a;", which would read back as the finished value a. A
  // buffer sized with getCharAttributeSize() avoids that.
  for (int length = 1; length <= static_cast<int>(whole.size()) + 1; ++length) {
    SCOPED_TRACE(length);
    std::vector<char> buffer(static_cast<size_t>(length) + 1, 'z');
    attribute.getCharAttribute(buffer.data(), length);
    EXPECT_EQ(std::string(buffer.data()), whole.substr(0, static_cast<size_t>(length - 1)));
    EXPECT_EQ(buffer[static_cast<size_t>(length)], 'z');  // nothing beyond the buffer
  }
}

// The text form as read.
TEST(CMAttribute, ReadText) {
  struct Case {
    const char* name;
    const char* text;
    int extended;
    long key;
    std::vector<std::string> stored;
  };
  // Key and type take effect once the ';' after the type is there: "2009;1" leaves key 0, while
  // "2009;1;3" keeps 6105 without values. A value counts when its own ';' follows, so an
  // unfinished last one is dropped. 99999999999 clamps to 2147483647, whose low 16 bits are all
  // ones, and a short reads those as -1.
  const Case cases[] = {
      {"extended", "2009;1;2;p;;q;>>r;", 1, 6105, {"p;q", ">r"}},
      {"plain", "2009;1;2;p;;q;>>r;", 0, 6105, {"p;;q", ">>r"}},
      {"three values", "2009;1;3;a;;b; ;x>>y;", 1, 6105, {"a;b", "", "x>y"}},
      {"empty values", "2009;1;3;;a; ;", 1, 6105, {"", "a", ""}},
      {"fewer values than counted", "2009;1;3;a;b;", 1, 6105, {"a", "b"}},
      {"unfinished value dropped", "2009;1;3;a;b", 1, 6105, {"a"}},
      {"text after the values ignored", "2009;1;1;a;b;c;", 1, 6105, {"a"}},
      {"key without count", "2009;1", 1, 0, {}},
      // Key, type and count are read as atoi reads them.
      {"count missing its delimiter", "2009;1;3", 1, 6105, {}},
      {"count not a number", "2009;1;x;", 1, 6105, {}},
      {"negative count", "2009;1;-1;a;b;", 1, 6105, {"a", "b"}},
      {"key with junk", "2009abc;1;1;a;", 1, 6105, {"a"}},
      {"type with junk", "2009;1x;1;a;", 1, 6105, {"a"}},
      {"count with junk", "2009;1;1x;a;", 1, 6105, {"a"}},
      {"empty count", "2009;1;;a;", 1, 6105, {}},
      {"empty key", ";1;1;a;", 1, 4096, {"a"}},
      {"blank before key", " 2009;1;1;a;", 1, 6105, {"a"}},
      {"sign '+'", "+2009;1;1;a;", 1, 6105, {"a"}},
      {"empty", "", 1, 0, {}},
      {"zero", "0;0;0;", 1, 0, {}},
      {"single '>'", "5;0;1;a>b;", 1, 5, {"a>b"}},
      {"TAB in the text", "5;0;1;a\tb;", 1, 5, {"a b"}},
      {"description key", "6;0;1;x\xFE\xFD\xFC\xFB\xFA\xF1y;", 1, 6, {"x;y"}},
      {"huge numbers clamp", "99999999999;0;1;v;", 1, -1, {"v"}},
      {"negative key", "-1;0;1;v;", 1, -1, {"v"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CMAttribute attribute(c.text, c.extended);
    EXPECT_EQ(attribute.getFullAttrKey().getFullAttrKey(), c.key);
    // A blank that stands for an empty value comes back empty because storing it cuts trailing
    // blanks.
    EXPECT_EQ(values(attribute), c.stored);
  }
  EXPECT_EQ(CMAttribute(nullptr, 1).getCount(), 0);
}

TEST(CMAttribute, TextRoundTrips) {
  // No value after the first begins with ';' here, since such lists do not survive the text form.
  const std::vector<std::vector<std::string>> lists = {
      {"a;b", "", "x>y"}, {"", "a", ""}, {";;", ">>", "x;"}, {"", ""}, {"&amp;", "<tag>"}, {std::string(300, ';')}};
  for (const auto& list : lists) {
    const CMAttribute written = withValues(2009, 1, list);
    // 300 doubled semicolons take 600 characters, more than the default 256 of text().
    const CMAttribute read(text(written, 2048).c_str(), 1);
    EXPECT_EQ(values(read), list) << text(written);
    EXPECT_EQ(read == written, 1);
  }
}

// ('a', ';x') and ('a;', 'x') have the same text: a value after another that
// starts with ';' does not come back. The form is kept as its peers read it.
TEST(CMAttribute, LeadingSemicolonAfterAnotherValueIsAmbiguous) {
  const CMAttribute written = withValues(5, 0, {"a", ";x"});
  // Both are written as "5;0;2;a;;;x;". The reader pairs from the left, so the first two ';'
  // become one character of the value and the third ends it.
  EXPECT_EQ(text(written), text(withValues(5, 0, {"a;", "x"})));
  EXPECT_EQ(values(CMAttribute(text(written).c_str(), 1)), (std::vector<std::string>{"a;", "x"}));
}

TEST(CMAttribute, IntegerValues) {
  // A 0 has two meanings, told apart by valid: "" and "-" are 0 and valid, a refused value is 0
  // and not valid. "1-2" passes the check and reads as 1, stopping where atoi does. In
  // "123456789012345678x" the x is the 19th character and the check refuses it; in
  // "1234567890123456789x" it is the 20th, so the check misses it and the reading of the whole
  // value refuses it.
  struct Case {
    const char* value;
    int result;
    int valid;
  };
  // Valid when every character the check looks at (the first 19) is one of
  // "-0123456789"; the number is then the whole value read as atoi reads
  // it. A value the check passes that is no number that fits 32 bits reads
  // as no number.
  const Case cases[] = {
      {"-12", -12, 1},         {"12a", 0, 0},          {"", 0, 1},         {" 12", 0, 0},
      {"-", 0, 1},             {"1-2", 1, 1},          {"123456789012345678x", 0, 0},
      {"--5", 0, 1},           {"+5", 0, 0},           {"2147483647", INT32_MAX, 1},
      {"-2147483648", INT32_MIN, 1},
      // Read whole: zero-padded values of any length read as their number.
      {"00000000000000000007", 7, 1},                  {"-0000000000000000007", -7, 1},
      {"00000000000000000000000000042", 42, 1},        {"0000000000000000000", 0, 1},
      {"abcdefghijklmnopqrstu", 0, 0},                 {"x0000000000000000001", 0, 0},
      // The check passes them, but they are no number that fits 32 bits.
      {"0000000000000000000x", 0, 0},                  {"1234567890123456789x", 0, 0},
      {"0000000000000000000-1", 0, 0},                 {"99999999999", 0, 0},
      {"2147483648", 0, 0},                            {"-2147483649", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const CMAttribute attribute = withValues(5, 0, {c.value});
    // Starts at -1, which is neither result, so a flag the call did not write would show.
    int valid = -1;
    EXPECT_EQ(attribute.getValue(valid, 0), c.result);
    EXPECT_EQ(valid, c.valid);
  }
  const CMAttribute attribute = withValues(5, 0, {"7"});
  int valid = -1;
  // Positions outside the list give 0 and not valid, unlike a stored empty value, which is 0 and
  // valid.
  EXPECT_EQ(attribute.getValue(valid, 1), 0);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(attribute.getValue(valid, -1), 0);
  EXPECT_EQ(valid, 0);
}

// The strict reading of a number: what getValue(int&) reads as 0 or cuts is
// no integer here.
TEST(CMAttribute, StrictIntegers) {
  // The return value tells a stored 0 from no number. Leading zeros do not count against the
  // range: 2147483647 passes behind any of the zeros given here, and one more than that is
  // refused.
  struct Case {
    const char* value;
    bool integer;
    int result;
  };
  const Case cases[] = {
      {"-12", true, -12},         {"0070", true, 70},          {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0}, {"99999999999", false, 0},
      {"", false, 0},             {"-", false, 0},             {" 7", false, 0},
      {"12abc", false, 0},        {"abc", false, 0},           {"1-2", false, 0},
      {"+5", false, 0},           {"1234567890123456789x", false, 0},
      // Of any length, read whole as getValue(int&) reads them.
      {"00000000000000000007", true, 7},   {"-0000000000000000007", true, -7},
      {"00000000000000000000", true, 0},   {"0000000000000000007", true, 7},
      {"00000000000000000002147483647", true, INT32_MAX},
      {"00000000000000000002147483648", false, 0},     {"0000000000000000000x", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const CMAttribute attribute = withValues(5, 0, {c.value});
    int value = -99;
    EXPECT_EQ(attribute.getInteger(value, 0), c.integer);
    EXPECT_EQ(value, c.integer ? c.result : -99) << "left alone when no integer";
  }
  int value = -99;
  EXPECT_FALSE(withValues(5, 0, {"7"}).getInteger(value, 1)) << "no such value";
  EXPECT_TRUE(withValues(5, 0, {"x", "7"}).getInteger(value, 1));
  EXPECT_EQ(value, 7);
  EXPECT_TRUE(withValues(5, 0, {"7  "}).getInteger(value, 0)) << "trailing blanks are not stored";
}

// A value the integer check (its first 19 characters) passes that is no
// number that fits 32 bits: read over part of its text, or held at the end of
// the range, it would be a number nobody sent.
TEST(CMAttribute, IntegersTheCheckPassesButThatAreNoNumber) {
  // True means that the check passes and the number still cannot be given. False is no proof of a
  // number: "12a" gives false because the check already refuses it. In "00000000000000000001 2"
  // the blank lies beyond the 19 characters the check sees, so the value passes it and is
  // unreadable.
  struct Case {
    const char* value;
    bool unreadable;
  };
  const Case cases[] = {
      {"0000000000000000007", false},   {"00000000000000000007", false},  {"-0000000000000000001", false},
      {"00000000000000000000", false},  {"2147483647", false},            {"-2147483648", false},
      {"", false},                      {"1-2", false},                   {"-", false},
      // The check refuses them: no number, as the check says.
      {"abcdefghijklmnopqrstu", false}, {"x0000000000000000001", false},  {"12a", false},
      {"0000000000000000000x", true},   {"1234567890123456789x", true},   {"0000000000000000000-1", true},
      {"00000000000000000001 2", true}, {"12345678901234567890", true},   {"99999999999", true},
      {"2147483648", true},             {"-2147483649", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(withValues(5, 0, {c.value}).integerUnreadable(0), c.unreadable) << c.value;
  }
  EXPECT_FALSE(withValues(5, 0, {"7"}).integerUnreadable(1)) << "a missing value reads as it is: 0, not valid";
  EXPECT_TRUE(withValues(5, 0, {"1", "0000000000000000000x"}).integerUnreadable(1));
  // The search compares numbers and not text, so leading zeros do not hide the 1.
  EXPECT_EQ(withValues(5, 0, {"00000000000000000001"}).doesValueExist(1), 1);
}

// One attribute's text read whole, in both formats.
TEST(CMAttribute, WellFormedTexts) {
  struct Case {
    const char* text;
    int extended;
    bool wellFormed;
  };
  // The text comes without the '<' and '>' of a set, and an empty one is refused here although an
  // empty set is well formed. A single '>' passes in the plain format and fails in the extended
  // one, where it has to be doubled. Nothing may follow the counted values, so "5;0;0;x" fails.
  const Case cases[] = {
      {"3570;1;1;2;", 0, true},  {"3570;1;1;2;", 1, true},  {"5;0;2;a;;b;c;", 0, true},
      {"5;0;1;a>b;", 0, true},   {"5;0;1;a>b;", 1, false},  {"5;0;1;a>>b;", 1, true},
      {"5;0;1;a;b;", 0, false},  {"5;0;1;a", 0, false},     {"5;0;", 0, false},
      {"", 0, false},            {"5;0;0;", 0, true},       {"5;0;0;x", 0, false},
      // A negative count reads values until the text runs out; each of them
      // must be ended.
      {"2009;1;-1;a;b;", 0, true}, {"2009;1;-1;a;b;", 1, true}, {"2009;1;-1;", 1, true},
      {"2009;1;-1;a;;b;", 1, true}, {"2009;1;-1;a;b", 1, false}, {"2009;1;-1;a>b;", 1, false},
      {"2009;1;-2147483648;a;", 1, true}, {"2009;1;-2147483649;a;", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " extended " + std::to_string(c.extended));
    EXPECT_EQ(CMAttribute::isWellFormedText(c.text, std::strlen(c.text), c.extended), c.wellFormed);
  }
  EXPECT_FALSE(CMAttribute::isWellFormedText(nullptr, 0, 1));
  // The first 7 characters are "5;0;1;a", whose value has no ending ';', although the full text
  // would pass.
  EXPECT_FALSE(CMAttribute::isWellFormedText("5;0;1;ab;", 7, 0)) << "only the length given is read";
}

TEST(CMAttribute, ReadersIntoBuffers) {
  const CMAttribute attribute = withValues(5, 0, {"abcdef", "a;b>c"});
  char buffer[16];
  std::memset(buffer, 'z', sizeof buffer);
  // The length includes the terminator, so 4 leaves three characters. A position outside the list,
  // as below, writes an empty string, so the earlier content is not read again.
  attribute.getValue(buffer, 4, 0);
  EXPECT_STREQ(buffer, "abc");
  attribute.getValue(buffer, sizeof buffer, 2);
  EXPECT_STREQ(buffer, "");
  attribute.getValue(buffer, sizeof buffer, -1);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(attribute.getValueLength(0), 7);
  EXPECT_EQ(attribute.getValueLength(-1), 1);
  EXPECT_EQ(attribute.getValueLength(2), 1);
  // Length 6 has room for five characters, but "a;;b>" would split a pair, so four are written;
  // length 3 gives "a" for the same reason. getCharAttribute() in contrast cuts anywhere.
  struct Case {
    int length;
    const char* escaped;
  };
  // The escaped form is cut to the buffer, never between a doubled pair.
  const Case cases[] = {{16, "a;;b>>c"}, {8, "a;;b>>c"}, {7, "a;;b>>"}, {6, "a;;b"},
                        {4, "a;;"},      {3, "a"},       {2, "a"},      {1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::memset(buffer, 'z', sizeof buffer);
    attribute.getCharValue(buffer, c.length, 1);
    EXPECT_STREQ(buffer, c.escaped);
  }
  attribute.getCharValue(buffer, sizeof buffer, 5);
  EXPECT_STREQ(buffer, "");
}

TEST(CMAttribute, HandleValues) {
  CMAttribute attribute(5, 0);
  const CMConfigHandle plain(CMObjectType(5), 1234);
  attribute.setHandleValue(plain);
  // A handle may also be given as bracketed text. Its last fields 7, 9 and 11 come out in reverse
  // order as 000B, 0009 and 0007.
  attribute.setValue("<1;4;4;1;0;1;7;9;11;>");
  attribute.setValue("not a handle");
  EXPECT_EQ(attribute.getHandleValue(0), plain);
  char hex[CMConfigHandle::ExtHandleSize];
  EXPECT_STREQ(attribute.getHandleValue(1).getExternChar(hex, sizeof hex), "000B0009000704D0");
  EXPECT_EQ(attribute.getHandleValue(2).isNull(), 1);  // no hexadecimal digits: all zero
  // A missing value gives a null handle, the same as text that is no handle.
  EXPECT_EQ(attribute.getHandleValue(3).isNull(), 1);
  EXPECT_EQ(attribute.doesHandleExist(plain), 1);
  EXPECT_EQ(attribute.doesHandleExist(CMConfigHandle(CMObjectType(5), 1235)), 0);
}

TEST(CMAttribute, ValueQueries) {
  // The integer search passes over values that are no number: 0 is not found, although getValue()
  // returns 0 for x. The string search compares whole values, so "1" does not match "12".
  const CMAttribute attribute = withValues(5, 0, {"x", "12", "y"});
  EXPECT_EQ(attribute.doesValueExist(12), 1);
  EXPECT_EQ(attribute.doesValueExist(0), 0);
  EXPECT_EQ(attribute.doesValueExist("y"), 1);
  EXPECT_EQ(attribute.doesValueExist("1"), 0);
  EXPECT_EQ(attribute.doesValueExist(static_cast<const char*>(nullptr)), 0);
  // Null means that there is no text, not that there are no values: an attribute with two empty
  // values still counts as null.
  EXPECT_EQ(withValues(5, 0, {"", ""}).isNull(), 1);
  EXPECT_EQ(attribute.isNull(), 0);
}

TEST(CMAttribute, Removal) {
  CMAttribute attribute = withValues(5, 0, {"a", "b", "c"});
  attribute.removeValue(3);
  attribute.removeValue(-1);
  EXPECT_EQ(values(attribute), (std::vector<std::string>{"a", "b", "c"}));
  // Later values move down, so c takes position 1 and the second removeValue(1) below removes it.
  // Positions outside the list, 3 and -1 above, change nothing.
  attribute.removeValue(1);
  EXPECT_EQ(values(attribute), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(text(attribute), "5;0;2;a;c;");
  attribute.removeValue(1);
  attribute.removeValue(0);
  EXPECT_EQ(attribute.getCount(), 0);
  EXPECT_EQ(text(attribute), "5;0;0;");
}

TEST(CMAttribute, Equality) {
  struct Case {
    const char* name;
    CMAttribute left;
    CMAttribute right;
    int equal;
  };
  // Values compare by position, unlike the members of a set, and the count decides where all
  // values are empty. The second row is used again by index below, so it must stay an attribute of
  // key 5.
  const Case cases[] = {
      {"value order counts", withValues(5, 0, {"a", "b"}), withValues(5, 0, {"b", "a"}), 0},
      {"no values", CMAttribute(5, 0), CMAttribute(5, 0), 1},
      {"same values", withValues(5, 0, {"a", "b"}), withValues(5, 0, {"a", "b"}), 1},
      {"other key", withValues(5, 0, {"a"}), withValues(6, 0, {"a"}), 0},
      {"other count of empty values", withValues(5, 0, {""}), withValues(5, 0, {"", ""}), 0},
      {"equal empty values", withValues(5, 0, {"", ""}), withValues(5, 0, {"", ""}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.left == c.right, c.equal);
  }
  // isEqual compares keys only.
  EXPECT_TRUE(withValues(5, 0, {"a"}).isEqual(&cases[1].left));
  EXPECT_FALSE(withValues(6, 0, {"a"}).isEqual(&cases[1].left));
  const CMConfigHandle handle;
  // An object of another class is not equal, even when both are newly made.
  EXPECT_FALSE(CMAttribute().isEqual(&handle));
}

TEST(CMAttribute, Iterator) {
  CMAttribute attribute = withValues(5, 0, {"a", "bb", "", "ccc"});
  // The local name hides the helper values() in this test. A new iterator stands on the first
  // value, whose length with the terminator is 2.
  CMAttributeIterator values(attribute);
  EXPECT_EQ(values.getValueLength(), 2);
  EXPECT_EQ(values.set(3), 1);
  char buffer[8];
  values.getValue(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "ccc");
  // set() takes a position counted from the first value, whether it lies ahead of the iterator or
  // behind it.
  EXPECT_EQ(values.set(1), 1);
  values.getValue(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "bb");
  // The position just past the last value is allowed and means done; next() then returns 0, and
  // position 5 is refused.
  EXPECT_EQ(values.set(4), 1);
  EXPECT_EQ(values.done(), 1);
  EXPECT_EQ(values.next(), 0);
  EXPECT_EQ(values.set(5), 0);
  CMAttributeIterator second = CMAttributeIterator(attribute) + 2;
  EXPECT_EQ(second.getValueLength(), 1);
  // The increment moves second itself and third copies it, so both stand on ccc. The comparison
  // below shows that iterators made separately are equal when they stand on the same value.
  CMAttributeIterator third = ++second;
  EXPECT_EQ(third == second, 1);
  EXPECT_EQ(third.getValueLength(), 4);
  EXPECT_EQ((CMAttributeIterator(attribute) + 3) == third, 1);
  CMAttributeIterator remover(attribute);
  remover.set(1);
  // The iterator stays at position 1, where the empty value has moved. A loop that removes must
  // therefore not step on as well, or it skips a value.
  remover.remove();
  remover.getValue(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "");
  remover.set(attribute.getCount());
  remover.remove();  // done: nothing
  EXPECT_EQ(attribute.getCount(), 3);
}

TEST(CMAttribute, DescriptionKeys) {
  int count = 0;
  // The list holds packed keys and its length comes back through count. isUTF8DescAttr() has to
  // agree with each entry.
  const int* keys = CMAttribute::getUTF8DescAttrID(count);
  ASSERT_EQ(count, 21);
  EXPECT_EQ(keys[0], 6);
  EXPECT_EQ(keys[20], 8190);
  for (int i = 0; i < count; ++i) EXPECT_EQ(CMAttribute::isUTF8DescAttr(keys[i]), 1) << keys[i];
  EXPECT_EQ(CMAttribute::isUTF8DescAttr(5), 0);
  EXPECT_EQ(CMAttribute::isUTF8DescAttr(6106), 0);
  // Starts at 7 to show that the call sets it. The result points into the given text at the marker
  // nearest its start, here the '>' after the x, and row tells which marker it is; without a
  // marker the row is -1.
  int row = 7;
  const std::string both = "x" + kMarkerGreater + "y" + kMarkerLess;
  const char* found = CMAttribute::searchSpecString(both.c_str(), row);
  EXPECT_EQ(found, both.c_str() + 1);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(CMAttribute::searchSpecString("plain", row), nullptr);
  EXPECT_EQ(row, -1);
  const CMAttribute description(6, 0);
  // Null means that nothing was replaced, for want of a marker or because the key is no
  // description key, so the caller's own text stands.
  EXPECT_EQ(description.replaceSpecString("plain"), nullptr);
  EXPECT_EQ(description.replaceSpecString(""), nullptr);
  EXPECT_EQ(CMAttribute(5, 0).replaceSpecString(both.c_str()), nullptr);
  char* replaced = description.replaceSpecString(both.c_str());
  ASSERT_NE(replaced, nullptr);
  EXPECT_STREQ(replaced, "x>y<");
  // The replacement is a new string that the caller owns and has to give back through this call.
  CMAttribute::freeSpecString(replaced);
}

TEST(CMAttribute, PrintShowsTheKey) {
  // With type 1 the two parts follow the packed number; with type 0 the line ends right after the
  // key.
  EXPECT_NE(printed(CMAttribute(2009, 1)).find("Key           = 6105 (2009 + 4096)"), std::string::npos);
  EXPECT_NE(printed(CMAttribute(5, 0)).find("Key           = 5\n"), std::string::npos);
}

TEST(CMAttribute, NumberFormatters) {
  char buffer[32];
  // Written as a subtraction because 2147483648 does not fit an int. For the same reason a
  // formatter cannot simply negate this value in an int.
  EXPECT_STREQ(itoa(-2147483647 - 1, buffer, 10), "-2147483648");
  EXPECT_STREQ(itoa(0, buffer, 16), "0");
  EXPECT_STREQ(_ltoa(9223372036854775807L, buffer, 10), "9223372036854775807");
  // Takes the buffer first, unlike the two formatters above.
  EXPECT_STREQ(citoa(buffer, 42L), "42");
}

// The time value's attribute members.
TEST(CMAttribute, TimeValues) {
  // Local time is fixed to UTC so that the expected seconds do not depend on the machine; tzset()
  // makes the new setting take effect.
  setenv("TZ", "UTC", 1);
  tzset();
  CMAttribute attribute(21, 0);
  attribute.setValue("2009,8,14,5,9");
  attribute.setValue("2009,8,14,5,9,,,,");   // 17 characters: read
  attribute.setValue("2009,8,14,5,9,,,,,");  // 18 characters: too long
  const CMTime time(attribute, 0);
  ASSERT_FALSE(time.isNull());
  // The fields are year, day of the year, hour, minute and second, not year, month and day:
  // 2009,8,14,5,9 is 8 January 2009, 14:05:09.
  EXPECT_EQ(time.getTime().seconds(), RWTime(RWDate(8, 2009), 14, 5, 9, RWZone::local()).seconds());
  EXPECT_FALSE(CMTime(attribute, 1).isNull());
  EXPECT_TRUE(CMTime(attribute, 2).isNull());
  EXPECT_TRUE(CMTime(attribute, 3).isNull());
  CMAttribute written(21, 0);
  time.getAttr(written);
  // A time of 0 adds an empty value rather than nothing, so the attribute ends up with two values.
  CMTime(0UL).getAttr(written);
  EXPECT_EQ(values(written), (std::vector<std::string>{"2009,8,14,5,9", ""}));
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace zgt
