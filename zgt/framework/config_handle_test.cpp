/*
 * Checks the handle from both sides: tables pair each way of building one with its accessors and
 * texts, and feed good and bad texts to the two readers. Nearly all expectations are 16-digit
 * hexadecimal bodies, so a field in the wrong bytes shows at once. The helpers hex, exported and
 * fromHex carry the conversions, and the later tests cover short buffers, comparison and the dump.
 */
#include "zgt/framework/config_handle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "agf/ras1.h"
#include "zgt/framework/attribute.h"

namespace zgt {
namespace {

// The string is built from the returned pointer before the local buffer goes away.
std::string hex(const CMConfigHandle& handle) {
  char text[CMConfigHandle::ExtHandleSize];
  return handle.getExternChar(text, sizeof text);
}

std::string exported(const CMConfigHandle& handle, int size = 64) {
  char text[64];
  // With the buffer full of 'z', the string ends in the right place only if exportChr wrote its
  // own terminator. The size passed must not exceed 64.
  std::memset(text, 'z', sizeof text);
  handle.exportChr(text, size);
  return text;
}

// Also reaches bodies that no constructor builds, such as the old-format inherited handle of type
// 5.
CMConfigHandle fromHex(const char* text) {
  CMConfigHandle handle;
  handle.setFromExternChar(text);
  return handle;
}

// Three different numbers, so a swapped field cannot go unnoticed. Only the numbers are packed
// into inherited handles; the types given here are not, and the getters return types 2, 5 and 6
// for these.
const CMConfigHandle kSystem7(CMObjectType(2), 7);
const CMConfigHandle kGroup9(CMObjectType(3), 9);
const CMConfigHandle kResource11(CMObjectType(4), 11);

// Every form of a handle with what its accessors and text forms give.
struct FormCase {
  const char* name;
  CMConfigHandle handle;
  const char* hex;
  int newFormat;
  int type;
  int inherited;
  int temporary;
  // A value of the handle's kind enum: 0 none, 1 group, 2 resource with a system, 3 resource of a
  // normal group.
  int kind;
  const char* system;    // hexadecimal form of getManagedSystemHandle
  const char* group;     // of getGroupRefId
  const char* resource;  // of getResourceRefId
  const char* exported;
};

TEST(CMConfigHandle, Forms) {
  // Reading the "resource of a PIRG" row: 000B is the resource, 0009 the group, 0007 the system,
  // 25 the type byte and 00 the flag byte of the old format. The temporary and permanent rows of
  // type 5 differ by 0x08 in the body yet export the same text.
  const FormCase cases[] = {
      {"plain new format", CMConfigHandle(CMObjectType(5), 1234), "000004D200000580", 1, 5, 0, 0, 0,
       "0000000000000000", "0000000000000000", "0000000000000000", "<1;1;5;0;0;0;1234;>"},
      {"temporary", CMConfigHandle::createTemporaryHandle(CMObjectType(5), 1234), "000004D200000588", 1, 5, 0, 1, 0,
       "0000000000000000", "0000000000000000", "0000000000000000", "<1;1;5;0;0;0;1234;>"},
      {"temporary of type 0", CMConfigHandle::createTemporaryHandle(CMObjectType(0), 3), "0000000300000088", 1, 0, 0,
       1, 0, "0000000000000000", "0000000000000000", "0000000000000000", "<1;1;0;0;0;0;3;>"},
      {"permanent", CMConfigHandle::createPermanentHandle(CMObjectType(5), 1234), "000004D200000580", 1, 5, 0, 0, 0,
       "0000000000000000", "0000000000000000", "0000000000000000", "<1;1;5;0;0;0;1234;>"},
      {"old format", CMConfigHandle(CMObjectType(0), 1234), "000004D200000000", 0, 0, 0, 0, 0, "0000000000000000",
       "0000000000000000", "0000000000000000", "<1;1;0;0;0;0;1234;>"},
      {"PIRG", CMConfigHandle(kSystem7, kGroup9), "0000000900071E00", 0, 3, 1, 0, 1, "0000000700000280",
       "0000000900000580", "0000000000000000", "<1;2;3;1;1;0;7;9;>"},
      {"PIRG through create", CMConfigHandle::createPrototypeInheritedGroupHandle(kSystem7, kGroup9),
       "0000000900071E00", 0, 3, 1, 0, 1, "0000000700000280", "0000000900000580", "0000000000000000",
       "<1;2;3;1;1;0;7;9;>"},
      {"resource of a PIRG", CMConfigHandle(kSystem7, kGroup9, kResource11), "000B000900072500", 0, 4, 1, 0, 2,
       "0000000700000280", "0000000900000580", "0000000B00000680", "<1;4;4;1;0;1;7;9;11;>"},
      {"resource of a normal group",
       CMConfigHandle::createPrototypeInheritedResourceHandle(CMConfigHandle(), CMConfigHandle(CMObjectType(3), 1234),
                                                              kResource11),
       "000004D2000B2400", 0, 4, 1, 0, 3, "0000000000000000", "000004D200000380", "0000000B00000680",
       "<1;3;4;1;0;0;1234;11;>"},
      {"old format inherited of type 5", fromHex("0000007B00002C00"), "0000007B00002C00", 0, 5, 1, 0, 0,
       "0000000000000000", "0000000000000000", "0000000000000000", "<1;1;44;0;0;0;123;>"},
      {"null", CMConfigHandle(), "0000000000000000", 0, 0, 0, 0, 0, "0000000000000000", "0000000000000000",
       "0000000000000000", "<1;1;0;0;0;0;0;>"},
  };
  for (const FormCase& c : cases) {
    // Names the row in every failure message of the loop.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex(c.handle), c.hex);
    EXPECT_EQ(c.handle.isNewFormat(), c.newFormat);
    EXPECT_EQ(c.handle.getType(), c.type);
    EXPECT_EQ(c.handle.isModelInherited(), c.inherited);
    EXPECT_EQ(c.handle.isTemporary(), c.temporary);
    EXPECT_EQ(c.handle.getTypeOfModelInherited(), c.kind);
    EXPECT_EQ(hex(c.handle.getManagedSystemHandle()), c.system);
    EXPECT_EQ(hex(c.handle.getGroupRefId()), c.group);
    EXPECT_EQ(hex(c.handle.getResourceRefId()), c.resource);
    EXPECT_EQ(exported(c.handle), c.exported);
    // The expected value comes from the hexadecimal column: only the row with 16 zeros may be
    // null.
    EXPECT_EQ(c.handle.isNull(), std::string(c.hex) == "0000000000000000" ? 1 : 0);
  }
}

TEST(CMConfigHandle, HashIdAndRawBytes) {
  const CMConfigHandle handle(CMObjectType(5), 1234);
  // The two halves are 0x000004D2 and 0x00000580, and their exclusive or is 0x152.
  EXPECT_EQ(handle.hash(), 0x152u);
  EXPECT_EQ(static_cast<int>(handle), 1234);
  // The casts are needed where char is signed, because 0xD2 and 0x80 do not fit and braces refuse
  // the narrowing. The body starts with zero bytes, so a comparison that stopped at a terminator
  // would see nothing of it.
  const char raw[8] = {0, 0, 4, static_cast<char>(0xD2), 0, 0, 5, static_cast<char>(0x80)};
  EXPECT_EQ(CMConfigHandle(raw), handle);
  EXPECT_EQ(handle == raw, 1);
  EXPECT_EQ(handle != raw, 0);
  EXPECT_EQ(CMConfigHandle() == static_cast<const char*>(nullptr), 1);
  EXPECT_EQ(*handle.getHandleOffset(3), static_cast<char>(0xD2));
  CMConfigHandle copy;
  // Only offset 0 leaves the eight readable bytes that set copies.
  copy.set(handle.getHandleOffset(0));
  EXPECT_EQ(copy, handle);
  EXPECT_EQ(CMConfigHandle(static_cast<const char*>(nullptr)).isNull(), 1);
}

TEST(CMConfigHandle, ExportedFormRead) {
  struct Case {
    const char* text;
    int accepted;
    const char* hex;
  };
  // The last column is the body after the call, also for refused texts. The row with the extra 99
  // is refused at the form check, after type and flags were stored, and so leaves 0580 behind.
  // Type 300 keeps its low byte 0x2C, and 65543 keeps 7 in its 16-bit field.
  const Case cases[] = {
      {"<1;1;5;0;0;0;1234;>", 1, "000004D200000580"},
      {"<1;1;5;0;0;0;1234>", 1, "000004D200000580"},
      {"<0;1;5;0;0;0;1234;>", 1, "000004D200000580"},
      {"<1;;1;5;;0;0;0;1234;>", 1, "000004D200000580"},
      {"<1;1;5;0;0;0;1234;>trailing;9;", 1, "000004D200000580"},
      {"<2;1;5;0;0;0;1234;>", 0, "0000000000000000"},
      {"1;1;5;0;0;0;1234;>", 0, "0000000000000000"},
      {"<1;1;5;0;0;0;1234;", 0, "0000000000000000"},
      {"<1;1;5;0;0;1234;>", 0, "0000000000000000"},
      {"<1;1;5;0;0;0;1234;99;>", 0, "0000000000000580"},
      {"<1;2;3;1;1;0;7;9;>", 1, "00000009000703E0"},
      {"<1;4;4;1;0;1;7;9;11;>", 1, "000B0009000704D0"},
      {"<1;3;4;1;0;0;1234;11;>", 1, "000004D2000B04C0"},
      {"<1;1;0;1;1;1;5;>", 1, "0000000500000700"},
      {"<1;1;300;0;0;0;5;>", 1, "0000000500002C80"},
      // A 16-bit field takes the low 16 bits; numbers clamp to 32 bits.
      {"<1;4;4;1;0;1;65543;9;11;>", 1, "000B0009000704D0"},
      {"<1;1;5;0;0;0;99999999999;>", 1, "FFFFFFFF00000580"},
      {"<1;1;5;0;0;0;-1;>", 1, "0000000000000580"},
      {"", 0, "0000000000000000"},
      {"<>", 0, "0000000000000000"},
      {"<1;1;1;1;1;1;1;1;1;1;1;1;>", 0, "0000000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts from a handle that is not null, so the zero results prove that importChr cleared the
    // old content.
    CMConfigHandle handle(CMObjectType(7), 77);
    EXPECT_EQ(handle.importChr(c.text), c.accepted);
    EXPECT_EQ(hex(handle), c.hex);
  }
  CMConfigHandle handle(CMObjectType(7), 77);
  EXPECT_EQ(handle.importChr(nullptr), 0);
  EXPECT_EQ(handle.isNull(), 1);
}

TEST(CMConfigHandle, ExportedFormRoundTripKeepsKind) {
  CMConfigHandle resource(kSystem7, kGroup9, kResource11);
  CMConfigHandle back;
  char text[64];
  resource.exportChr(text, sizeof text);
  ASSERT_EQ(back.importChr(text), 1);
  // The numbers return to the same bytes, but 25 00 has become 04 D0: the whole type 4, and 0x80,
  // 0x40 and 0x10 for new format, inherited and parent. The kind survives; equality with the
  // source does not.
  EXPECT_EQ(hex(back), "000B0009000704D0");
  EXPECT_EQ(back.getTypeOfModelInherited(), CMConfigHandle::InheritedResourceOfPIRG);
  CMConfigHandle group(kSystem7, kGroup9);
  group.exportChr(text, sizeof text);
  ASSERT_EQ(back.importChr(text), 1);
  // 1E held type 3 with the inherited and group bits, so the flag byte is 0x80 + 0x40 + 0x20 =
  // 0xE0.
  EXPECT_EQ(hex(back), "00000009000703E0");
}

TEST(CMConfigHandle, ExportIntoShortBuffer) {
  // Size 6 leaves room for five characters and the terminator; size 1 only for the terminator.
  EXPECT_EQ(exported(CMConfigHandle(CMObjectType(5), 1234), 6), "<1;1;");
  EXPECT_EQ(exported(CMConfigHandle(CMObjectType(5), 1234), 1), "");
}

TEST(CMConfigHandle, HexadecimalFormRead) {
  struct Case {
    const char* text;
    const char* hex;
  };
  const Case cases[] = {
      {"000004D200000580", "000004D200000580"},
      {"000004d200000580", "0000040200000580"},  // lower case reads as 0
      {"000004D2", "000004D200000000"},
      {"000004D200000580FF", "000004D200000580"},
      {"", "0000000000000000"},
      {"zz", "0000000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(hex(fromHex(c.text)), c.hex);
  }
  // The lower-case d counts as 0, so 04d2 is read as 0x0402, which is 1026.
  EXPECT_EQ(static_cast<int>(fromHex("000004d200000580")), 1026);
  EXPECT_EQ(hex(fromHex(nullptr)), "0000000000000000");
  EXPECT_EQ(CMConfigHandle::char_to_hex('a'), 0);
  EXPECT_EQ(CMConfigHandle::char_to_hex('F'), 15);
}

TEST(CMConfigHandle, HexadecimalFormNeedsSeventeenBytes) {
  char text[32];
  std::memset(text, 'z', sizeof text);
  // Sixteen bytes would hold the digits but not the terminator, so the result is the empty text,
  // not a cut one.
  CMConfigHandle(CMObjectType(5), 1234).getExternChar(text, 16);
  EXPECT_STREQ(text, "");
  CMConfigHandle(CMObjectType(5), 1234).getExternChar(text, 17);
  EXPECT_STREQ(text, "000004D200000580");
}

TEST(CMConfigHandle, Comparison) {
  const CMConfigHandle five(CMObjectType(5), 5);
  const CMConfigHandle seven(CMObjectType(5), 7);
  // Both handles share type and flags, so the number decides the order.
  EXPECT_LT(five.compareTo(&seven), 0);
  EXPECT_GT(seven.compareTo(&five), 0);
  EXPECT_EQ(five.compareTo(&five), 0);
  const CMAttribute attribute;
  // An attribute is a collectable of another class; the result is 1 without looking at its
  // content.
  EXPECT_EQ(five.compareTo(&attribute), 1);
  EXPECT_TRUE(five.isEqual(&five));
  EXPECT_FALSE(five.isEqual(&seven));
  EXPECT_FALSE(five.isEqual(&attribute));
  // The literal pins the class id, so a changed number fails here.
  EXPECT_EQ(five.isA(), 32745);
  EXPECT_EQ(CMConfigHandle::isExportedFormat("<x"), 1);
  EXPECT_EQ(CMConfigHandle::isExportedFormat("x<"), 0);
}

TEST(CMConfigHandle, DumpTracesTheFields) {
  agf::TraceCapture capture;
  // A null handle must leave the capture empty, which also requires that the function trace in
  // dump writes nothing here.
  CMConfigHandle().dump("Null");
  EXPECT_EQ(capture.text(), "");
  CMConfigHandle(kSystem7, kGroup9, kResource11).dump("Resource");
  const std::string all = capture.text();
  EXPECT_NE(all.find("-----Resource=000B000900072500------"), std::string::npos) << all;
  EXPECT_NE(all.find("  Format  = Old"), std::string::npos) << all;
  EXPECT_NE(all.find("  Type    = 4(0x4)"), std::string::npos) << all;
  EXPECT_NE(all.find("  ModelInh= True"), std::string::npos) << all;
  // The system comes out as a new-format handle although the dumped handle is in the old format.
  EXPECT_NE(all.find("  MgSys   = 0000000700000280"), std::string::npos) << all;
  EXPECT_NE(all.find("  ResRefID= 0000000B00000680"), std::string::npos) << all;
  EXPECT_NE(all.find("  TypeModelInh= Prototype inherited resource with PIRG as a parent"), std::string::npos)
      << all;
}

}  // namespace
}  // namespace zgt
