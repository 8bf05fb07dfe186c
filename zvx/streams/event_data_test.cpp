// The compact event record: which parameter gives the resource name, texts
// without trailing blanks, the blank-tolerant comparison and the typed copy.
#include "zvx/streams/event_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zvx/streams/testing/event_test_support.h"

namespace zvx {
namespace {

using testing::AddString;
using testing::EventHeader;

// One string parameter to put into an event. The cases give the field's width for a blank-padded
// text and 0 for a text that goes in at its own length.
struct StringParm {
  long id;
  std::string text;
  size_t width;
};

// Adds the strings in list order, on which the cases with 2002 and 2016 depend. The caller owns
// the event.
std::unique_ptr<PCFMessage> eventWith(long reason, const std::vector<StringParm>& strings) {
  EventHeader header;
  header.reason = static_cast<int32_t>(reason);
  auto event = testing::NewEvent(header);
  for (const StringParm& parm : strings) AddString(*event, parm.id, parm.text, parm.width);
  return event;
}

// Here parm is the id expected to have supplied the name, 0 when none did.
struct ResourceCase {
  const char* name;
  std::vector<StringParm> strings;
  const char* resource;
  int parm;
};

// Parameter 2016 wins over 2002 in either order: coming second it overwrites the base name, and
// coming first it leaves a name that 2002 does not replace.
TEST(AGFEventData, ResourceNameComesFromTheRightParameter) {
  // Must outlive the table, which keeps only the pointer from c_str().
  const std::string long48(48, 'Q');
  // In the blank-name row, 2016 is trimmed to an empty name and sets the id to 2016. 2002 then
  // finds the name empty and replaces both. The 48-character row fills the 49-byte field to its
  // NUL, so nothing may be cut.
  const std::vector<ResourceCase> cases = {
      {"queue after manager", {{2015, "QM1", 48}, {2016, "APP.Q", 48}}, "APP.Q", 2016},
      {"2002 then 2016", {{2002, "BASE.Q", 48}, {2016, "ALIAS.Q", 48}}, "ALIAS.Q", 2016},
      {"2016 then 2002", {{2016, "ALIAS.Q", 48}, {2002, "BASE.Q", 48}}, "ALIAS.Q", 2016},
      {"2002 alone", {{2002, "BASE.Q", 48}}, "BASE.Q", 2002},
      {"2002 after a blank name", {{2016, "", 48}, {2002, "BASE.Q", 48}}, "BASE.Q", 2002},
      {"process name", {{3029, "PROC", 48}}, "PROC", 3029},
      {"channel name", {{3501, "TO.QM2", 20}, {3506, "10.1.2.3(1414)", 264}}, "TO.QM2", 3501},
      {"whole 48 characters", {{2016, long48, 0}}, long48.c_str(), 2016},
      {"no name", {{2015, "QM1", 48}}, "", 0},
  };
  for (const ResourceCase& c : cases) {
    auto event = eventWith(2053, c.strings);
    AGFEventData data(event.get());
    EXPECT_STREQ(data.GetResourceName(), c.resource) << c.name;
    EXPECT_EQ(data.GetResourceNameParm(), c.parm) << c.name;
    EXPECT_EQ(data.GetEventType(), 2053) << c.name;
  }
}

// The texts arrive padded to 48, 20, 264 and 28 characters and must come out bare. Each integer
// has a different value, so a mix-up between fields would show.
TEST(AGFEventData, TextsAndIntegersAreTakenWithoutTrailingBlanks) {
  auto event = eventWith(2283, {{2015, "QM1", 48}, {3501, "TO.QM2", 20}, {3506, "host(1414)", 264}, {3024, "app", 28}});
  event->NewParameter(1020, 7L);
  event->NewParameter(1, 6L);
  event->NewParameter(1013, 0x20009514L);
  AGFEventData data(event.get());
  EXPECT_STREQ(data.GetQManagerName(), "QM1");
  EXPECT_STREQ(data.GetSubRname(), "host(1414)");
  EXPECT_STREQ(data.GetApplicationName(), "app");
  EXPECT_EQ(data.GetReasonQualifier(), 7);
  EXPECT_EQ(data.GetApplicationType(), 6);
  EXPECT_EQ(data.GetErrorId(), 0x20009514);
  EXPECT_EQ(data.GetEventType(), 2283);
}

// The second 2015 has length 0, so takeString returns before it writes and "QM1" stays. The 40
// characters are cut to 28, one less than the field's 29 bytes.
TEST(AGFEventData, AnEmptyStringLeavesTheFieldAndALongOneIsCut) {
  auto event = eventWith(2053, {{2015, "QM1", 0}, {2015, "", 0}, {3024, std::string(40, 'a'), 0}});
  AGFEventData data(event.get());
  EXPECT_STREQ(data.GetQManagerName(), "QM1");
  EXPECT_EQ(std::string(data.GetApplicationName()), std::string(28, 'a'));
}

// Results are 1 for equal and 0 for different, not the sign that strcmp gives. A null on either
// side counts as different.
TEST(AGFEventData, CompareStrStopsAtABlankOrNul) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    int equal;
  };
  // "APP Q" against "APPXQ" stops at a blank against X: only one side is at an end, so the result
  // is 0.
  const Case cases[] = {
      {"same", "APP.Q", "APP.Q", 1},
      {"trailing blanks", "APP.Q", "APP.Q    ", 1},
      {"trailing blank on the left", "APP.Q ", "APP.Q", 1},
      {"longer name", "APP.Q", "APP.QX", 0},
      {"null left", nullptr, "APP.Q", 0},
      {"null right", "APP.Q", nullptr, 0},
      {"empty against blanks", "", "    ", 1},
      {"empty against empty", "", "", 1},
      {"blank against the end", "APP Q", "APP", 1},
      {"a shared blank does not end the comparison", "APP Q1", "APP Q2", 0},
      {"embedded blank on one side", "APP Q", "APPXQ", 0},
      {"different", "A.Q", "B.Q", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(AGFEventData::CompareStr(c.a, c.b), c.equal) << c.name;
}

// Type 0 must keep 2053 and a non-zero type must replace it, while the other fields are the same
// in both copies.
TEST(AGFEventData, TheTypedCopyKeepsEverythingButTheTypeItIsGiven) {
  auto event = eventWith(2053, {{2015, "QM1", 48}, {2016, "APP.Q", 48}, {3024, "app", 28}});
  event->NewParameter(1020, 3L);
  AGFEventData source(event.get());
  AGFEventData same(source, 0);
  EXPECT_EQ(same.GetEventType(), 2053);
  AGFEventData other(source, 1002053);
  EXPECT_EQ(other.GetEventType(), 1002053);
  for (const AGFEventData* copy : {&same, &other}) {
    EXPECT_STREQ(copy->GetResourceName(), "APP.Q");
    EXPECT_STREQ(copy->GetQManagerName(), "QM1");
    EXPECT_STREQ(copy->GetApplicationName(), "app");
    EXPECT_EQ(copy->GetReasonQualifier(), 3);
    EXPECT_EQ(copy->GetResourceNameParm(), 2016);
    // The stored name is trimmed and the argument is padded, so this also checks the tolerant
    // comparison on a copy.
    EXPECT_EQ(copy->IsResourceName("APP.Q   "), 1);
    EXPECT_EQ(copy->IsQManager("QM1"), 1);
  }
}

TEST(AGFEventData, ZeroInitEmptiesEverything) {
  AGFEventData data;
  EXPECT_EQ(data.GetEventType(), 0);
  EXPECT_STREQ(data.GetResourceName(), "");
  EXPECT_STREQ(data.GetSubRname(), "");
  auto event = eventWith(2053, {{2016, "APP.Q", 48}});
  // Fills the record first, so that the second ZeroInit is checked on used fields and not only on
  // fresh ones.
  data.Populate(event.get());
  data.ZeroInit();
  EXPECT_STREQ(data.GetResourceName(), "");
  EXPECT_EQ(data.GetResourceNameParm(), 0);
}

}  // namespace
}  // namespace zvx
