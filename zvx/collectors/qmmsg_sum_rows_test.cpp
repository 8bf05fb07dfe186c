// QMMSG_SUM rows filled from browsed messages: the dead-letter and extension
// headers are read only where the data holds them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vx/vxc.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/runtime/vx_open_queue.h"
#include "zvx_qmmsg_sum_agent.h"

namespace zvx {
namespace {

// Cuts the trailing blanks off a fixed-width column. In an all-blank column find_last_not_of gives
// npos, npos + 1 wraps to 0 and erase(0) leaves an empty string, which the comparisons with ""
// rely on.
std::string text(const char* column, size_t width) {
  std::string s(column, width);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The caller owns the returned message and deletes it. The format is set before LocateHeaders
// runs, so the headers are looked for with that format already in the message.
VXMessage* messageOf(const std::vector<unsigned char>& data, const char* format) {
  auto* message = new VXMessage(data.data(), static_cast<long>(data.size()));
  message->SetFormat(format);
  VXOpenQueue::LocateHeaders(*message);
  return message;
}

// Builds a dead-letter header with the payload directly behind it. dest may be at most 48
// characters, since it is copied by its own length into the 48-byte name.
std::vector<unsigned char> deadLetter(const char* dest, int32_t reason, const std::string& payload) {
  VXDLH dlh{};
  std::memcpy(dlh.StrucId, "DLH ", 4);
  dlh.Version = 1;
  dlh.Reason = reason;
  // The blanks go in before the name; the other order would wipe the name out.
  std::memset(dlh.DestQName, ' ', 48);
  std::memcpy(dlh.DestQName, dest, std::strlen(dest));
  std::memset(dlh.DestQMgrName, ' ', 48);
  dlh.Encoding = 546;
  dlh.CodedCharSetId = 819;
  std::memcpy(dlh.Format, VXFMT_STRING, 8);
  std::memset(dlh.PutApplName, ' ', 28);
  std::memcpy(dlh.PutDate, "20261213", 8);
  std::memcpy(dlh.PutTime, "10203040", 8);
  std::vector<unsigned char> data(sizeof dlh + payload.size());
  std::memcpy(data.data(), &dlh, sizeof dlh);
  std::memcpy(data.data() + sizeof dlh, payload.data(), payload.size());
  return data;
}

TEST(MessageSummaryRow, DeadLetterColumnsComeAndGoWithTheHeader) {
  zvx_qmmsg_sum_data_t row;
  // Blanks rather than zeros, so that an integer column left unfilled cannot pass for a 0.
  std::memset(&row, ' ', sizeof row);
  VXMessage* dead = messageOf(deadLetter("APP.IN", 2053, "data"), VXFMT_DEAD_LETTER_HEADER);
  FillMessageSummaryRow(row, *dead);
  EXPECT_EQ(row.dlq_reason, 2053);
  EXPECT_EQ(text(row.dest_qname, 48), "APP.IN");
  EXPECT_EQ(row.dlq_chars, 819);
  EXPECT_EQ(text(row.dlq_format, 8), "VXSTR");
  // The length covers the header as well as the four bytes of "data".
  EXPECT_EQ(row.length, static_cast<int32_t>(sizeof(VXDLH) + 4));
  delete dead;

  // The row still holds the dead-letter values, so the 0 and the blanks expected here show that
  // they are overwritten: the reason goes from 2053 back to 0.
  VXMessage* plain = messageOf({'a', 'b'}, VXFMT_STRING);
  FillMessageSummaryRow(row, *plain);
  EXPECT_EQ(row.dlq_reason, 0);
  EXPECT_EQ(text(row.dest_qname, 48), "");
  EXPECT_EQ(std::string(row.dlq_dt_tim, 16), "0000000000000000");
  EXPECT_EQ(row.segment, 0);
  EXPECT_EQ(text(row.groupid, 48), "");
  delete plain;

  // A dead-letter format over data shorter than the header: no header read.
  std::vector<unsigned char> cut = deadLetter("APP.IN", 2053, "");
  // The 4-byte identifier and the two 48-byte names alone take 100 bytes, so the whole header
  // cannot fit.
  cut.resize(100);
  VXMessage* shortDead = messageOf(cut, VXFMT_DEAD_LETTER_HEADER);
  FillMessageSummaryRow(row, *shortDead);
  EXPECT_EQ(row.dlq_reason, 0);
  delete shortDead;
}

// Arbitrary descriptors and data, with dead-letter and extension headers of
// any length at the start: rows are filled without reading past anything.
TEST(MessageSummaryRow, FuzzArbitraryDescriptorsAndData) {
  // The fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
  std::mt19937 random(109);
  const char* formats[] = {VXFMT_DEAD_LETTER_HEADER, VXFMT_MD_EXTENSION, VXFMT_STRING, "        "};
  for (int round = 0; round < 20000; ++round) {
    // Sizes run from 0 to 399, which includes empty data and data too short for a header.
    std::vector<unsigned char> data(random() % 400);
    for (unsigned char& b : data) b = static_cast<unsigned char>(random());
    // Random bytes would hardly ever form an identifier, so about half of the non-empty blocks are
    // given one.
    if (!data.empty() && random() % 2 == 0) {
      const char* id = random() % 2 == 0 ? "DLH " : "MDE ";
      std::memcpy(data.data(), id, std::min<size_t>(4, data.size()));
      if (data.size() >= 12) {
        // Gives -20 to 279, so the value at offset 8 may be negative, zero or larger than the
        // data.
        const int32_t length = static_cast<int32_t>(random() % 300) - 20;
        std::memcpy(data.data() + 8, &length, 4);
      }
    }
    VXMessage* message = messageOf(data, formats[random() % 4]);
    VXMD& md = message->GetMessageDescriptor();
    auto* bytes = reinterpret_cast<unsigned char*>(&md);
    // The descriptor is disturbed after the headers were located, about one byte in eight, while
    // the identifier and version stay intact.
    for (size_t i = sizeof md.StrucId + sizeof md.Version; i < sizeof md; ++i)
      if (random() % 8 == 0) bytes[i] = static_cast<unsigned char>(random());
    // Drawn again, so the format may differ from the one the headers were located with.
    std::memcpy(md.Format, formats[random() % 4], 8);
    zvx_qmmsg_sum_data_t row;
    std::memset(&row, ' ', sizeof row);
    FillMessageSummaryRow(row, *message);
    EXPECT_GE(row.segment, 0);
    EXPECT_LE(row.segment, 3);
    delete message;
  }
}

}  // namespace
}  // namespace zvx
