/*
 * Checks the message records against fixed values: the default field contents, the bytes that each
 * text setter writes, the conversions of integers and text, and the ownership of message buffers.
 * Text setters and conversions run from tables of cases, so a new case is one more row. Field
 * contents are compared with an explicit length, because the record's text fields need not have a
 * terminator. The integer cases hold on a little-endian machine.
 */
#include "zgt/agent/vx_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zgt {
namespace {

TEST(VXRecords, DescriptorStartsFromThePublishedDefault) {
  MessageDescriptor md;
  const VXMD& r = *md.GetMessageDescriptor();
  // Equal addresses let the wrapper stand wherever a pointer to the raw record is needed.
  EXPECT_EQ(static_cast<void*>(&md), static_cast<const void*>(&r));
  EXPECT_EQ(std::string(r.StrucId, 4), "MD  ");
  EXPECT_EQ(r.MsgType, 8);
  EXPECT_EQ(r.Expiry, -1);
  EXPECT_EQ(r.Encoding, VXENC_NATIVE);
  EXPECT_EQ(r.Priority, -1);
  EXPECT_EQ(r.Persistence, 2);
  EXPECT_EQ(r.MsgSeqNumber, 1);
  EXPECT_EQ(r.OriginalLength, -1);
  EXPECT_EQ(std::string(r.Format, 8), "        ");
}

TEST(VXRecords, OptionsStartFromThePublishedDefaults) {
  VXGetMessageOptions gmo(0x4001, 5000);
  // The class overloads operator&, so &gmo is a pointer to the record inside and 100 is the
  // record's size.
  EXPECT_EQ(sizeof(*&gmo), 100u);
  EXPECT_EQ(std::string((&gmo)->StrucId, 4), "GMO ");
  EXPECT_EQ((&gmo)->Options, 0x4001);
  EXPECT_EQ((&gmo)->WaitInterval, 5000);
  EXPECT_EQ((&gmo)->MatchOptions, 3);
  EXPECT_EQ((&gmo)->ReturnedLength, -1);
  VXGetMessageOptions gmoCopy(gmo);
  EXPECT_EQ(std::memcmp(&gmoCopy, &gmo, sizeof(VXGMO)), 0);

  VXPutMessageOptions pmo(0x44, 17);
  EXPECT_EQ(sizeof(*&pmo), 152u);
  EXPECT_EQ(std::string((&pmo)->StrucId, 4), "PMO ");
  EXPECT_EQ((&pmo)->Options, 0x44);
  EXPECT_EQ((&pmo)->Context, 17);
  EXPECT_EQ((&pmo)->Timeout, -1);
  EXPECT_EQ((&pmo)->PutMsgRecPtr, 0);
}

TEST(VXRecords, TextSettersPadWithBlanksAndCut) {
  struct Case {
    const char* name;
    // A pointer to the setter and the field's place in the record let one loop check all eight of
    // them.
    void (MessageDescriptor::*setter)(const char*);
    size_t offset;
    size_t size;
  };
  const Case cases[] = {
      {"Format", &MessageDescriptor::SetFormat, offsetof(VXMD, Format), 8},
      {"ReplyToQ", &MessageDescriptor::SetReplyToQ, offsetof(VXMD, ReplyToQ), 48},
      {"ReplyToQMgr", &MessageDescriptor::SetReplyToQMgr, offsetof(VXMD, ReplyToQMgr), 48},
      {"UserIdentifier", &MessageDescriptor::SetUserIdentifier, offsetof(VXMD, UserIdentifier), 12},
      {"PutApplName", &MessageDescriptor::SetPutApplName, offsetof(VXMD, PutApplName), 28},
      {"PutDate", &MessageDescriptor::SetPutDate, offsetof(VXMD, PutDate), 8},
      {"PutTime", &MessageDescriptor::SetPutTime, offsetof(VXMD, PutTime), 8},
      {"ApplOriginData", &MessageDescriptor::SetApplOriginData, offsetof(VXMD, ApplOriginData), 4},
  };
  // Longer than the widest field, 48, so each setter has to cut it.
  const std::string longText(60, 'X');
  for (const Case& c : cases) {
    MessageDescriptor md;
    const char* record = reinterpret_cast<const char*>(md.GetMessageDescriptor());
    (md.*c.setter)("AB");
    EXPECT_EQ(std::string(record + c.offset, c.size), "AB" + std::string(c.size - 2, ' ')) << c.name;
    (md.*c.setter)(longText.c_str());
    EXPECT_EQ(std::string(record + c.offset, c.size), std::string(c.size, 'X')) << c.name;
    // This is where a setter that wrote one byte too many, such as a closing NUL, can show.
    EXPECT_EQ(record[c.offset + c.size], reinterpret_cast<const char*>(&VXMD_DEFAULT)[c.offset + c.size])
        << c.name << ": the byte behind the field is unchanged";
  }
}

TEST(VXRecords, ByteAndIntegerSetters) {
  MessageDescriptor md;
  VXBYTE id[24];
  // The bytes 1 to 24 are all different and none is zero, so a shifted copy or a skipped clear is
  // noticed.
  for (int i = 0; i < 24; ++i) id[i] = static_cast<VXBYTE>(i + 1);
  md.SetMsgId(id);
  md.SetCorrelId(id);
  EXPECT_EQ(std::memcmp(md.MsgId(), id, 24), 0);
  EXPECT_EQ(std::memcmp(md.CorrelId(), id, 24), 0);
  md.ClearMsgId();
  md.ClearCorrelId();
  const VXBYTE zero[24] = {};
  EXPECT_EQ(std::memcmp(md.MsgId(), zero, 24), 0);
  EXPECT_EQ(std::memcmp(md.CorrelId(), zero, 24), 0);
  md.SetEncoding(273);
  md.SetCodedCharSetId(500);
  md.SetMsgType(1);
  EXPECT_EQ(md.Encoding(), 273);
  EXPECT_EQ(md.CodedCharSetId(), 500);
  MessageDescriptor copy(*md.GetMessageDescriptor());
  EXPECT_EQ(std::memcmp(copy.GetMessageDescriptor(), md.GetMessageDescriptor(), sizeof(VXMD)), 0);
}

TEST(VXRecords, TranslateIntegerByEncoding) {
  struct Case {
    VXLONG encoding;
    VXLONG in;
    VXLONG out;
  };
  // 1 is 0x00000001, and reversed it is 0x01000000 = 16777216. Encodings 0, 546 and 2 leave the
  // value as it is: 0 is undefined, the other two have the native integer part.
  const Case cases[] = {{0, 1, 1}, {273, 1, 16777216}, {546, 1, 1}, {273, 0x01020304, 0x04030201}, {2, 7, 7}};
  for (const Case& c : cases) {
    VXLONG value = c.in;
    Translate(value, c.encoding);
    EXPECT_EQ(value, c.out) << "encoding " << c.encoding;
  }
}

TEST(VXRecords, TranslateTextByCcsid) {
  struct Case {
    VXLONG ccsid;
    std::string in;
    std::string out;
  };
  // In the second row 0x4A has no entry and becomes a blank, as does 0x40, while 0x79 and 0x7D
  // both give an apostrophe. The 871 row passes its length, since a plain literal would end at the
  // NUL. CCSIDs 819 and 1208 are not in the list, so those bytes stay.
  const Case cases[] = {
      {500, "\xC1\xC2\xC3", "ABC"},
      {500, "\x4A\x40\x79\x7D", "  ''"},
      {37, "\x81\xA9\xF0\xF9\x4B\x5C\xE0", "az09.*\\"},
      {871, std::string("\xC1\x00", 2), std::string("A\0", 2)},
      {819, "\xC1\xC2\xC3", "\xC1\xC2\xC3"},
      {1208, "\xC1\x4A", "\xC1\x4A"},
  };
  for (const Case& c : cases) {
    std::string buffer = c.in;
    EXPECT_EQ(Translate(buffer.data(), static_cast<int32_t>(buffer.size()), c.ccsid), buffer.data());
    EXPECT_EQ(buffer, c.out) << "ccsid " << c.ccsid;
  }
}

TEST(VXRecords, CopyStringTakesTheFirstWord) {
  struct Case {
    const char* name;
    std::string field;
    int32_t capacity;
    int32_t length;
    std::string expected;
  };
  const Case cases[] = {
      {"three and blanks", "ABC" + std::string(45, ' '), 49, 48, "ABC"},
      {"48 without blanks", std::string(48, 'Q'), 49, 48, std::string(48, 'Q')},
      {"capacity 1", "ABC", 1, 48, ""},
      {"length runs out", "ABCDEF", 49, 2, "AB"},
      {"negative length", "ABCDEF", 4, -1, "ABC"},
  };
  for (const Case& c : cases) {
    char out[64];
    // With the rest set to z, a missing NUL would show up as extra letters in the string.
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(CopyString(out, c.field.c_str(), c.capacity, c.length), out);
    EXPECT_EQ(std::string(out), c.expected) << c.name;
  }
}

TEST(VXRecords, MessageBuffers) {
  VXMessage empty(0);
  EXPECT_EQ(empty.Address(), nullptr);
  EXPECT_EQ(empty.DataLength(), 0);

  VXMessage grows(4);
  grows.ReAllocate(16);  // no data: plain reallocation
  EXPECT_EQ(grows.BufferLength(), 16);
  EXPECT_EQ(grows.DataLength(), 0);

  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  VXMessage full(bytes, 5);
  EXPECT_EQ(full.DataLength(), 5);
  full.ReAllocate(100);
  EXPECT_EQ(full.BufferLength(), 100);
  EXPECT_EQ(std::memcmp(full.Address(), bytes, 5), 0);
  full.ReAllocate(2);  // smaller than the data: the data is cut
  EXPECT_EQ(full.DataLength(), 2);

  VXMessage copy(full);
  EXPECT_EQ(copy.BufferLength(), 2);
  EXPECT_EQ(std::memcmp(copy.Address(), bytes, 2), 0);

  VXMessage source(bytes, 5);
  source.SetFormat("VXADMIN");
  VXMessage target(8);
  source.ReAssignMessage(target);
  EXPECT_EQ(source.Address(), nullptr);
  EXPECT_EQ(source.DataLength(), 0);
  // The descriptor is copied and not moved, so both messages show the format afterwards.
  EXPECT_EQ(std::string(source.GetMessageDescriptor()->Format, 8), "VXADMIN ");
  EXPECT_EQ(target.DataLength(), 5);
  EXPECT_EQ(std::memcmp(target.Address(), bytes, 5), 0);
  EXPECT_EQ(std::string(target.GetMessageDescriptor()->Format, 8), "VXADMIN ");

  VXMessage sum(bytes, 5);
  // The operator changes its left side, so the result can be dropped: 5 + 5 = 10 exceeds the block
  // of 5, which grows to 2 * 10 = 20.
  sum + target;
  EXPECT_EQ(sum.DataLength(), 10);
  EXPECT_EQ(sum.BufferLength(), 20);
  EXPECT_EQ(std::memcmp(sum.Address() + 5, bytes, 5), 0);
}

}  // namespace
}  // namespace zgt
