/*
 * Checks hex dumps, list packing, number reading, in-place text edits and the tokenizer. Dumps go
 * to the trace, so a helper captures the records of one call and returns their texts for
 * comparison. The packing tests use two callbacks that treat the context as a vector of strings,
 * one to supply items and one to collect them. Number cases run from tables that sit on the edges
 * of the 32-bit range.
 */
#include "zgt/framework/utilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "zgt/framework/snap_hex.h"
#include "zgt/framework/tokenizer.h"

namespace zgt {
namespace {

// The capture must exist before the dump is made, and it lives only for this call, so records of
// separate dumps do not mix.
std::vector<std::string> snap(const void* data, int length, const char* title, const char* file = nullptr,
                              const char* function = nullptr, int line = 0) {
  agf::TraceCapture trace;
  EXPECT_EQ(SnapHex(data, length, title, file, function, line), 0);
  std::vector<std::string> lines;
  for (const auto& record : trace.records()) lines.push_back(record.text);
  return lines;
}

// Formats the address with the same %p as the platform's library, since its look differs between
// systems and the buffer's address changes from run to run.
std::string header(const char* title, const void* data, int length) {
  char text[128];
  std::snprintf(text, sizeof text, "%s   @%p(%d)", title, data, length);
  return text;
}

// 17 bytes make one full line of 16 and a line with 'A' + 16 = 'Q', after the header. The short
// line is padded to the full width: 5 for the offset, 35 for the hex digits, 1 blank and 18 for
// the framed text, 59 in all.
TEST(SnapHex, SeventeenBytesGiveTwoLines) {
  unsigned char bytes[17];
  for (int i = 0; i < 17; ++i) bytes[i] = static_cast<unsigned char>('A' + i);
  auto lines = snap(bytes, 17, "Row");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], header("Row", bytes, 17));
  EXPECT_EQ(lines[1], "0000-41424344 45464748 494A4B4C 4D4E4F50 *ABCDEFGHIJKLMNOP*");
  EXPECT_EQ(lines[2], "0010-51                                  *Q               *");
  EXPECT_EQ(lines[2].size(), 59u);
}

// An empty title gives no header, so the sizes count dump lines only. 48 equal bytes leave a
// single line between first and last and nothing to gain from folding; 64 leave two, which become
// one message. The last line is still written, so the end offset can be seen.
TEST(SnapHex, EqualLinesFoldFromTwoOn) {
  std::vector<unsigned char> bytes(64, 0x20);
  auto forty8 = snap(bytes.data(), 48, "");
  ASSERT_EQ(forty8.size(), 3u);
  EXPECT_EQ(forty8[2].substr(0, 5), "0020-");
  auto sixty4 = snap(bytes.data(), 64, "");
  ASSERT_EQ(sixty4.size(), 3u);
  EXPECT_EQ(sixty4[0], "0000-20202020 20202020 20202020 20202020 *                *");
  EXPECT_EQ(sixty4[1], "    *** 2 lines same as above ***");
  EXPECT_EQ(sixty4[2].substr(0, 5), "0030-");
}

TEST(SnapHex, PrintableRangeAndHeaders) {
  // 1F and 7F lie just outside the printable range and show as dots, 20 and 7E just inside. The
  // percent sign must come out unchanged, which would fail if the dumped text were used as a
  // format.
  unsigned char bytes[] = {0x1F, 0x20, 0x7E, 0x7F, '%'};
  auto lines = snap(bytes, 5, "T", "C:\\src\\unit.cpp", "fn", 42);
  ASSERT_EQ(lines.size(), 2u);
  char expected[160];
  std::snprintf(expected, sizeof expected, "T   @%p(5) unit.cpp:fn(42)", static_cast<void*>(bytes));
  EXPECT_EQ(lines[0], expected);
  EXPECT_EQ(lines[1], "0000-1F207E7F 25                         *. ~.%           *");
  // With no bytes a titled dump is the header alone, and an untitled one writes nothing.
  EXPECT_EQ(snap(bytes, 0, "Empty"), std::vector<std::string>{header("Empty", bytes, 0)});
  EXPECT_TRUE(snap(bytes, 0, "").empty());
  std::snprintf(expected, sizeof expected, "T   @%p(5) unit.cpp:fn(1)", static_cast<void*>(bytes));
  EXPECT_EQ(snap(bytes, 5, "T", "dir/unit.cpp", "fn", 1)[0], expected);
}

// Returning 0 past the last item is what ends the packing loop, and the items asked for before
// that give the count.
int32_t fromList(void* context, int32_t index, RWCString& item) {
  auto* items = static_cast<std::vector<std::string>*>(context);
  if (index >= static_cast<int32_t>(items->size())) return 0;
  item = (*items)[index].c_str();
  return 1;
}

// The index must equal the number of items received so far, which proves that they arrive in order
// without gaps or repeats.
void intoList(void* context, int32_t index, const char* item) {
  auto* items = static_cast<std::vector<std::string>*>(context);
  EXPECT_EQ(index, static_cast<int32_t>(items->size()));
  items->push_back(item);
}

TEST(PackWithDelimeters, PacksAndUnpacksTheExample) {
  std::vector<std::string> items = {"a", "", "b,c", "!x"};
  RWCString packed("prefix:");
  PackWithDelimeters(fromList, &items, packed, ',', '!');
  EXPECT_EQ(packed, "prefix:4,a,!,b,,c,!!x,");
  std::vector<std::string> back;
  // Skips the 7 characters of "prefix:", because the unpacking expects the count first.
  const char* text = packed.data() + 7;
  const char* end = UnpackWithDelimeters(intoList, &back, text, ',', '!');
  EXPECT_EQ(back, items);
  // The returned pointer is at the last delimiter, not behind it: offset 14 of the 15 characters
  // "4,a,!,b,,c,!!x,".
  EXPECT_EQ(end, text + std::strlen(text) - 1);
}

TEST(PackWithDelimeters, EdgeCases) {
  std::vector<std::string> none;
  RWCString packed;
  PackWithDelimeters(fromList, &none, packed, ',', '!');
  EXPECT_EQ(packed, "0,");
  std::vector<std::string> back;
  // With a count of 0 the pointer stays at the delimiter that ended the count.
  EXPECT_EQ(UnpackWithDelimeters(intoList, &back, packed.data(), ',', '!'), packed.data() + 1);
  EXPECT_TRUE(back.empty());
  EXPECT_EQ(UnpackWithDelimeters(intoList, &back, "no delimiter", ',', '!'), nullptr);

  // The last field is the offset of the returned pointer. In " 2,x,y,z," the delimiters that end
  // the count, x and y are at 2, 4 and 6, so reading stops at 6 and z is left for the caller.
  struct Case { const char* packed; std::vector<std::string> items; size_t end; } cases[] = {
      {"3,a,", {"a", ""}, 4},          // ends with its delimiter, fewer items than counted
      {"3,a,b", {"a", "b"}, 5},        // no final delimiter: stops after the last item
      {" 2,x,y,z,", {"x", "y"}, 6},    // leading blank in the count; the rest is left
      {"-1,a,", {}, 2},
      {"2x,a,b,", {"a", "b"}, 6},      // the count's leading digits
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    const char* end = UnpackWithDelimeters(intoList, &got, c.packed, ',', '!');
    EXPECT_EQ(got, c.items) << c.packed;
    EXPECT_EQ(end, c.packed + c.end) << c.packed;
  }
  // An item ending in the delimiter before one starting with it: pairs are
  // read left to right across the two.
  std::vector<std::string> tricky = {"a,", ",b"};
  RWCString trickyPacked;
  PackWithDelimeters(fromList, &tricky, trickyPacked, ',', '!');
  std::vector<std::string> trickyBack;
  // The packed text is "2,a,,,,,b,". The five delimiters after a are read as two pairs and an end,
  // which gives "a,," and "b".
  UnpackWithDelimeters(intoList, &trickyBack, trickyPacked.data(), ',', '!');
  EXPECT_NE(trickyBack, tricky);
}

// The strict reading of a number: the whole text, an optional '-', digits, 32 bits.
TEST(Utilities, ReadIntegerWhole) {
  // The value field matters only where read is true; the refused rows carry a 0 that is not
  // compared.
  struct Case { const char* text; bool read; int value; } cases[] = {
      {"0", true, 0}, {"12", true, 12}, {"-12", true, -12}, {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0}, {"-2147483649", false, 0},
      {"99999999999999999999", false, 0}, {"", false, 0}, {"-", false, 0}, {"12abc", false, 0},
      {" 12", false, 0}, {"12 ", false, 0}, {"+7", false, 0}, {"1 2", false, 0}, {"0x10", false, 0}};
  for (const Case& c : cases) {
    int value = 99;
    EXPECT_EQ(CMReadInteger(c.text, std::strlen(c.text), value), c.read) << "'" << c.text << "'";
    if (c.read) {
      EXPECT_EQ(value, c.value) << "'" << c.text << "'";
    }
  }
}

// Leading blanks, a sign and the digits up to the first other character, as
// atoi reads them; no digits give 0, and a number past 32 bits is held at the
// end of the range instead of wrapping.
TEST(Utilities, AtoiReading) {
  // The fits flag defaults to true, so only rows past the range spell it out. "- 5" has no digit
  // directly after its sign and gives 0, which still fits. Leading zeros do not count towards the
  // range, however many there are.
  struct Case {
    const char* text;
    int32_t value;
    bool fits = true;
  } cases[] = {{"", 0},
               {"abc", 0},
               {"12abc", 12},
               {"  -12", -12},
               {"\t7", 7},
               {"+7", 7},
               {"-", 0},
               {"- 5", 0},
               {"0x10", 0},
               {"2147483647", INT32_MAX},
               {"2147483648", INT32_MAX, false},
               {"99999999999999999999", INT32_MAX, false},
               {"-2147483648", INT32_MIN},
               {"-2147483649", INT32_MIN, false},
               {"-99999999999999999999", INT32_MIN, false},
               {"00000000000000000000000000007", 7},
               {"000000000000000000000002147483647x", INT32_MAX},
               {"12345678901234567890123456789", INT32_MAX, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(CMAtoi(c.text), c.value) << "'" << c.text << "'";
    // A start value that no row expects shows that the number is written even when the result is
    // false.
    int32_t value = -99;
    EXPECT_EQ(CMAtoiFits(c.text, std::strlen(c.text), value), c.fits) << "'" << c.text << "'";
    EXPECT_EQ(value, c.value) << "'" << c.text << "'";
  }
  EXPECT_EQ(CMAtoi(nullptr), 0);
  int32_t value = -99;
  EXPECT_TRUE(CMAtoiFits("123", 2, value)) << "only the length given is read";
  EXPECT_EQ(value, 12);
}

TEST(Utilities, HexTextToNumber) {
  // "ff g" ends at the blank and keeps 255; a text without any hexadecimal digit gives 0 and not
  // an error.
  struct Case { const char* text; int32_t value; } cases[] = {
      {"1F", 31}, {"0x1F", 31}, {"0X1F", 0}, {"", 0}, {"zz", 0}, {"ff g", 255}};
  for (const Case& c : cases) EXPECT_EQ(ConvertExternalHexToBin(c.text), c.value) << c.text;
}

TEST(Utilities, TextHelpers) {
  char blanks[] = "    ";
  char* text = blanks;
  RemoveTrailingBlanks(text);
  EXPECT_STREQ(text, "");
  char word[] = "ab c  ";
  text = word;
  RemoveTrailingBlanks(text);
  EXPECT_STREQ(text, "ab c");
  // The brace directly follows 'z' in ASCII, so it would change if the letter range were one too
  // long.
  char mixed[] = "abz-AZ{1";
  EXPECT_STREQ(TranslateToUpper(mixed), "ABZ-AZ{1");
  char path[] = "a.b.c";
  EXPECT_STREQ(strrep(path, '.', '/'), "a/b/c");
  char name[8] = "xyz";
  NT_GetName(name, sizeof name);
  EXPECT_STREQ(name, "");
}

// Before the first token there is no position, and blanks in front or between are skipped without
// giving empty tokens. A token knows its offset in the whole text, here 2 after two blanks.
TEST(ZDW_Tokenizer, TokensPositionsAndStretches) {
  ZDW_Tokenizer tokens(RWCString("  ab  c"));
  EXPECT_EQ(tokens.getPos(), nullptr);
  RWCSubString first = tokens();
  EXPECT_EQ(RWCString(first), "ab");
  EXPECT_EQ(first.start(), 2u);
  EXPECT_EQ(RWCString(tokens()), "c");
  EXPECT_TRUE(tokens().isNull());

  ZDW_Tokenizer stretch(RWCString("NAME(QM1) DESCR(x y)"));
  // Offsets count from here: "NAME(" takes 5, so QM1 starts at 5, and "x y)" starts at 16 of 20. A
  // stretch asked for past the end is cut there.
  const char* start = stretch.setPos(nullptr);  // before the first token: the text's start
  EXPECT_EQ(RWCString(stretch.getString(start + 5, 3)), "QM1");
  EXPECT_EQ(RWCString(stretch.getString(start + 16, 100)), "x y)");
  EXPECT_EQ(RWCString(stretch("(")), "NAME");
  const char* after = stretch.getPos();
  // The call returns the position that results, so an unchanged value means that the request was
  // ignored.
  EXPECT_EQ(stretch.setPos(start), after);  // never backwards
  EXPECT_EQ(stretch.setPos(after + 1000), after + 20);  // at most the length ahead
  EXPECT_TRUE(stretch("(").isNull());
}

TEST(ZDW_Tokenizer, ZeroBytesAreSteppedOver) {
  // The length of 3 is needed because the literal would otherwise end at its zero byte and lose b.
  ZDW_Tokenizer tokens(RWCString("a\0b", 3));
  EXPECT_EQ(RWCString(tokens()), "a");
  EXPECT_EQ(RWCString(tokens()), "b");
  EXPECT_TRUE(tokens().isNull());
}

}  // namespace
}  // namespace zgt
