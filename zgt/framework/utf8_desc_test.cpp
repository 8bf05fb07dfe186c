/*
 * Exercises description-text conversion against the real code page translation, with expected
 * bytes written out as hex escapes so that the encoding of this source does not matter. Most tests
 * build an attribute, pass it through one function and read its first value back through a small
 * helper. Failure cases preload a value or key and check that it survives. The list of coded
 * character sets outlives a single test, so the names recorded there must not be reused elsewhere
 * with other numbers.
 */
#include "zgt/framework/utf8_desc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zgt/framework/attribute.h"
#include "zgt/framework/attribute_set.h"

namespace zgt {
namespace {

// In this character set e acute is the single byte E9, while UTF-8 needs C3 A9, so a conversion in
// either direction shows in the bytes and in the length.
constexpr int kLatin1 = 819;

// Reads value 0 only and stops at its first zero byte; tests that care about further values must
// also check getCount.
std::string value(const CMAttribute& attribute) {
  RWCString text;
  attribute.getValue(text, 0);
  return text.data();
}

// The second insert for the same name (37) must not replace 500. The lookup of the unseen name
// comes first and gives 0, which is also the answer for a mere prefix of a recorded name.
TEST(CodedCharSetList, FirstRecordedIdStays) {
  RWCString never("QM_NEVER_SEEN");
  EXPECT_EQ(findCodedCharSetId(&never), 0);
  RWCString name("QM_CCSID_A");
  insertCodedCharSetId(&name, 500);
  insertCodedCharSetId(&name, 37);
  RWCString other("QM_CCSID_B");
  insertCodedCharSetId(&other, 1047);
  EXPECT_EQ(findCodedCharSetId(&name), 500);
  EXPECT_EQ(findCodedCharSetId(&other), 1047);
  RWCString prefix("QM_CCSID");
  EXPECT_EQ(findCodedCharSetId(&prefix), 0);  // whole names only
}

// 6109 splits into key 2013 and type 1, which fits 1 * 4096 + 2013. The second read reuses the
// attribute and finds the new text as value 0, so a read replaces the old value instead of adding
// to it.
TEST(UTF8Desc, ReadsKeyAndValueWithConversion) {
  CMAttribute attribute;
  ASSERT_EQ(getUTF8Desc("6109;Payroll input", attribute, 1, kLatin1), 1);
  EXPECT_EQ(attribute.getFullAttrKey().getFullAttrKey(), 6109);
  EXPECT_EQ(attribute.getApplAttrKey(), 2013);
  EXPECT_EQ(attribute.getAttrApplType(), 1);
  EXPECT_EQ(value(attribute), "Payroll input");
  // From UTF-8 into Latin-1: e acute becomes one byte.
  ASSERT_EQ(getUTF8Desc("6109;caf\xC3\xA9", attribute, 1, kLatin1), 1);
  EXPECT_EQ(value(attribute), "caf\xE9");
}

// The key's digits are read as atoi reads them: an empty number passes and
// gives key 0.
TEST(UTF8Desc, KeysAreReadAsAtoiReadsThem) {
  const struct {
    const char* text;
    long key;
  } cases[] = {{"6109;abc", 6109}, {";abc", 0}, {"0006109;abc", 6109}};
  for (const auto& c : cases) {
    // Starting from key 5 makes the expected 0 for ";abc" a key that was really written, not one
    // left over.
    CMAttribute attribute(5, 0);
    EXPECT_EQ(getUTF8Desc(c.text, attribute, 0, kLatin1), 1) << c.text;
    EXPECT_EQ(attribute.getFullAttrKey().getFullAttrKey(), c.key) << c.text;
    EXPECT_EQ(value(attribute), "abc") << c.text;
  }
}

// Covers a non-digit in the key, a missing semicolon, a null text and a blank between digits.
// 4294973405 is 2^32 + 6109, so wrapping would give a plausible key; 2147483648 is the first
// number past the signed range. The zero-padded case shows that the size of the number decides,
// not its count of digits.
TEST(UTF8Desc, RefusedTextsLeaveTheAttributeAlone) {
  // A key past 32 bits: held or wrapped (onto 6109), it would be one nobody sent.
  for (const char* text : {"x109;abc", "6109abc", static_cast<const char*>(nullptr), "61 9;abc", "4294973405;abc",
                           "2147483648;abc", "000000000000000000004294973405;abc"}) {
    CMAttribute attribute(5, 0);
    attribute.setValue("kept");
    EXPECT_EQ(getUTF8Desc(text, attribute, 1, kLatin1), 0) << (text ? text : "null");
    EXPECT_EQ(attribute.getFullAttrKey().getFullAttrKey(), 5);
    EXPECT_EQ(value(attribute), "kept");
  }
}

// The 64-byte cut belongs to the conversion path: the same 70 bytes come through whole when
// convert is 0.
TEST(UTF8Desc, ConversionCutsTo64Bytes) {
  const std::string long70(70, 'd');
  CMAttribute converted, plain;
  ASSERT_EQ(getUTF8Desc(("6109;" + long70).c_str(), converted, 1, kLatin1), 1);
  ASSERT_EQ(getUTF8Desc(("6109;" + long70).c_str(), plain, 0, kLatin1), 1);
  EXPECT_EQ(value(converted), long70.substr(0, 64));
  EXPECT_EQ(value(plain), long70);
}

// "6109;abc" takes 8 of the 128 bytes, which leaves 120 blanks. The comparison uses the array size
// because there is no terminator to stop at.
TEST(UTF8Desc, WritesBlankPaddedWithoutNul) {
  CMAttribute attribute(2013, 1);
  attribute.setValue("abc");
  char column[128];
  ASSERT_EQ(createUTF8Desc(attribute, column, sizeof column), 1);
  EXPECT_EQ(std::string(column, sizeof column), "6109;abc" + std::string(120, ' '));

  // The key and its semicolon need five bytes, one more than there is. The array is left
  // uninitialised on purpose of the check: the four zeros expected afterwards have to come from
  // the failing call.
  char tiny[4];
  EXPECT_EQ(createUTF8Desc(attribute, tiny, sizeof tiny), 0);
  EXPECT_EQ(std::string(tiny, sizeof tiny), std::string(4, '\0'));
}

// With 10 bytes, 5 remain after "6109;" and the value gets 4 of them: "abc" and C3. A lone C3
// would be invalid UTF-8, so it becomes a blank. With 11 bytes the value gets 5, which holds C3 A9
// whole and leaves one blank.
TEST(UTF8Desc, CutInsideACharacterBlanksItsLeadByte) {
  CMAttribute attribute(2013, 1);
  attribute.setValue("abc\xC3\xA9xyz");
  char column[10];
  ASSERT_EQ(createUTF8Desc(attribute, column, sizeof column), 1);
  EXPECT_EQ(std::string(column, sizeof column), "6109;abc  ");
  // A whole character fits: kept (the value is cut one byte short of the room).
  char wider[11];
  ASSERT_EQ(createUTF8Desc(attribute, wider, sizeof wider), 1);
  EXPECT_EQ(std::string(wider, sizeof wider), "6109;abc\xC3\xA9 ");
}

// Padding and value blanks look alike in the column, so the reader strips them all; a value that
// itself ended in blanks would not come back the same. Nothing is converted here, hence the
// character set of 0.
TEST(UTF8Desc, WrittenTextReadsBack) {
  CMAttribute written(2013, 1);
  written.setValue("Payroll input");
  char column[128];
  ASSERT_EQ(createUTF8Desc(written, column, sizeof column), 1);
  const std::string text(column, sizeof column);
  EXPECT_EQ(text.substr(0, 18), "6109;Payroll input");
  CMAttribute read;
  ASSERT_EQ(getUTF8Desc(text.c_str(), read, 0, 0), 1);
  EXPECT_EQ(read.getFullAttrKey().getFullAttrKey(), 6109);
  EXPECT_EQ(value(read), "Payroll input");  // trailing blanks removed
}

TEST(UTF8Validity, WellFormedSequencesOnly) {
  // The refused rows mostly turn on the second byte, whose range is narrower after E0, ED, F0 and
  // F4 than the general 80 to BF. In "cut by the end" the terminating zero stands where a
  // continuation byte is due, so the check must stop there and not read on.
  const struct {
    const char* name;
    const char* text;
    int valid;
  } cases[] = {
      {"ascii", "abc", 1},
      {"empty", "", 1},
      {"two bytes", "\xC3\xA9", 1},
      {"three bytes", "\xE2\x82\xAC", 1},
      {"four bytes", "\xF0\x9F\x98\x80", 1},
      {"overlong NUL", "\xC0\x80", 0},
      {"surrogate", "\xED\xA0\x80", 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
      {"F5 lead", "\xF5\x80\x80\x80", 0},
      {"cut by the end", "\xE2\x82", 0},
      {"lone continuation", "a\x80", 0},
      {"E0 overlong", "\xE0\x80\x80", 0},
      {"F0 overlong", "\xF0\x80\x80\x80", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidUTF8String(c.text), c.valid) << c.name;
  EXPECT_EQ(isValidUTF8String(nullptr), 0);
}

// Both ends of a range belong to it, so the tests sit on each bound and one step outside.
TEST(UTF8Validity, TailAndRange) {
  EXPECT_EQ(isUTF8StringTail(0x80), 1);
  EXPECT_EQ(isUTF8StringTail(0xBF), 1);
  EXPECT_EQ(isUTF8StringTail(0x7F), 0);
  EXPECT_EQ(isUTF8StringTail(0xC0), 0);
  EXPECT_EQ(isInUTF8Range(0xA0, 0xA0, 0xBF), 1);
  EXPECT_EQ(isInUTF8Range(0xBF, 0xA0, 0xBF), 1);
  EXPECT_EQ(isInUTF8Range(0x9F, 0xA0, 0xBF), 0);
}

// Index 2 is the continuation byte A9 and steps back to its lead byte at 1; an index already on a
// boundary stays. Callers must handle -1 before using the result as a length.
TEST(UTF8Boundary, StepsBackOverContinuationBytes) {
  const char* text = "a\xC3\xA9";
  EXPECT_EQ(myfindUTF8Len(text, 2), 1);
  EXPECT_EQ(myfindUTF8Len(text, 1), 1);
  EXPECT_EQ(myfindUTF8Len(text, 0), 0);
  EXPECT_EQ(myfindUTF8Len("\x80\x80", 1), -1);
}

TEST(Conversion, Ccsid5488IsConvertedAs1392) {
  const char* text = "\xE4\xB8\xAD";  // one Han character
  // The zeroed arrays and the size less one keep both results terminated for the string
  // comparisons below.
  char as5488[16] = {}, as1392[16] = {};
  ASSERT_EQ(ConvertStringFromUTF8(as5488, sizeof as5488 - 1, text, 3, 5488), 1);
  ASSERT_EQ(ConvertStringFromUTF8(as1392, sizeof as1392 - 1, text, 3, 1392), 1);
  EXPECT_STREQ(as5488, as1392);
  EXPECT_EQ(std::strlen(as1392), 2u);
}

// 700 bytes become 1400, past the first limit of 1023, so the second buffer of 700 * 6 = 4200
// bytes is needed. This overload returns 0 for success, unlike the ones that return 1. On failure
// the text keeps its old bytes.
TEST(Conversion, InPlaceRetriesWhenTheOutputDoesNotFit) {
  RWCString text(std::string(700, '\xE9').c_str());  // Latin-1: 1400 bytes of UTF-8
  EXPECT_EQ(ConvertStringToUTF8(0, text, kLatin1), 0);
  EXPECT_EQ(text.length(), 1400u);
  EXPECT_EQ(std::string(text.data(), 2), "\xC3\xA9");
  RWCString empty;
  EXPECT_EQ(ConvertStringToUTF8(0, empty, kLatin1), 0);
  EXPECT_EQ(empty.length(), 0u);
  RWCString invalid("\xC3");
  EXPECT_NE(ConvertStringToUTF8(1, invalid, kLatin1), 0);
  EXPECT_EQ(std::string(invalid.data()), "\xC3");
}

// Key 7 is inserted first, yet key 6 is found, so the order of the description keys decides and
// not that of insertion.
TEST(DescriptionAttribute, FirstKeyOfTheTableWins) {
  CMAttributeSet set;
  auto* seven = new CMAttribute(CMAttributeKey(7L));
  seven->setValue("seven");
  auto* six = new CMAttribute(CMAttributeKey(6L));
  six->setValue("six");
  set.insert(seven);
  set.insert(six);
  EXPECT_EQ(findDescAttr(&set, 0), six);
  EXPECT_EQ(set.entries(), 2u);
  // Taking removes the attribute from the set and hands over ownership, which is why the test
  // deletes it and key 7 is found next.
  CMAttribute* taken = findDescAttr(&set, 1);
  EXPECT_EQ(taken, six);
  EXPECT_EQ(set.entries(), 1u);
  delete taken;
  EXPECT_EQ(findDescAttr(&set, 0), seven);
  EXPECT_EQ(findDescAttr(nullptr, 0), nullptr);
}

// A successful translation also discards "second", leaving one value. The flag here is 1 for
// towards UTF-8, the reverse of the direction argument of ConvertStringToUTF8.
TEST(TranslateAttrValue, ConvertsTheFirstValueOnly) {
  CMAttribute attribute(2013, 1);
  attribute.setValue("caf\xE9");
  attribute.setValue("second");
  ASSERT_EQ(translateAttrValue(&attribute, 1, kLatin1, 0), 1);
  EXPECT_EQ(attribute.getCount(), 1);
  EXPECT_EQ(value(attribute), "caf\xC3\xA9");
  EXPECT_EQ(translateAttrValue(nullptr, 1, kLatin1, 0), 0);
  CMAttribute broken(2013, 1);
  // C3 must be followed by a continuation byte and "(" is none, so reading this as UTF-8 fails.
  broken.setValue("\xC3(");
  EXPECT_EQ(translateAttrValue(&broken, 0, kLatin1, 1), 0);
  EXPECT_EQ(value(broken), "\xC3(");  // unchanged
}

TEST(EbcdicCheck, OnlyImagesOfAsciiCharacters) {
  char ascii[] = "Hello";
  char image[8] = {};
  ASSERT_EQ(ConvertStringFromUTF8(image, 7, ascii, 5, 1047), 1);
  EXPECT_EQ(isValidEBCDICEnglishString(image), 1);
  EXPECT_EQ(isValidEBCDICEnglishString(""), 1);
  // A byte that no ASCII character becomes.
  std::vector<char> all(128);
  // Includes the zero character, so the explicit length of 128 is needed in the conversion; a
  // length taken from the text would be 0.
  for (int i = 0; i < 128; ++i) all[i] = static_cast<char>(i);
  unsigned char table[129] = {};
  ASSERT_EQ(ConvertStringFromUTF8(reinterpret_cast<char*>(table), 128, all.data(), 128, 1047), 1);
  // Starts at 1 because a zero byte would make an empty text, which is valid. 128 images cannot
  // cover the 255 other bytes, so the loop finds a byte to test, and one is enough.
  for (int byte = 1; byte < 256; ++byte) {
    if (std::memchr(table, byte, 128) != nullptr) continue;
    const char text[2] = {static_cast<char>(byte), '\0'};
    EXPECT_EQ(isValidEBCDICEnglishString(text), 0) << byte;
    break;
  }
}

TEST(CopyRoutines, PadCopyAndSpecialStrings) {
  char padded[6];
  UTF8StrNCopy(padded, "abcdefgh", 6);
  EXPECT_EQ(std::string(padded, 6), "abcdef");
  UTF8StrNCopy(padded, "ab", 6);
  EXPECT_EQ(std::string(padded, 6), "ab    ");

  // The bytes after the zero are stale text that must be blanked too, not only the terminator.
  char tail[6] = {'a', 'b', '\0', 'x', 'y', 'z'};
  UTF8FillTail(tail, 6);
  EXPECT_EQ(std::string(tail, 6), "ab    ");

  // In "}}x" the second brace is the dropped character and does not act as a marker itself, so x
  // stays. A length of 4 leaves room for three bytes and the terminator.
  const struct {
    const char* source;
    int length;
    const char* expected;
  } cases[] = {
      {"a}bc", 16, "a}c"}, {"a}", 16, "a}"}, {"}}x", 16, "}x"}, {"abcdef", 4, "abc"}, {"", 4, ""},
  };
  for (const auto& c : cases) {
    char target[16];
    // A non-zero fill makes a missing terminator show up in the comparison.
    std::memset(target, 'z', sizeof target);
    StrCopySpecString(target, c.source, c.length, 0);
    EXPECT_STREQ(target, c.expected) << c.source;
  }
}

}  // namespace
}  // namespace zgt
