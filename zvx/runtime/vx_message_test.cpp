#include "zvx/runtime/vx_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zvx {
namespace {

std::string field(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

TEST(MessageDescriptor, Defaults) {
  MessageDescriptor d;
  const VXMD& md = d.GetMessageDescriptor();
  EXPECT_EQ(d.Persistence(), 0);
  EXPECT_EQ(d.MsgType(), 8);
  EXPECT_EQ(d.Expiry(), -1);
  EXPECT_EQ(d.Encoding(), 546);  // this machine's native encoding
  EXPECT_EQ(d.CodedCharSetId(), 0);
  EXPECT_EQ(field(d.Format(), 8), "        ");
  EXPECT_EQ(d.Priority(), -1);
  EXPECT_EQ(md.MsgSeqNumber, 1);
  EXPECT_EQ(md.OriginalLength, -1);
  EXPECT_EQ(md.Version, 1);
  EXPECT_EQ(field(md.ReplyToQ, 48), std::string(48, '\0'));
}

TEST(MessageDescriptor, TextWriters) {
  MessageDescriptor d;
  d.SetFormat("abc");
  EXPECT_EQ(field(d.Format(), 8), "abc     ");
  d.SetFormat("VXADMIN!");
  EXPECT_EQ(field(d.Format(), 8), "VXADMIN!");
  d.SetPutApplName("prog", 4);
  EXPECT_EQ(field(d.PutApplName(), 28), "prog" + std::string(24, ' '));
  d.SetUserIdentifier("someone");
  EXPECT_EQ(field(d.UserIdentifier(), 12), "someone     ");
}

TEST(MessageDescriptor, PutDateTimeAndOrdering) {
  MessageDescriptor a, b;
  // 13:05:09 UTC on 1 February 2008.
  const unsigned long unix = 1201871109UL;
  a.SetPutDateTime(RWTime(unix + RWTime::kUnixOffset));
  EXPECT_EQ(field(a.PutDate(), 8), "20080201");
  EXPECT_EQ(field(a.PutTime(), 8), "13050900");
  b.CopyDescriptor(a);
  b.ApplOriginData()[0] = 'x';
  b.GroupId()[0] = 1;
  EXPECT_EQ(a.ComparePutDateTime(b), 0);
  b.SetPutTime("13051000", 8);
  EXPECT_LT(a.ComparePutDateTime(b), 0);
  EXPECT_GT(b.ComparePutDateTime(a), 0);
}

TEST(VXMessage, ConstructionFromBytes) {
  VXMessage none("x", 0);
  EXPECT_EQ(none.Address(), nullptr);
  EXPECT_EQ(none.DataLength(), 0);
  EXPECT_EQ(none.UserData(), nullptr);
  VXMessage some("hello", 5);
  EXPECT_EQ(some.DataLength(), 5);
  EXPECT_EQ(some.UserData(), some.Address());
  EXPECT_EQ(some.UserDataLength(), 5);
  EXPECT_EQ(some.UserDataEncoding(), 546);
  EXPECT_EQ(field(some.UserDataFormat(), 8), "        ");
}

TEST(VXMessage, CopyFollowsOwnBuffer) {
  VXMessage source(200);
  VXMDE mde = VXMDE_DEFAULT;
  std::memset(mde.GroupId, 0x5A, sizeof mde.GroupId);
  std::memcpy(source.Address(), &mde, sizeof mde);
  source.SetDataLength(100);
  source.SetHeader(VXMessage::ExtensionHeader, 0);
  source.SetUserData(72, 28, 20, 546, 819);
  VXMessage copy(source);
  EXPECT_EQ(copy.Size(), 200);
  EXPECT_EQ(copy.HeaderAt(VXMessage::ExtensionHeader), copy.Address());
  EXPECT_EQ(copy.UserData(), copy.Address() + 72);
  EXPECT_EQ(copy.UserDataFormat(), reinterpret_cast<const char*>(copy.Address()) + 20);
  EXPECT_EQ(copy.MessageGroupId(), copy.Address() + 32);
  EXPECT_EQ(copy.UserDataCCSID(), 819);

  source.SetDataLength(0);
  VXMessage empty(source);
  EXPECT_EQ(empty.Size(), 200);
  EXPECT_EQ(empty.DataLength(), 0);
  EXPECT_EQ(empty.HeaderAt(VXMessage::ExtensionHeader), nullptr);
  EXPECT_EQ(empty.UserData(), empty.Address());
}

TEST(VXMessage, GroupIdPrefersDescriptorByFirstByte) {
  VXMessage m(100);
  VXMDE mde = VXMDE_DEFAULT;
  std::memset(mde.GroupId, 0x11, sizeof mde.GroupId);
  std::memcpy(m.Address(), &mde, sizeof mde);
  m.SetDataLength(72);
  EXPECT_EQ(m.MessageGroupId(), nullptr);
  m.SetHeader(VXMessage::ExtensionHeader, 0);
  m.GroupId()[1] = 7;  // first byte still zero
  EXPECT_EQ(m.MessageGroupId(), m.Address() + 32);
  m.GroupId()[0] = 7;
  EXPECT_EQ(m.MessageGroupId(), m.GroupId());
}

TEST(VXMessage, ReAllocateKeepsOnlyHeldData) {
  VXMessage m(8);
  std::memcpy(m.Address(), "abcdefgh", 8);
  m.ReAllocate(16);
  EXPECT_EQ(m.Size(), 16);
  m.SetDataLength(4);
  std::memcpy(m.Address(), "wxyz", 4);
  m.ReAllocate(32);
  EXPECT_EQ(field(m.Address(), 4), "wxyz");
}

TEST(VXMessage, ReAssignMessageMovesBufferAndDescriptor) {
  VXMessage source("payload", 7);
  source.SetFormat("FMT");
  VXMessage target(10);
  VXMDE own = VXMDE_DEFAULT;
  own.Flags = 9;
  target.SetVXMDE(own);
  source.ReAssignMessage(target);
  EXPECT_EQ(source.Address(), nullptr);
  EXPECT_EQ(source.DataLength(), 0);
  EXPECT_EQ(target.DataLength(), 7);
  EXPECT_EQ(field(target.Address(), 7), "payload");
  EXPECT_EQ(field(target.Format(), 3), "FMT");
  EXPECT_EQ(target.GetVXMDE().Flags, 9);
}

}  // namespace
}  // namespace zvx
