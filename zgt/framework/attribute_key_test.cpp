/*
 * Checks the packed numbers against values worked out by hand, including negative ones and a part
 * too large for its place, where the outcome rests on C++ integer division alone.
 */
#include "zgt/framework/attribute_key.h"

#include <gtest/gtest.h>

namespace zgt {
namespace {

TEST(CMAttributeKey, PacksAndReadsBack) {
  struct Case {
    const char* name;
    CMAttributeKey key;
    long packed;
    short keyInAppl;
    short applType;
  };
  // Division truncates toward zero and the remainder takes the dividend's sign, so -4097 reads
  // back as -1 and -1. A key of 5000 does not fit below 4096: 5000 = 1 x 4096 + 904, so it comes
  // back as key 904 of type 1.
  const Case cases[] = {
      {"(2009,1)", CMAttributeKey(2009, 1), 6105, 2009, 1},
      {"packed -1", CMAttributeKey(-1L), -1, -1, 0},
      {"packed -4097", CMAttributeKey(-4097L), -4097, -1, -1},
      {"(5000,0) spills", CMAttributeKey(5000, 0), 5000, 904, 1},
      {"default", CMAttributeKey(), 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<long>(c.key), c.packed) << c.name;
    EXPECT_EQ(c.key.getFullAttrKey(), c.packed) << c.name;
    EXPECT_EQ(c.key.getApplAttrKey(), c.keyInAppl) << c.name;
    EXPECT_EQ(c.key.getAttrApplType(), c.applType) << c.name;
  }
  EXPECT_EQ(CMAttributeKey(6, 0) == CMAttributeKey(6L), 1);
  EXPECT_EQ(CMAttributeKey(6, 1) == CMAttributeKey(6L), 0);
  CMAttributeKey copy;
  copy = CMAttributeKey(2009, 1);
  EXPECT_EQ(copy.getFullAttrKey(), 6105);
}

TEST(CMResourceType, TakesTheApplicationFirst) {
  CMResourceType type(1, 5);
  // 1 x 4096 + 5; with the arguments swapped it would be 20481.
  EXPECT_EQ(type.getType(), 4101);
  EXPECT_EQ(type.getApplId(), 1);
  EXPECT_EQ(type.getResourceType(), 5);
  CMResourceType packed(-4097);
  EXPECT_EQ(packed.getApplId(), -1);
  EXPECT_EQ(packed.getResourceType(), -1);
  EXPECT_EQ(static_cast<long>(CMResourceType(type)), 4101);
}

TEST(CMObjectType, KeepsItsNumber) {
  EXPECT_EQ(static_cast<int>(CMObjectType()), 0);
  EXPECT_EQ(static_cast<int>(CMObjectType(5)), 5);
}

}  // namespace
}  // namespace zgt
