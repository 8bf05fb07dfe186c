// The parameter rows of QMEV_DET: every parameter type, the UTF-8 tail of a long
// string, the header's count and data that end inside a parameter, and a
// bounded fuzz loop over arbitrary event messages, whole and cut at 2048 bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "accounting_test_support.h"
#include "zvx/collectors/testing/collector_requests.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx_qmev_det_agent.h"

namespace zvx {
namespace {

using testing::PCFWriter;
using testing::Text;

// Holds copies, so the rows can be compared after the frame and request they came from are gone.
struct DetailRow {
  int32_t name;
  std::string value;  // without trailing blanks and NULs
};

// The rows ParseEventDetails adds for the message bytes.
std::vector<DetailRow> parse(const std::vector<uint8_t>& bytes) {
  testing::RegisterTables();
  testing::SampledRequest request("QMEV_DET", 0);
  auto* agent = static_cast<zvx_qmev_det_agent*>(request.request());
  // The frame has to exist before ParseEventDetails runs, because the added rows are read back
  // from its storage below.
  agf::UseFrame use(agent->State());
  // The buffer is never smaller than a header, even for the 20-byte case; SetDataLength then gives
  // the true length, so the parser has to notice the shortage itself.
  PCFMessage message(std::max<long>(static_cast<long>(bytes.size()), kPCFHeaderLength), kPCFSizeLimit);
  std::memcpy(message.Address(), bytes.data(), bytes.size());
  message.SetDataLength(static_cast<long>(bytes.size()));
  zvx_qmev_det_data_t row;
  std::memset(&row, ' ', sizeof row);
  agent->ParseEventDetails(row, message);
  std::vector<DetailRow> rows;
  for (size_t i = 0; i < use.rows.count; ++i) {
    zvx_qmev_det_data_t added;
    // Rows lie in the storage one after another as plain bytes; copying each into a local object
    // avoids any demand on their alignment.
    std::memcpy(&added, use.rows.storage.data() + i * sizeof added, sizeof added);
    rows.push_back({added.parm_name, Text(added.parm_value)});
  }
  return rows;
}

std::vector<uint8_t> event(const PCFWriter& parameters) { return testing::MessageBytes(44, parameters); }

TEST(EventDetails, OneRowPerValueOfEveryParameterType) {
  PCFWriter p;
  p.string(2016, "APP.IN")
      .integer(1013, 0x1A2B)
      .integer(1016, 3)
      .integers(1020, {1, -1, 255})
      .integer64(1021, 7)
      .bytes(3026, {0x01, 0xAB, 0xFF})
      .string(2015, "QM1");
  const std::vector<DetailRow> rows = parse(event(p));
  // Seven parameters give eight rows: the list 1020 gives three and the 64-bit integer 1021 none.
  // 1013 and 1020 show eight hexadecimal digits, so -1 is FFFFFFFF, while 1016 is decimal. The
  // three bytes of 3026 become six digits, and 258 zeros fill the value to 264 characters.
  const std::vector<DetailRow> expected = {
      {2016, "APP.IN"},   {1013, "00001A2B"}, {1016, "3"},      {1020, "00000001"},
      {1020, "FFFFFFFF"}, {1020, "000000FF"}, {3026, "01ABFF" + std::string(258, '0')}, {2015, "QM1"},
  };
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].name, expected[i].name) << "row " << i;
    EXPECT_EQ(rows[i].value, expected[i].value) << "row " << i;
  }
}

TEST(EventDetails, AUtf8StringKeepsItsLastBytesFromACharacterBoundary) {
  // 300 bytes: the cut at byte 36 falls inside a two-byte character.
  std::string text(35, 'a');
  // 35 + 132 * 2 + 1 makes 300 bytes. The last 264 start at byte 36, the second half of the
  // character at 35 and 36, so the value starts at 37 and has 263 bytes.
  for (int i = 0; i < 132; ++i) text += "\xC3\xA9";
  text += "b";
  ASSERT_EQ(text.size(), 300u);
  PCFWriter p;
  p.string(2094, text, true);
  std::vector<uint8_t> bytes = event(p);
  // The parameter's CCSID (offset 12 of the structure) is UTF-8: the text stays as it is.
  const int32_t utf8 = 1208;
  // Written over the finished message, at the first parameter right after the header. The copy
  // needs no alignment within the byte vector.
  std::memcpy(bytes.data() + kPCFHeaderLength + 12, &utf8, sizeof utf8);
  const std::vector<DetailRow> rows = parse(bytes);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].value, text.substr(37)) << "the last 264 bytes from the next character";

  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  };
  // The edge of the column: 264 bytes stay whole, while at 265 the first byte is dropped and the
  // end is kept.
  const Case cases[] = {
      {"fits whole", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"264 bytes exactly", std::string(264, 'x'), std::string(264, 'x')},
      {"265 bytes", "y" + std::string(264, 'x'), std::string(264, 'x')},
  };
  for (const Case& c : cases) {
    PCFWriter q;
    q.string(3152, c.text, true);
    std::vector<uint8_t> b = event(q);
    std::memcpy(b.data() + kPCFHeaderLength + 12, &utf8, sizeof utf8);
    const std::vector<DetailRow> r = parse(b);
    ASSERT_EQ(r.size(), 1u) << c.name;
    EXPECT_EQ(r[0].value, c.shown) << c.name;
  }
}

TEST(EventDetails, AStringListGivesOneRowPerElement) {
  PCFWriter p;
  p.integer(1016, 1);
  std::vector<uint8_t> bytes = event(p);
  // A string list (type 6) of three 8-byte names, written by hand.
  const int32_t list[] = {6, 24 + 24, 2019, 0, 3, 8};
  bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(list), reinterpret_cast<const uint8_t*>(list + 6));
  const std::string names = "NAME.ONENAME.TWONAME.SIX";
  bytes.insert(bytes.end(), names.begin(), names.end());
  // event counted only the integer written through the writer. The header's count at offset 32 has
  // to be raised to 2, or the walk would end before the list appended by hand.
  int32_t count = 2;
  std::memcpy(bytes.data() + 32, &count, sizeof count);
  const std::vector<DetailRow> rows = parse(bytes);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].value, "NAME.ONE");
  EXPECT_EQ(rows[2].value, "NAME.TWO");
  EXPECT_EQ(rows[3].value, "NAME.SIX");
  for (int i = 1; i < 4; ++i) EXPECT_EQ(rows[i].name, 2019);
}

TEST(EventDetails, TheWalkEndsAtTheCountOrAtTheFirstParameterThatDoesNotFit) {
  PCFWriter p;
  p.string(2016, "Q1").integer(1016, 2).string(2015, "QUEUE.MANAGER.NAME");
  const std::vector<uint8_t> whole = event(p);
  struct Case {
    const char* name;
    int32_t count;
    size_t cut;  // bytes kept
    size_t rows;
  };
  // The walk stops at whichever comes first, the header's count or the end of the data. A count of
  // 50 still gives 3 rows, and losing the last 4 bytes costs the whole third parameter rather than
  // giving a shortened value.
  const Case cases[] = {
      {"whole", 3, whole.size(), 3},
      {"count below the parameters", 2, whole.size(), 2},
      {"count above the parameters", 50, whole.size(), 3},
      {"cut inside the last", 3, whole.size() - 4, 2},
      {"cut inside the first", 3, kPCFHeaderLength + 10, 0},
      {"header only", 3, kPCFHeaderLength, 0},
      {"shorter than a header", 3, 20, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(c.cut));
    // The count occupies bytes 32 to 35, so it can be written only when at least 36 bytes are
    // left; the 20-byte case skips it.
    if (bytes.size() >= 36) std::memcpy(bytes.data() + 32, &c.count, sizeof c.count);
    EXPECT_EQ(parse(bytes).size(), c.rows) << c.name;
  }
}

// Arbitrary event messages: a valid event with random edits, whole and cut at
// 2048 bytes as the event log keeps it. No row may come from outside the data.
TEST(EventDetails, ArbitraryMessagesStayInsideTheirBytes) {
  // The fixed seed repeats the same messages from run to run, so a reported round can be
  // reproduced. Adding or moving a call to random changes the messages that follow it.
  std::mt19937 random(20261214);
  constexpr int kRounds = 1500;
  for (int round = 0; round < kRounds; ++round) {
    PCFWriter p;
    p.string(2016, "FUZZ.Q").integer(1016, round).integers(1020, {1, 2, 3}).bytes(3026, {1, 2, 3, 4});
    // Up to 599 copies of a lead byte without its continuation byte: text that is not valid UTF-8,
    // and often long enough to be cut.
    p.string(2094, std::string(static_cast<size_t>(random() % 600), '\xC3'), true);
    std::vector<uint8_t> bytes = event(p);
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      // The position is drawn anew for each edit because the size changes. Cutting keeps at least
      // one byte, so the modulus is never 0.
      const size_t at = random() % bytes.size();
      switch (random() % 4) {
        case 0:
          bytes[at] = static_cast<uint8_t>(random());
          break;
        case 1:
          if (at + 4 <= bytes.size()) {
            // Values at the limits of a 32-bit number and small lengths, meant to land on counts
            // and structure lengths as well as on text; the check above keeps all four bytes
            // inside the message.
            const int32_t edge[] = {0, -1, 0x7FFFFFFF, static_cast<int32_t>(0x80000000), 4, 20};
            std::memcpy(bytes.data() + at, &edge[random() % 6], 4);
          }
          break;
        case 2:
          bytes.resize(std::max<size_t>(at, 1));
          break;
        default:
          bytes.insert(bytes.end(), random() % 64, static_cast<uint8_t>(random()));
          break;
      }
    }
    const size_t data = bytes.size();
    const std::vector<DetailRow> rows = parse(bytes);
    // A row needs data of its own, so more rows than bytes would show a walk that ran past the end
    // or stood still.
    ASSERT_LE(rows.size(), data) << "round " << round;
    if (data > 2048) {
      bytes.resize(2048);
      ASSERT_LE(parse(bytes).size(), 2048u) << "round " << round << " cut";
    }
  }
}

TEST(EventDetails, Utf8Parameters) {
  for (int id : {2094, 3056, 3152, 3160}) EXPECT_EQ(isUTF8Parm(id), 1) << id;
  // Includes the neighbours 3151 and 3161 of accepted numbers, and -2094, which must not be taken
  // for 2094.
  for (int id : {0, 2015, 2016, 3151, 3161, -2094}) EXPECT_EQ(isUTF8Parm(id), 0) << id;
}

}  // namespace
}  // namespace zvx
