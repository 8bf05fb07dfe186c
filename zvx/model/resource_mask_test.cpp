// Name matching, covering, list order and queue admission of the masks.
#include <gtest/gtest.h>

#include "zvx/model/queue_resource.h"
#include "zvx/model/resource_mask.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/model/vx_manager_resource.h"

namespace zvx {
namespace {

// The rows to keep in mind are "A*C" with "AXYZ", which matches because the mask is read only up
// to its '*', and the empty mask, which takes an empty or blank name but not "A".
TEST(ResourceMaskTest, NameMatch) {
  struct Case {
    const char* mask;
    const char* name;
    int matches;
  } cases[] = {
      {"*", "ANY", 1},     {"*", "", 1},          {"ABC", "ABC", 1},    {"ABC", "ABC   ", 1},
      {"ABC", "ABCD", 0},  {"ABC", "AB", 0},      {"AB*", "AB", 1},     {"AB*", "ABC", 1},
      {"AB*", "AB.X", 1},  {"A*C", "AXYZ", 1},    {"", "", 1},          {"", "   ", 1},
      {"", "A", 0},        {"ABC", "ABX", 0},
  };
  for (const Case& c : cases) {
    ChannelMask mask(c.mask);
    EXPECT_EQ(mask.TestApply(c.name), c.matches) << "mask '" << c.mask << "' name '" << c.name << "'";
  }
  // The empty name checks that the generic flag is worked out without reading a character before
  // the start.
  EXPECT_EQ(ChannelMask("").IsGeneric(), 0);
  EXPECT_EQ(ChannelMask("AB*").IsGeneric(), 1);
  EXPECT_EQ(ChannelMask("AB*").NameLength(), 3);
}

// Each row asks whether the first name is covered by the second, which is not symmetric: "ABC*" is
// covered by "AB*", but "AB*" is wider than "ABC*" and stays. Equal names do not cover each other,
// not even two "*".
TEST(ResourceMaskTest, Covering) {
  struct Case {
    const char* mask;
    const char* other;
    int covered;
  } cases[] = {
      {"ABC", "AB*", 1}, {"ABC*", "AB*", 1}, {"AB", "AB*", 1},  {"ABC", "ABC*", 1}, {"ANY", "*", 1},
      {"AB*", "ABC*", 0}, {"*", "*", 0},     {"ABC", "ABC", 0}, {"ABC", "ABD", 0},  {"AB*", "ABC", 0},
  };
  for (const Case& c : cases) {
    ChannelMask mask(c.mask);
    EXPECT_EQ(mask.TestSuperceded(c.other), c.covered) << "'" << c.mask << "' by '" << c.other << "'";
  }
}

TEST(ResourceMaskTest, ListOrderAndSuperseded) {
  ResourceMaskQueue masks;
  // The list deletes the masks it holds when it goes out of scope, so the test does not free them.
  auto* app = new QueueMask("APP.*", 1, 1, 1, 0);
  auto* appQ1 = new QueueMask("APP.Q1", 1, 1, 1, 1);
  auto* other = new QueueMask("OTHER", 1, 0, 0, 0);
  auto* star = new QueueMask("*", 1, 1, 1, 0);
  auto* secondStar = new QueueMask("*", 1, 1, 1, 0);
  // Both "*" masks go in last, so their place at the front comes from sorting and not from the
  // order of insertion.
  for (ResourceMask* mask : {static_cast<ResourceMask*>(app), static_cast<ResourceMask*>(appQ1),
                             static_cast<ResourceMask*>(other), static_cast<ResourceMask*>(star),
                             static_cast<ResourceMask*>(secondStar)})
    masks.insert(mask);
  EXPECT_EQ(masks(0), star) << "'*' sorts first";
  EXPECT_EQ(masks(1), secondStar) << "equal names keep insertion order";
  masks.TestSuperceded();
  // If equal names covered each other, both "*" masks would be marked and nothing in this list
  // would be collected.
  EXPECT_EQ(star->IsSuperceded(), 0);
  EXPECT_EQ(secondStar->IsSuperceded(), 0);
  EXPECT_EQ(app->IsSuperceded(), 1);
  EXPECT_EQ(appQ1->IsSuperceded(), 1);
  // Covered by name alone, although its definition types 1, 0, 0 differ from those of "*".
  EXPECT_EQ(other->IsSuperceded(), 1);
}

// For type 1 the definition type picks the flag to test; for types 3 and 6 it is 0 here and not
// looked at, and all three flags must be set. The last row fails on the name before any type is
// read.
TEST(ResourceMaskTest, QueueAdmission) {
  testing::ModelTestEnvironment environment;
  VXManagerResource owner("QM", "R");
  QueueMask predefinedOnly("*", 1, 0, 0, 0);
  QueueMask all("*", 1, 1, 1, 0);
  QueueMask named("APP.*", 1, 1, 1, 0);
  struct Case {
    const char* what;
    long type, deftype;
    const QueueMask* mask;
    int admitted;
  } cases[] = {
      {"local predefined", 1, 1, &predefinedOnly, 1},  {"local temporary dynamic", 1, 3, &predefinedOnly, 0},
      {"local permanent dynamic", 1, 2, &all, 1},      {"alias under predefined only", 3, 0, &predefinedOnly, 0},
      {"remote under all", 6, 0, &all, 1},             {"unknown definition type", 1, 9, &all, 0},
      {"name outside the mask", 1, 1, &named, 0},
  };
  for (const Case& c : cases) {
    QueueResource queue("Q1", c.type, c.deftype, "", "", &owner, 0);
    EXPECT_EQ(c.mask->TestApply(queue), c.admitted) << c.what;
  }
}

}  // namespace
}  // namespace zvx
