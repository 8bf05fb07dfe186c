// QMMSG_DATA chunk rows: 16-byte chunks of whole characters, the UTF-8 text
// of both copies, 4-byte chunks without a converter, and arbitrary bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zvx_qmmsg_data_agent.h"

namespace zvx {
namespace {

// One row as the checks need it: `bytes` is worked out from the hexadecimal digits, so it tells
// how much of the message the row covers.
struct DataRow {
  std::string disp;
  std::string hex;
  size_t bytes;
  std::string text;       // between the asterisks of uchar_data, trailing blanks dropped
  std::string converted;  // the same of ucnvr_data
  std::string charData;
};

// A framed column is an asterisk, 62 characters and an asterisk. One without the leading asterisk
// comes back whole in angle brackets, so a blank column differs from a frame with nothing in it.
// For a frame of blanks find_last_not_of gives npos, npos + 1 wraps to 0, and the result is empty.
std::string framed(const char* column) {
  if (column[0] != '*') return "<" + std::string(column, 64) + ">";
  std::string s(column + 1, 62);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Runs MessageDataRows on one stored copy and, if `converted` is given, a second one, and copies
// each row out inside the callback. The strings must outlive the call, as DumpedData only points
// at their bytes. `cut` receives the return value, which tells whether the dump stopped early.
std::vector<DataRow> rowsOf(const std::string& stored, int32_t storedCcsid, const std::string* converted = nullptr,
                            int32_t convertedCcsid = 0, bool* cut = nullptr) {
  zvx_qmmsg_data_data_t row;
  // Blanks beforehand make a column that is left alone recognisable as blank in the checks.
  std::memset(&row, ' ', sizeof row);
  DumpedData s{reinterpret_cast<const unsigned char*>(stored.data()), static_cast<long>(stored.size()), storedCcsid};
  DumpedData c;
  if (converted != nullptr)
    c = {reinterpret_cast<const unsigned char*>(converted->data()), static_cast<long>(converted->size()),
         convertedCcsid};
  std::vector<DataRow> rows;
  const bool dumpCut = MessageDataRows(row, s, c, [&](zvx_qmmsg_data_data_t& r) {
    std::string hex(r.hex_data, sizeof r.hex_data);
    size_t digits = 0;
    // Only non-blank characters are digits, since blanks separate the groups: "6768696A 6B6C6D6E"
    // has 16 digits and so stands for 8 bytes.
    for (char ch : hex) digits += ch != ' ' ? 1 : 0;
    hex.erase(hex.find_last_not_of(' ') + 1);
    rows.push_back({std::string(r.disp, 4), hex, digits / 2, framed(r.uchar_data),
                    r.ucnvr_data[0] == '*' ? framed(r.ucnvr_data) : std::string("<blank>"),
                    std::string(r.char_data, sizeof r.char_data)});
  });
  if (cut != nullptr) *cut = dumpCut;
  return rows;
}

TEST(MessageDataRows, FortySingleByteCharactersGiveThreeRows) {
  const std::string data = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
  ASSERT_EQ(data.size(), 40u);
  const std::vector<DataRow> rows = rowsOf(data, 819);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].disp, "0000");
  EXPECT_EQ(rows[1].disp, "0010");
  EXPECT_EQ(rows[2].disp, "0020");
  EXPECT_EQ(rows[0].bytes, 16u);
  EXPECT_EQ(rows[1].bytes, 16u);
  EXPECT_EQ(rows[2].bytes, 8u);
  EXPECT_EQ(rows[2].hex, "6768696A 6B6C6D6E") << "8 bytes in two groups";
  EXPECT_EQ(rows[0].text, "ABCDEFGHIJKLMNOP");
  // char_data gets its asterisks but no text; the characters themselves are in uchar_data.
  EXPECT_EQ(rows[0].charData, "*                *  ");
  EXPECT_EQ(rows[0].converted, "<blank>") << "no converted copy";
}

TEST(MessageDataRows, AUtf8CharacterThatWouldCrossSixteenBytesStartsTheNextChunk) {
  // The three-byte character would take bytes 15 to 17, past the 16 of a chunk. The first row
  // therefore ends after 15 bytes, the second starts at 000F and holds 3 + 3 = 6 bytes.
  const std::string data = std::string(15, 'a') + "\xE2\x82\xAC" + "bcd";
  const std::vector<DataRow> rows = rowsOf(data, 1208);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].bytes, 15u);
  EXPECT_EQ(rows[1].disp, "000F");
  EXPECT_EQ(rows[1].bytes, 6u);
  // The literal is split because "b", "c" and "d" would otherwise be read as further hexadecimal
  // digits of the last escape.
  EXPECT_EQ(rows[1].text, "\xE2\x82\xAC" "bcd");
}

TEST(MessageDataRows, WithoutAConverterTheChunksAreFourBytes) {
  const std::string data = "0123456789";
  const std::string converted = "0123456789";
  // Ten bytes make chunks of 4, 4 and 2. The converted copy has a usable code page, yet its text
  // stays out too, because without a converter for the stored copy there are no characters to
  // count along.
  const std::vector<DataRow> rows = rowsOf(data, 4711, &converted, 819);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].bytes, 4u);
  EXPECT_EQ(rows[1].disp, "0004");
  EXPECT_EQ(rows[2].bytes, 2u);
  EXPECT_EQ(rows[0].text, "<" + std::string(64, ' ') + ">") << "uchar_data stays blank";
  EXPECT_EQ(rows[0].converted, "") << "ucnvr_data holds the asterisks and blanks only";
}

TEST(MessageDataRows, TheConvertedCopyFollowsCharacterByCharacter) {
  // "HELLO WORLD" in an EBCDIC code page, and as converted to a single-byte ASCII page.
  const std::string ebcdic = "\xC8\xC5\xD3\xD3\xD6\x40\xE6\xD6\xD9\xD3\xC4";
  const std::string ascii = "HELLO WORLD";
  std::vector<DataRow> rows = rowsOf(ebcdic, 500, &ascii, 819);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, "HELLO WORLD");
  EXPECT_EQ(rows[0].converted, "HELLO WORLD");
  // The converted copy moves by the characters counted, even where its bytes differ.
  const std::string stored = std::string(16, 'x') + "yy";
  // Two two-byte characters and 14 letters are 16 characters in 18 bytes. Moving by bytes would
  // end the first row four bytes into its letters' tail and push "zz" into the second row; moving
  // by characters leaves exactly "qq" there.
  const std::string wide = "\xC3\xA9\xC3\xA9" + std::string(14, 'z') + "qq";
  rows = rowsOf(stored, 819, &wide, 1208);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].converted, "\xC3\xA9\xC3\xA9" + std::string(14, 'z'));
  EXPECT_EQ(rows[1].converted, "qq");
}

TEST(MessageDataRows, DoubleByteCharactersStayWholeInTheirChunk) {
  // Both bytes of a character are equal, so the result does not depend on the byte order.
  const std::string data(16, '\x9F');  // in 1200 eight characters U+9F9F, three bytes each in UTF-8
  const std::vector<DataRow> rows = rowsOf(data, 1200);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].bytes, 16u);
  EXPECT_EQ(rows[0].text.size(), 24u);
}

TEST(MessageDataRows, ArbitraryBytesAreCoveredRowByRow) {
  // The fixed seed repeats the same data on each run, so the round named in a failure can be found
  // again.
  std::mt19937 random(2323);
  for (const int32_t ccsid : {819, 1200, 1208, 1386, 500}) {
    for (int round = 0; round < 400; ++round) {
      // Lengths run from 0 to 199. An empty message must give no row at all, since each row has to
      // cover at least one byte.
      std::string data(random() % 200, '\0');
      // About a quarter of the bytes fall in 0xE0 to 0xFF, which in UTF-8 includes the lead bytes
      // of longer characters, so many sequences are broken or cut off at the end.
      for (char& b : data) b = static_cast<char>(random() % 4 == 0 ? 0xE0 + random() % 32 : random());
      // The converted copy is a prefix of random length, from nothing to the whole, so it often
      // runs out before the stored copy does.
      const std::string converted = data.substr(0, random() % (data.size() + 1));
      const std::vector<DataRow> rows = rowsOf(data, ccsid, &converted, 1208);
      size_t offset = 0;
      for (const DataRow& r : rows) {
        char disp[8];
        std::snprintf(disp, sizeof disp, "%04zX", offset);
        ASSERT_EQ(r.disp, disp) << "ccsid " << ccsid << " round " << round;
        ASSERT_GE(r.bytes, 1u) << "ccsid " << ccsid << " round " << round;
        ASSERT_LE(r.bytes, 16u);
        offset += r.bytes;
      }
      // With each row starting where the one before ended, this equality proves that no byte is
      // skipped, repeated or left over.
      EXPECT_EQ(offset, data.size()) << "ccsid " << ccsid << " round " << round;
    }
  }
}

// Four hexadecimal digits show offsets below 64 KiB: a longer message is
// dumped up to there, every row's offset right, and the dump says it was cut.
TEST(MessageDataRows, ALongMessageIsDumpedAsFarAsItsOffsetsCanBeShown) {
  struct Case {
    const char* name;
    std::string data;
    int32_t ccsid;
    bool cut;
  };
  std::string utf8;
  while (utf8.size() < 70000) utf8 += "ab\xE2\x82\xAC";
  // The limit concerns where a row begins. With exactly 64 KiB the last row begins at FFF0, or at
  // FFFC in four-byte chunks, so it can still be shown and nothing is cut.
  const Case cases[] = {
      {"single-byte, 70,000 bytes", std::string(70000, 'x'), 819, true},
      {"UTF-8 with three-byte characters", utf8, 1208, true},
      {"without a converter", std::string(70000, 'x'), 4711, true},
      {"exactly 64 KiB", std::string(0x10000, 'x'), 819, false},
      {"64 KiB without a converter", std::string(0x10000, 'x'), 4711, false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of what is expected, so a result that is not stored fails the check.
    bool cut = !c.cut;
    const std::vector<DataRow> rows = rowsOf(c.data, c.ccsid, nullptr, 0, &cut);
    EXPECT_EQ(cut, c.cut) << c.name;
    size_t offset = 0;
    for (const DataRow& r : rows) {
      char disp[8];
      // From 0x10000 on this prints five digits, which cannot equal the four of a row, so an
      // offset that wrapped to 0000 would fail here.
      std::snprintf(disp, sizeof disp, "%04zX", offset);
      ASSERT_EQ(r.disp, disp) << c.name << ": no offset shown wrapped";
      offset += r.bytes;
    }
    ASSERT_FALSE(rows.empty()) << c.name;
    EXPECT_LT(offset - rows.back().bytes, 0x10000u) << c.name << ": the last row begins below 64 KiB";
    EXPECT_GE(offset, 0x10000u) << c.name << ": the first 64 KiB are all shown";
    // The flag must agree with the bytes: it is set exactly when some of the message lies beyond
    // the last row.
    EXPECT_EQ(offset < c.data.size(), c.cut) << c.name;
  }
}

}  // namespace
}  // namespace zvx
