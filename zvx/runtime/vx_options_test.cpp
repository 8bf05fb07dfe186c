/*
 * Checks the option and descriptor records at the byte level: first the default records at fixed
 * offsets, then what the constructors and setters change in them. The overloaded address operator
 * yields the record inside each object, which lets the tests compare an object directly with its
 * default. The name tests cover padding, cutting at the field size and null input.
 */
#include "zvx/runtime/vx_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zvx {
namespace {

std::string bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// Reads through memcpy, so the offset may have any alignment; the value is taken in the machine's
// own byte order.
int32_t at(const void* record, size_t offset) {
  int32_t v;
  std::memcpy(&v, static_cast<const char*>(record) + offset, 4);
  return v;
}

TEST(VXGetMessageOptions, DefaultRecordByteForByte) {
  const unsigned char* r = reinterpret_cast<const unsigned char*>(&GMODefault);
  EXPECT_EQ(bytes(r, 4), "GMO ");
  EXPECT_EQ(at(r, 4), 1);
  for (size_t o : {8, 12, 16, 20}) EXPECT_EQ(at(r, o), 0) << o;
  EXPECT_EQ(bytes(r + 24, 48), std::string(48, '\0'));
  EXPECT_EQ(at(r, 72), 3);
  EXPECT_EQ(bytes(r + 76, 4), "    ");
  EXPECT_EQ(bytes(r + 80, 16), std::string(16, '\0'));
  EXPECT_EQ(at(r, 96), -1);

  // The default options and wait interval are both 0, so an object built from zeros must equal the
  // default in all 100 bytes.
  VXGetMessageOptions plain(0, 0);
  EXPECT_EQ(std::memcmp(&plain, &GMODefault, 100), 0);
  VXGetMessageOptions converting(0x4000, 5000);
  const unsigned char* c = reinterpret_cast<const unsigned char*>(&converting);
  // Bytes 8 to 15 are skipped because they hold the two fields the constructor writes, Options at
  // 8 and WaitInterval at 12. Every other byte must still match the default.
  for (int i = 0; i < 100; ++i)
    if (i < 8 || i >= 16) {
      EXPECT_EQ(c[i], r[i]) << "offset " << i;
    }
  EXPECT_EQ(at(c, 8), 0x4000);
  EXPECT_EQ(at(c, 12), 5000);
}

TEST(VXGetMessageOptions, AddAndSetOptions) {
  VXGetMessageOptions o(0x4, -1);
  o.AddOptions(0x4000);
  // Adding the same bit twice tells OR from addition: the result stays 0x4004, where a sum would
  // give 0x8004.
  o.AddOptions(0x4000);
  EXPECT_EQ(o.GetOptions(), 0x4004);
  o.SetOptions(0x10);
  EXPECT_EQ(o.GetOptions(), 0x10);
}

TEST(VXPutMessageOptions, DefaultRecordAndTimeout) {
  const unsigned char* r = reinterpret_cast<const unsigned char*>(&MPODefault);
  EXPECT_EQ(bytes(r, 4), "PMO ");
  EXPECT_EQ(at(r, 4), 1);
  EXPECT_EQ(at(r, 12), -1);
  // Offsets 32 to 127 are left out of the word loop and compared as one run of 96 zero bytes
  // below.
  for (size_t o = 16; o < 152; o += 4)
    if (o < 32 || o >= 128) {
      EXPECT_EQ(at(r, o), 0) << o;
    }
  EXPECT_EQ(bytes(r + 32, 96), std::string(96, '\0'));
  VXPutMessageOptions p(0x2, 77);
  // The address operator returns the inner record, which gives the test access to fields that have
  // no getter.
  EXPECT_EQ((&p)->Timeout, -1);
  EXPECT_EQ((&p)->Context, 77);
  EXPECT_EQ(p.GetOptions(), 2);
}

TEST(VXObjectDescriptor, DefaultRecordAndNames) {
  const unsigned char* r = reinterpret_cast<const unsigned char*>(&VXODDefault);
  EXPECT_EQ(bytes(r, 4), "OD  ");
  EXPECT_EQ(at(r, 4), 1);
  EXPECT_EQ(at(r, 8), 1);
  // Five characters and 43 NULs make up the 48-byte field. The default is NUL-padded, unlike a
  // name passed to the constructor.
  EXPECT_EQ(bytes(r + 108, 48), std::string("AVX.*") + std::string(43, '\0'));
  EXPECT_EQ(bytes(r + 168, 168), std::string(168, '\0'));

  VXObjectDescriptor od(1, "QA");
  const VXOD* d = od.getVXOD();
  EXPECT_EQ(d->ObjectType, 1);
  EXPECT_EQ(bytes(d->ObjectName, 48), "QA" + std::string(46, ' '));
  EXPECT_EQ(bytes(d->ObjectQMgrName, 48), std::string(48, '\0'));
  EXPECT_EQ(bytes(d->AlternateUserId, 12), std::string(12, '\0'));
  EXPECT_EQ(bytes(d->DynamicQName, 48), std::string("AVX.*") + std::string(43, '\0'));

  // Sixty characters are cut to the 48 the field holds, with no terminator. The 7-character
  // dynamic name gets 41 blanks, which must also cover what was left of the default.
  const std::string longName(60, 'N');
  VXObjectDescriptor cut(1, longName.c_str(), nullptr, "DYN.ABC");
  EXPECT_EQ(bytes(cut.getVXOD()->ObjectName, 48), std::string(48, 'N'));
  EXPECT_EQ(bytes(cut.getVXOD()->DynamicQName, 48), "DYN.ABC" + std::string(41, ' '));
  VXObjectDescriptor manager(5, "");
  EXPECT_EQ(bytes(manager.getVXOD()->ObjectName, 48), std::string(48, ' '));
}

TEST(VXObjectDescriptor, ReturnQueueName) {
  VXObjectDescriptor od(1, "SYSTEM.ADMIN.COMMAND.QUEUE");
  char name[49];
  od.ReturnQueueName(name, 49);
  EXPECT_STREQ(name, "SYSTEM.ADMIN.COMMAND.QUEUE");
  // A size of 7 leaves room for six characters and the terminator, so the copy stops just before
  // the first dot.
  od.ReturnQueueName(name, 7);
  EXPECT_STREQ(name, "SYSTEM");
}

TEST(VXObjectDescriptor, SetAlternateUserId) {
  VXObjectDescriptor od(1, "Q");
  od.SetAlternateUserId("bob");
  EXPECT_EQ(bytes(od.getVXOD()->AlternateUserId, 12), "bob" + std::string(9, '\0'));
  // The 19 characters are cut to 12, and the null call that follows must leave those 12 in place.
  od.SetAlternateUserId("averyveryverylongid");
  EXPECT_EQ(bytes(od.getVXOD()->AlternateUserId, 12), "averyveryver");
  od.SetAlternateUserId(nullptr);
  EXPECT_EQ(bytes(od.getVXOD()->AlternateUserId, 12), "averyveryver");
  EXPECT_EQ(bytes(od.getVXOD()->ObjectName, 2), "Q ");
}

}  // namespace
}  // namespace zvx
