/*
 * Runs ZBN_String through its constructors, its narrow copies, its shared form, assignment and
 * appending, then the functions on zero-terminated arrays and ZBN_ReturnCode. Two helpers supply
 * the expected values: one copies a string's units with the closing zero, the other builds the
 * shared form by hand, so put and get are checked against bytes they did not make themselves.
 * Output buffers are filled with a marker value first, so a write past the promised end shows.
 */
#include "zbn/model/zbncstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zbn/model/zbncbyte.h"

namespace zbn {
namespace {

// Copies size() + 1 units, so that a comparison also covers the zero unit behind the text.
std::vector<unsigned short> units(const ZBN_String& s) {
  return std::vector<unsigned short>(s.getwcValue(), s.getwcValue() + s.size() + 1);
}

// The shared form of a text on this machine: L in host order, units, zero unit.
std::vector<unsigned char> sharedForm(const std::vector<unsigned short>& text) {
  // Four bytes of count, two per unit and two for the zero unit: "AB" takes 4 + 4 + 2 = 10. The
  // vector starts as zeros, so the closing unit needs no write.
  std::vector<unsigned char> bytes(4 + 2 * text.size() + 2, 0);
  putU32(bytes.data(), static_cast<uint32_t>(text.size()));
  // An empty vector may give a null data pointer, which memcpy must not get even for zero bytes.
  if (!text.empty()) std::memcpy(bytes.data() + 4, text.data(), 2 * text.size());
  return bytes;
}

TEST(ZbnString, NullTextsGiveUsableEmptyStrings) {
  // The casts choose the constructor; a bare nullptr would fit both pointer types.
  ZBN_String narrow(static_cast<const char*>(nullptr));
  ZBN_String wide(static_cast<const unsigned short*>(nullptr));
  for (ZBN_String* s : {&narrow, &wide}) {
    EXPECT_TRUE(s->OK());
    EXPECT_EQ(s->size(), 0u);
    ASSERT_NE(s->getwcValue(), nullptr);
    EXPECT_EQ(s->getwcValue()[0], 0);
    EXPECT_TRUE(*s == "");
    EXPECT_TRUE(*s == static_cast<const char*>(nullptr));
  }
}

TEST(ZbnString, EightBitAndUtf8Copies) {
  const char latin[] = {0x4D, static_cast<char>(0xFC), 0};
  ZBN_String s(latin);
  // The byte 0xFC must widen to 0x00FC; a sign-extending copy would give 0xFFFC.
  EXPECT_EQ(units(s), (std::vector<unsigned short>{0x4D, 0xFC, 0}));
  EXPECT_STREQ(s.getcValue(), latin);
  // 0xFC takes two UTF-8 bytes: 0xC0 + (0xFC >> 6) = 0xC3 and 0x80 + (0xFC & 0x3F) = 0xBC.
  EXPECT_STREQ(s.getcValue_U(), "\x4D\xC3\xBC");
  const unsigned short lstroke[] = {0x0141, 0};
  ZBN_String t(lstroke);
  EXPECT_STREQ(t.getcValue(), "A") << "the low byte of 0x0141";
  EXPECT_STREQ(t.getcValue_U(), "\xC5\x81");
}

TEST(ZbnString, PutWritesTheSharedForm) {
  unsigned char buffer[16];
  std::memset(buffer, 0xEE, sizeof buffer);
  ZBN_String ab("AB");
  EXPECT_EQ(ab.put(buffer), buffer + 10);
  std::vector<unsigned char> expected = sharedForm({0x41, 0x42});
  EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 10), expected);
  EXPECT_EQ(buffer[10], 0xEE);
  ZBN_String empty("");
  // An empty text still takes six bytes, a zero count and a zero unit, and these replace the start
  // of the earlier form.
  EXPECT_EQ(empty.put(buffer), buffer + 6);
  EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 6), std::vector<unsigned char>(6, 0));
  EXPECT_EQ(ab.put(nullptr), nullptr);
}

TEST(ZbnString, GetOfAnEmptyFormEmptiesOrLeavesUntouched) {
  unsigned char form[6] = {};
  ZBN_String full("XYZ");
  EXPECT_EQ(full.get(form), form + 6);
  EXPECT_EQ(full.size(), 0u);
  ZBN_String empty;
  EXPECT_EQ(empty.get(form), form + 6);
  EXPECT_EQ(empty.size(), 0u);
}

TEST(ZbnString, GetReadsUpToTheZeroUnitWithinTheEnd) {
  std::vector<unsigned char> form = sharedForm({'H', 'i'});
  ZBN_String s;
  EXPECT_EQ(s.get(form.data(), form.data() + form.size()), form.data() + form.size());
  EXPECT_TRUE(s == "Hi");
  struct Case {
    const char* name;
    size_t readable;
  };
  // In the ten bytes of "Hi" the count ends at 4, the units at 8 and the zero unit at 10. So 3
  // cuts the count, 8 stops just before the zero unit and 9 splits it.
  const Case cases[] = {{"no room for L", 3}, {"no room for the units", 8}, {"no room for the zero unit", 9}};
  for (const Case& c : cases) {
    ZBN_String t("keep");
    EXPECT_EQ(t.get(form.data(), form.data() + c.readable), nullptr) << c.name;
    // A refused read leaves the earlier text in place.
    EXPECT_TRUE(t == "keep") << c.name;
  }
  // A length beyond the readable bytes stops the read.
  std::vector<unsigned char> lying = form;
  // Such a form would take 2 * 0x7FFFFFFF + 6 = 0x100000004 bytes. Worked out in 32 bits this
  // wraps to 4 and would seem to fit in the ten readable bytes.
  putU32(lying.data(), 0x7FFFFFFF);
  EXPECT_EQ(s.get(lying.data(), lying.data() + lying.size()), nullptr);
}

TEST(ZbnString, CopyToCopiesAtMostLengthPlusOneUnits) {
  ZBN_String abc("ABC");
  unsigned short out[6];
  std::fill(std::begin(out), std::end(out), 0xFFFF);
  abc.copyTo(out, 2);
  // With n = 2 no zero unit is written, so a caller who passes n <= size() must end the text
  // itself.
  EXPECT_EQ(std::vector<unsigned short>(out, out + 3), (std::vector<unsigned short>{'A', 'B', 0xFFFF}));
  std::fill(std::begin(out), std::end(out), 0xFFFF);
  abc.copyTo(out, 10);
  // Three units and the zero unit are written; the rest up to n is not padded.
  EXPECT_EQ(std::vector<unsigned short>(out, out + 5), (std::vector<unsigned short>{'A', 'B', 'C', 0, 0xFFFF}));
}

TEST(ZbnString, IsEquivalentIgnoresLetterCase) {
  struct Case {
    const char* own;
    const char* other;
    int expected;
  };
  const Case cases[] = {{"ABC", "abc", 1}, {"ABCD", "abc", 0}, {"", "", 1}, {"ABC", nullptr, 0}, {"aBc", "AbC", 1}};
  for (const Case& c : cases) {
    ZBN_String s(c.own);
    EXPECT_EQ(s.isEquivalent(c.other), c.expected) << c.own << " / " << (c.other ? c.other : "null");
  }
}

TEST(ZbnString, ConcatenationAndAppending) {
  ZBN_String s("AB");
  // Null and empty texts append nothing, whichever overload takes them.
  s += static_cast<const char*>(nullptr);
  s += "";
  s += static_cast<const unsigned short*>(nullptr);
  EXPECT_TRUE(s == "AB");
  ZBN_String copy = s + static_cast<const unsigned short*>(nullptr);
  EXPECT_TRUE(copy == "AB");
  EXPECT_TRUE((s + "CD") == "ABCD");
  EXPECT_TRUE((s + ZBN_String("X")) == "ABX");
  s += ZBN_String("Z");
  EXPECT_TRUE(s == "ABZ");
  EXPECT_TRUE(s != "abz") << "letter case counts";
  const unsigned short wide[] = {'A', 'B', 'Z', 0};
  EXPECT_TRUE(s == wide) << "8-bit and UTF-16 texts compare by units";
}

// Short texts are kept in the string, long ones on the heap: every change
// of length across that line, and a text assigned from a part of itself,
// keeps the units and the zero unit behind them.
TEST(ZbnString, TextsOfEveryLengthAcrossInlineAndHeap) {
  // The inline buffer has 32 units, one of them for the closing zero: 31 is the longest inline
  // text and 32 the shortest on the heap.
  const size_t lengths[] = {0, 1, 30, 31, 32, 33, 100};
  auto text = [](size_t n, char first) {
    std::string t;
    for (size_t i = 0; i < n; ++i) t += static_cast<char>(first + i % 26);
    return t;
  };
  for (size_t from : lengths) {
    for (size_t to : lengths) {
      // Old and new text differ in letter case, so units left over from the old one make the
      // comparison fail.
      const std::string a = text(from, 'a'), b = text(to, 'A');
      ZBN_String s(a.c_str());
      ASSERT_TRUE(s == a.c_str()) << from;
      ZBN_String copy(s);
      // The temporary ends with this statement, so s must hold units of its own afterwards.
      s = ZBN_String(b.c_str());
      EXPECT_TRUE(s == b.c_str()) << from << " -> " << to;
      EXPECT_EQ(s.size(), to);
      EXPECT_EQ(units(s).back(), 0) << from << " -> " << to;
      EXPECT_TRUE(copy == a.c_str()) << "a copy keeps its own text";
      copy = s;
      EXPECT_TRUE(copy == b.c_str()) << from << " -> " << to;
      std::vector<unsigned short> wide(b.begin(), b.end());
      std::vector<unsigned char> form = sharedForm(wide);
      ZBN_String read(a.c_str());
      EXPECT_EQ(read.get(form.data(), form.data() + form.size()), form.data() + form.size());
      EXPECT_TRUE(read == b.c_str()) << from << " -> " << to;
    }
    // The tail of its own text, assigned to itself.
    const std::string a = text(from, 'a');
    ZBN_String s(a.c_str());
    const size_t skip = from / 2;
    // The source lies inside the buffer being replaced, so its units must be read before that
    // buffer is freed or overwritten. From 33 units, 16 are skipped and 17 remain, which moves the
    // text from the heap to the inline buffer.
    s = s.getwcValue() + skip;
    EXPECT_TRUE(s == a.substr(skip).c_str()) << from;
  }
}

TEST(ZbnString, ArrayFunctions) {
  unsigned short buffer[16] = {};
  EXPECT_EQ(strtozbn(buffer, "abc", 3), 0);
  EXPECT_EQ(zbnlen(buffer), 3);
  EXPECT_EQ(zbnlen(nullptr), 0);
  unsigned short tail[4] = {'a', 'b', 'c', 0};
  zbncat(buffer, tail);  // "abcabc"
  EXPECT_EQ(zbnlen(buffer), 6);
  unsigned short other[16] = {};
  zbncpy(other, buffer);
  EXPECT_EQ(zbncmp(buffer, other), 0);
  other[5] = 'x';
  EXPECT_NE(zbncmp(buffer, other), 0);
  EXPECT_EQ(zbncmp(buffer, nullptr), 6);
  char narrow[8];
  // Three units need four bytes here: narrow is not initialized, so the check below relies on
  // zbntostr writing the closing zero.
  EXPECT_EQ(zbntostr(narrow, buffer, 3), 0);
  EXPECT_STREQ(narrow, "abc");
}

TEST(ZbnReturnCode, ComparesAndTestsAsAnInteger) {
  EXPECT_TRUE(ZBN_ReturnCode(5) == ZBN_RC_COUNTER_MAX);
  EXPECT_FALSE(ZBN_ReturnCode(5) == ZBN_RC_NO_SPACE);
  EXPECT_EQ(static_cast<int>(ZBN_ReturnCode(0)), 0);
  // Conversion to int only tells success (0) from failure (1); the value itself comes from
  // getCode().
  EXPECT_EQ(static_cast<int>(ZBN_ReturnCode(8)), 1);
  EXPECT_EQ(ZBN_ReturnCode(8).getCode(), 8);
  EXPECT_EQ(ZBN_ReturnCode().getCode(), 0);
}

}  // namespace
}  // namespace zbn
