#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/runtime/vx_open_queue.h"

namespace zvx {
namespace {

std::string record(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

VXDLH deadLetter() {
  VXDLH dlh{};
  std::memcpy(dlh.StrucId, "DLH ", 4);
  dlh.Version = 1;
  dlh.Encoding = 546;
  std::memcpy(dlh.Format, "VXSTR   ", 8);
  return dlh;
}

TEST(HeaderWalk, ExtensionThenDeadLetter) {
  VXMDE mde = VXMDE_DEFAULT;
  std::memcpy(mde.Format, VXFMT_DEAD_LETTER_HEADER, 8);
  std::memset(mde.GroupId, 0x22, 24);
  VXDLH dlh = deadLetter();
  const std::string bytes = record(&mde, sizeof mde) + record(&dlh, sizeof dlh) + "body";
  VXMessage m(bytes.data(), static_cast<long>(bytes.size()));
  m.SetFormat(VXFMT_MD_EXTENSION);
  VXOpenQueue::LocateHeaders(m);
  EXPECT_EQ(m.HeaderAt(VXMessage::ExtensionHeader), m.Address());
  EXPECT_EQ(m.HeaderAt(VXMessage::DeadLetterHeader), m.Address() + 72);
  EXPECT_EQ(m.UserData(), m.Address() + 72 + 172);
  EXPECT_EQ(m.UserDataLength(), 4);
  EXPECT_EQ(std::string(m.UserDataFormat(), 8), "VXSTR   ");
  EXPECT_EQ(m.MessageGroupId(), m.Address() + 32);
  EXPECT_EQ(m.GetVXMDE().GroupId[0], 0x22);
}

TEST(HeaderWalk, PlainEmptyAndReference) {
  VXMessage plain("data", 4);
  plain.SetFormat("VXSTR");
  VXOpenQueue::LocateHeaders(plain);
  EXPECT_EQ(plain.UserData(), plain.Address());
  EXPECT_EQ(plain.UserDataLength(), 4);

  VXMessage empty(10);
  VXOpenQueue::LocateHeaders(empty);
  EXPECT_EQ(empty.UserData(), nullptr);
  EXPECT_EQ(empty.UserDataLength(), 0);

  VXRMH rmh{};
  std::memcpy(rmh.StrucId, "RMH ", 4);
  rmh.Version = 1;
  rmh.StrucLength = sizeof rmh;
  VXMessage reference(&rmh, sizeof rmh);
  reference.SetFormat(VXFMT_REF_MSG_HEADER);
  VXOpenQueue::LocateHeaders(reference);
  EXPECT_EQ(reference.HeaderAt(VXMessage::ReferenceHeader), reference.Address());
  EXPECT_EQ(reference.UserData(), reference.Address());
  EXPECT_EQ(std::string(reference.UserDataFormat(), 8), VXFMT_REF_MSG_HEADER);
}

TEST(HeaderWalk, MalformedChainsStopInsideTheData) {
  VXMDE mde = VXMDE_DEFAULT;
  struct Case {
    const char* name;
    int32_t length;
    size_t keep;
  } cases[] = {{"length 0", 0, 100}, {"length past the end", 4000, 100}, {"header cut off", 72, 40}};
  for (const Case& c : cases) {
    mde.StrucLength = c.length;
    std::string bytes = record(&mde, sizeof mde) + std::string(28, 'x');
    bytes.resize(std::min(bytes.size(), c.keep));
    VXMessage m(bytes.data(), static_cast<long>(bytes.size()));
    m.SetFormat(VXFMT_MD_EXTENSION);
    VXOpenQueue::LocateHeaders(m);
    EXPECT_EQ(m.HeaderAt(VXMessage::ExtensionHeader), nullptr) << c.name;
    EXPECT_EQ(m.UserData(), m.Address()) << c.name;
  }
}

TEST(HeaderWalk, ForeignDeadLetterHeaderIsConverted) {
  VXDLH dlh = deadLetter();
  dlh.Encoding = 273;
  dlh.Reason = 2053;
  // The header itself in big-endian integers.
  for (int32_t* field : {&dlh.Version, &dlh.Reason, &dlh.Encoding, &dlh.CodedCharSetId, &dlh.PutApplType}) {
    auto* b = reinterpret_cast<unsigned char*>(field);
    std::reverse(b, b + 4);
  }
  const std::string bytes = record(&dlh, sizeof dlh) + "x";
  VXMessage m(bytes.data(), static_cast<long>(bytes.size()));
  m.SetFormat(VXFMT_DEAD_LETTER_HEADER);
  m.SetEncoding(273);
  VXOpenQueue::LocateHeaders(m);
  VXDLH seen;
  std::memcpy(&seen, m.HeaderAt(VXMessage::DeadLetterHeader), sizeof seen);
  EXPECT_EQ(seen.Reason, 2053);
  EXPECT_EQ(seen.Encoding, 273);
  EXPECT_EQ(m.UserDataEncoding(), 273);
  EXPECT_TRUE(MAGFExceptionHandler::Get()->IsOK());
}

}  // namespace
}  // namespace zvx
