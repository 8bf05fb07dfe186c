#include "zvx/runtime/vx_message_tag.h"

#include <gtest/gtest.h>

#include <cstring>

#include "zvx/runtime/vx_message.h"

namespace zvx {
namespace {

void putBig(unsigned char* p, int32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (24 - 8 * i));
}

// The default descriptor as the original big-endian platform held it (encoding 273, not persistent).
TEST(VXMessageUniqueifier, BigEndianDefaultDescriptorGivesKnownTag) {
  unsigned char md[364] = {};
  std::memcpy(md, "MD  ", 4);
  putBig(md + 4, 1);
  putBig(md + 12, 8);
  putBig(md + 16, 0);  // Expiry counts as 0 in a tag
  putBig(md + 24, 273);
  std::memset(md + 32, ' ', 8);
  putBig(md + 40, -1);
  putBig(md + 44, 0);
  putBig(md + 348, 1);
  putBig(md + 360, -1);
  EXPECT_EQ(ComputeMessageTag(md, sizeof md), 0xCE20E975u);
}

TEST(VXMessageUniqueifier, NativeDefaultDescriptor) {
  VXMessage message(0);
  VXMessageUniqueifier tag;
  tag.SetMessageTag(message);
  VXMD md = message.GetMessageDescriptor();
  md.Expiry = 0;
  const uint32_t expected = ComputeMessageTag(reinterpret_cast<const unsigned char*>(&md), sizeof md);
  EXPECT_EQ(tag.Value(), expected);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(static_cast<const char*>(tag));
  EXPECT_EQ(bytes[0], expected >> 24);
  EXPECT_EQ(bytes[3], expected & 0xFF);
  EXPECT_NE(expected, 0xCE20E975u);  // integers lie the other way round here
}

TEST(VXMessageUniqueifier, ExpiryAndBackoutCountDoNotCountOtherFieldsDo) {
  VXMessage a(0), b(0);
  b.SetExpiry(500);
  b.GetMessageDescriptor().BackoutCount = 3;
  VXMessageUniqueifier ta, tb;
  ta.SetMessageTag(a);
  tb.SetMessageTag(b);
  EXPECT_EQ(ta.Value(), tb.Value());
  EXPECT_EQ(b.Expiry(), 500);
  EXPECT_EQ(b.BackoutCount(), 3);
  b.GetMessageDescriptor().Priority = 5;
  tb.SetMessageTag(b);
  EXPECT_NE(ta.Value(), tb.Value());
}

}  // namespace
}  // namespace zvx
