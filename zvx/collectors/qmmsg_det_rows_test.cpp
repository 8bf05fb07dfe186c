// QMMSG_DET rows of messages with each kind of header: keys in group order,
// split fields, and headers whose records point outside the data.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vx/vxc.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/runtime/vx_open_queue.h"
#include "zvx_qmmsg_det_agent.h"

namespace zvx {
namespace {

// One key and value pair; `type` is empty where the row leaves parm_type blank, as it does for the
// format name.
struct DetailRow {
  int key;
  std::string value;
  std::string type;
};

// Removes the blank padding on the right. An all-blank column becomes empty, since npos + 1 wraps
// to 0 and everything is erased.
std::string trimmed(const char* column, size_t width) {
  std::string s(column, width);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Collects the rows in the order they are given, copied and trimmed inside the callback. The msgid
// is filled with a known letter because key 10 takes its value from the row passed in and not from
// the message.
std::vector<DetailRow> rowsOf(const VXMessage& message) {
  zvx_qmmsg_det_data_t row;
  std::memset(&row, ' ', sizeof row);
  std::memset(row.msgid, 'A', sizeof row.msgid);
  std::vector<DetailRow> rows;
  MessageDetailRows(row, message, [&](zvx_qmmsg_det_data_t& r) {
    rows.push_back({r.parm_name, trimmed(r.parm_value, sizeof r.parm_value), trimmed(r.parm_type, sizeof r.parm_type)});
  });
  return rows;
}

// Order and repeats are kept, as a split field gives several rows with the same key.
std::vector<int> keysOf(const std::vector<DetailRow>& rows) {
  std::vector<int> keys;
  for (const DetailRow& r : rows) keys.push_back(r.key);
  return keys;
}

// Both ends are included, so range(1, 22) is the 22 keys of a descriptor whose fields all give one
// row.
std::vector<int> range(int from, int to) {
  std::vector<int> keys;
  for (int k = from; k <= to; ++k) keys.push_back(k);
  return keys;
}

// Joins two key lists, so an expected order can be written header by header. The left operand is
// taken by value and the caller's list stays as it was.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

template <class T>
void appendRecord(std::vector<unsigned char>& data, const T& record, size_t length = sizeof(T)) {
  // The record is appended as raw bytes with nothing added between records, so T must be plain
  // data laid out as in a message.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  data.insert(data.end(), bytes, bytes + length);
}

// Builds a message whose headers are already located; format and Report are set first, so the
// descriptor is complete by then. The caller owns the result and deletes it.
VXMessage* messageOf(const std::vector<unsigned char>& data, const char* format, long report = 0) {
  auto* message = new VXMessage(data.data(), static_cast<long>(data.size()));
  message->SetFormat(format);
  message->GetMessageDescriptor().Report = static_cast<VXLONG>(report);
  VXOpenQueue::LocateHeaders(*message);
  return message;
}

// The field gets no terminating zero, and `text` must not be longer than `n`.
void blank(char* field, size_t n, const char* text = "") {
  std::memset(field, ' ', n);
  std::memcpy(field, text, std::strlen(text));
}

// A distribution header for two records with all five put-message fields.
std::vector<unsigned char> distribution(int32_t objectOffset, int32_t recordOffset, int32_t records = 2) {
  // The put-message record takes 108 bytes: three 24-byte fields, the feedback at offset 72 and 32
  // bytes at offset 76.
  constexpr int32_t kRecord = 24 + 24 + 24 + 4 + 32;
  VXDH dh{};
  std::memcpy(dh.StrucId, "DH  ", 4);
  dh.Version = 1;
  // The length always covers the two records really appended. The count and both offsets come from
  // the caller and may contradict it, which is how the tests build headers that point outside the
  // data.
  dh.StrucLength = static_cast<VXLONG>(sizeof dh + 2 * 96 + 2 * kRecord);
  dh.Encoding = 546;
  blank(dh.Format, 8, "VXSTR");
  // Five bits are set, one for each field of the put-message record; the header's rows show them
  // as five rows of key 59.
  dh.PutMsgRecFields = 0x1F;
  dh.RecsPresent = records;
  dh.ObjectRecOffset = objectOffset;
  dh.PutMsgRecOffset = recordOffset;
  std::vector<unsigned char> data;
  appendRecord(data, dh);
  for (const char* name : {"Q.ONE", "Q.TWO"}) {
    char object[96];
    blank(object, 48, name);
    blank(object + 48, 48, "QM.FAR");
    data.insert(data.end(), object, object + 96);
  }
  for (unsigned char r = 1; r <= 2; ++r) {
    std::vector<unsigned char> record(kRecord, r);
    // Each record gets its own feedback, 301 and 302, so a mix-up of the records would be seen.
    const int32_t feedback = 300 + r;
    std::memcpy(record.data() + 72, &feedback, 4);
    std::memset(record.data() + 76, 'T', 32);
    data.insert(data.end(), record.begin(), record.end());
  }
  data.push_back('x');
  return data;
}

TEST(MessageDetailRows, APlainMessageGivesTheDescriptorKeysInOrder) {
  VXMessage* message = messageOf({'h', 'i'}, VXFMT_STRING);
  const std::vector<DetailRow> rows = rowsOf(*message);
  EXPECT_EQ(keysOf(rows), range(1, 22));
  // With no bit set there is no option group to list, yet key 1 must not disappear.
  EXPECT_EQ(rows[0].value, "0") << "Report 0 gives one row with 0";
  EXPECT_EQ(rows[0].type, "QMMSG_DET.PARM_1");
  EXPECT_EQ(rows[6].value, "VXSTR");
  EXPECT_EQ(rows[6].type, "");
  EXPECT_EQ(rows[9].value, std::string(48, 'A')) << "key 10 is the row's msgid";
  delete message;
}

TEST(MessageDetailRows, ReportIsSplitIntoItsOptionGroups) {
  struct Case {
    long report;
    std::vector<std::string> values;
  };
  // The highest group comes first: 0x101 gives 256 and then 1. Bits of one group stay together, so
  // 0x700 is the single value 1792, and 0x07000042 gives 117440512, 64 and 2.
  const Case cases[] = {{0x101, {"256", "1"}}, {0x700, {"1792"}}, {0x07000000 | 0x40 | 0x2, {"117440512", "64", "2"}}};
  for (const Case& c : cases) {
    VXMessage* message = messageOf({'x'}, VXFMT_STRING, c.report);
    std::vector<std::string> values;
    for (const DetailRow& r : rowsOf(*message)) {
      if (r.key != 1) continue;
      values.push_back(r.value);
      EXPECT_EQ(r.type, "QMMSG_DET.PARM_1");
    }
    EXPECT_EQ(values, c.values) << "report " << std::hex << c.report;
    delete message;
  }
}

TEST(MessageDetailRows, DeadLetterAndTransmissionHeadersFollowTheDescriptor) {
  VXDLH dlh{};
  std::memcpy(dlh.StrucId, "DLH ", 4);
  dlh.Version = 1;
  dlh.Reason = 2053;
  blank(dlh.DestQName, 48, "APP.IN");
  blank(dlh.DestQMgrName, 48);
  dlh.Encoding = 546;
  blank(dlh.Format, 8, "VXSTR");
  blank(dlh.PutApplName, 28, "app");
  std::memcpy(dlh.PutDate, "20261213", 8);
  std::memcpy(dlh.PutTime, "10203040", 8);
  std::vector<unsigned char> dead;
  appendRecord(dead, dlh);
  dead.push_back('d');
  VXMessage* message = messageOf(dead, VXFMT_DEAD_LETTER_HEADER);
  std::vector<DetailRow> rows = rowsOf(*message);
  // The header adds the ten keys 23 to 32 after the descriptor's 22 rows, so its first row is at
  // index 22.
  EXPECT_EQ(keysOf(rows), range(1, 22) + range(23, 32));
  EXPECT_EQ(rows[22].value, "2053");
  EXPECT_EQ(rows[22].type, "QMMSG_DET.PARM_23");
  EXPECT_EQ(rows[23].value, "APP.IN");
  delete message;

  std::vector<unsigned char> xmit(VXXQH_WITH_MD_LENGTH, 0);
  VXXQH xqh{};
  std::memcpy(xqh.StrucId, "XQH ", 4);
  xqh.Version = 1;
  blank(xqh.RemoteQName, 48, "REMOTE.Q");
  blank(xqh.RemoteQMgrName, 48, "QM.FAR");
  std::memcpy(xmit.data(), &xqh, sizeof xqh);
  // The transmission header is followed by an embedded message descriptor, so the default one is
  // copied right behind it. The rows take their keys 42 to 54 from the two together.
  std::memcpy(xmit.data() + VXXQH_LENGTH, &VXMD_DEFAULT, VXMD1_LENGTH);
  xmit.push_back('x');
  message = messageOf(xmit, VXFMT_XMIT_Q_HEADER);
  rows = rowsOf(*message);
  EXPECT_EQ(keysOf(rows), range(1, 22) + range(42, 54));
  // Index 22 is now key 42, since the keys of headers that are not present are left out and not
  // filled with blank rows.
  EXPECT_EQ(rows[22].value, "REMOTE.Q");
  EXPECT_EQ(rows[23].value, "QM.FAR");
  delete message;
}

TEST(MessageDetailRows, DistributionRecordsRecordByRecord) {
  // The two object records of 96 bytes start at 48, right after the header, and the put-message
  // records follow at 48 + 192 = 240.
  VXMessage* message = messageOf(distribution(48, 48 + 2 * 96), VXFMT_DIST_HEADER);
  const std::vector<DetailRow> rows = rowsOf(*message);
  const std::vector<int> fiveFlags = {59, 59, 59, 59, 59};
  const std::vector<int> record = {63, 64, 65, 66, 67, 68, 69};
  // The header's own fields come first. Then each destination gives seven rows together: two names
  // from its object record and the five fields of the put-message record with the same number.
  EXPECT_EQ(keysOf(rows), range(1, 22) + range(55, 58) + fiveFlags + range(60, 62) + record + record);
  std::vector<std::string> objects;
  std::vector<std::string> feedback;
  for (const DetailRow& r : rows) {
    if (r.key == 63) objects.push_back(r.value);
    if (r.key == 68) feedback.push_back(r.value);
    if (r.key == 65) {
      // A 24-byte identifier is shown in hexadecimal, two digits a byte.
      EXPECT_EQ(r.value.size(), 48u);
    }
  }
  EXPECT_EQ(objects, (std::vector<std::string>{"Q.ONE", "Q.TWO"}));
  EXPECT_EQ(feedback, (std::vector<std::string>{"301", "302"}));
  delete message;
}

TEST(MessageDetailRows, DistributionRecordsOutsideTheDataEndTheHeadersRows) {
  struct Case {
    const char* name;
    int32_t objects, records, present;
    int recordRows;  // rows of keys 63 to 69
  };
  // The data is 457 bytes long. With objects at 311 the first ends at 407 and the second would end
  // at 503, so only one destination's seven rows appear. With the put-message records far out, the
  // two names of the first object still appear and then the rows end.
  const Case cases[] = {
      {"objects far out", 100000, 48 + 192, 2, 0},
      {"records far out", 48, 100000, 2, 2},
      {"second object out", 311, 48, 2, 7},
      {"negative offset", -96, 48, 2, 0},
      {"huge count", 48, 48 + 192, 0x7FFFFFFF, 16},
  };
  for (const Case& c : cases) {
    VXMessage* message = messageOf(distribution(c.objects, c.records, c.present), VXFMT_DIST_HEADER);
    int recordRows = 0;
    for (const DetailRow& r : rowsOf(*message))
      if (r.key >= 63 && r.key <= 69) ++recordRows;
    // With the huge count two destinations fit completely, 14 rows. A third could add its two
    // names, but its put-message record would start at 456, so 16 is the upper bound and the exact
    // number is left open.
    EXPECT_LE(recordRows, c.recordRows) << c.name;
    if (c.recordRows <= 7) {
      EXPECT_EQ(recordRows, c.recordRows) << c.name;
    }
    delete message;
  }
}

TEST(MessageDetailRows, ExtensionAndReferenceHeaders) {
  VXMDE mde = VXMDE_DEFAULT;
  // Two flags are set, so key 40 appears twice, here with the lower value first.
  mde.MsgFlags = 0x08 | 0x10;
  // The top bit of 0xC0 is set, so a sign extension while printing would show up as wrong digits.
  std::memset(mde.GroupId, 0xC0, sizeof mde.GroupId);
  // The extension's format names the header after it, which is how the reference header's rows
  // come to follow in the same message.
  blank(mde.Format, 8, "VXHREF");
  VXRMH rmh{};
  std::memcpy(rmh.StrucId, "RMH ", 4);
  rmh.Version = 1;
  rmh.StrucLength = sizeof rmh;
  rmh.Encoding = 546;
  blank(rmh.Format, 8, "VXSTR");
  blank(rmh.ObjectType, 8, "FILE");
  rmh.DataLogicalOffset2 = 77;
  std::vector<unsigned char> data;
  appendRecord(data, mde);
  appendRecord(data, rmh);
  VXMessage* message = messageOf(data, VXFMT_MD_EXTENSION);
  const std::vector<DetailRow> rows = rowsOf(*message);
  const std::vector<int> extension = {33, 34, 35, 36, 37, 38, 39, 40, 40, 41};
  EXPECT_EQ(keysOf(rows), range(1, 22) + extension + range(70, 86));
  std::string group;
  for (int i = 0; i < 24; ++i) group += "C0";
  // Indexes count on from the 22 descriptor rows: 26 is key 37, and 29 and 30 are the two rows of
  // key 40.
  EXPECT_EQ(rows[26].value, group);
  EXPECT_EQ(rows[29].value, "8");
  EXPECT_EQ(rows[30].value, "16");
  EXPECT_EQ(rows[30].type, "QMMSG_DET.PARM_40");
  EXPECT_EQ(rows.back().value, "77");
  delete message;
}

TEST(MessageDetailRows, ArbitraryHeadersNeverReadOutsideTheMessage) {
  std::mt19937 random(23);
  const char* formats[] = {VXFMT_MD_EXTENSION, VXFMT_XMIT_Q_HEADER, VXFMT_DEAD_LETTER_HEADER, VXFMT_DIST_HEADER,
                           VXFMT_REF_MSG_HEADER};
  for (int round = 0; round < 3000; ++round) {
    std::vector<unsigned char> data = distribution(48, 48 + 192);
    // The full data has 457 bytes, so sizes from 0 to 699 both cut headers and records short and
    // add zero bytes behind them.
    data.resize(random() % 700);
    // Changing about one byte in eight spoils some fields but leaves many headers intact enough to
    // be followed.
    for (unsigned char& b : data)
      if (random() % 8 == 0) b = static_cast<unsigned char>(random());
    if (data.size() >= 48 && random() % 2 == 0) {
      // Offsets and counts near the ends of the data.
      const int32_t values[] = {static_cast<int32_t>(data.size()) - 1, -1, 0x7FFFFFFF, 48, 96};
      // The extremes are put straight into the header's count and offsets, where random single
      // bytes would seldom produce them.
      for (int field : {36, 40, 44}) std::memcpy(data.data() + field, &values[random() % 5], 4);
    }
    // The data starts as a distribution header whichever format is chosen, so the format often
    // promises a header that is not there.
    VXMessage* message = messageOf(data, formats[random() % 5], static_cast<long>(random()));
    zvx_qmmsg_det_data_t row;
    std::memset(&row, ' ', sizeof row);
    size_t count = 0;
    MessageDetailRows(row, *message, [&](zvx_qmmsg_det_data_t&) { ++count; });
    // The descriptor's 22 keys come whatever the headers hold; a random Report can split into more
    // rows, hence no exact number.
    EXPECT_GE(count, 22u) << "round " << round;
    delete message;
  }
}

}  // namespace
}  // namespace zvx
