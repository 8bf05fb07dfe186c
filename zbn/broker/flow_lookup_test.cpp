// The take-action commands and the broker events find execution groups and
// message flows through the broker's defined-object tree.
#include <gtest/gtest.h>

#include <string>

#include "zbn/runtime/testing/owned_text.h"
#include "zbn/broker/broker_actions.h"
#include "zbn/broker/broker_events.h"
#include "zbn/broker/defined_objects.h"

namespace zbn {
namespace {

// The using declarations make the inherited lookup and constructors public, so the tests can call
// lookupFlowUUIDs directly and not only through buildBody.
class LookupActions : public ZBN_Broker_Actions {
 public:
  using ZBN_Broker_Actions::lookupFlowUUIDs;
  using ZBN_Broker_Actions::ZBN_Broker_Actions;
};

class LookupEvents : public ZBN_Broker_Events {
 public:
  using ZBN_Broker_Events::getMessageFlowLabel;
  using ZBN_Broker_Events::ZBN_Broker_Events;
};

// The fixture tree has group G1 (e-1) holding flows F1 (f-1) and F2 without a UUID, and group G2
// with neither UUID nor flows. Names such as G9, F9 and f-9 are deliberately absent.
class FlowLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    ZBN_Defined_Broker* root = collector_.getDefinedBroker();
    root->children = new ZBN_Defined_Object_Set;
    ZBN_Defined_Object* g1 = add(root, new ZBN_Defined_Egroup, "G1", "e-1");
    add(g1, new ZBN_Defined_Mflow, "F1", "f-1");
    add(g1, new ZBN_Defined_Mflow, "F2", nullptr);
    add(root, new ZBN_Defined_Egroup, "G2", nullptr);
  }
  static ZBN_Defined_Object* add(ZBN_Defined_Object* parent, ZBN_Defined_Object* child, const char* label,
                                 const char* uuid) {
    // A parent gets its child set only when the first child arrives, so G2 keeps whatever children
    // value its constructor gave it.
    if (parent->children == nullptr) parent->children = new ZBN_Defined_Object_Set;
    child->label = testing::ownedText(label);
    child->uuid = testing::ownedText(uuid);
    parent->children->insert(child);
    return child;
  }

  // Must stay declared before collector_: members are initialised in declaration order, and the
  // collector is constructed from this buffer.
  char name_[4] = "B";
  ZBN_Broker_Collector collector_{name_, name_, 1, nullptr, 15, 60, 10, 10};
};

TEST_F(FlowLookup, ActionsFindGroupAndFlowUUIDs) {
  struct Case {
    const char* name;
    const char* group;
    const char* flow;
    int result;
    const char* groupUuid;
    const char* flowUuid;
  };
  // A missing UUID is not an error for the lookup: it gives result 0 and an empty string. An
  // unknown flow gives 9087 but still fills in the group's UUID, while an unknown group gives 9088
  // and fills in neither.
  const Case cases[] = {
      {"group and flow", "G1", "F1", 0, "e-1", "f-1"},
      {"group only", "G1", "", 0, "e-1", ""},
      {"unknown group", "G9", "F1", 9088, "", ""},
      {"unknown flow", "G1", "F9", 9087, "e-1", ""},
      {"flow without uuid", "G1", "F2", 0, "e-1", ""},
      {"group without uuid", "G2", "", 0, "", ""},
  };
  LookupActions actions(&collector_);
  for (const Case& c : cases) {
    std::string groupUuid, flowUuid;
    EXPECT_EQ(actions.lookupFlowUUIDs(c.group, c.flow, &groupUuid, &flowUuid), c.result) << c.name;
    EXPECT_EQ(groupUuid, c.groupUuid) << c.name;
    EXPECT_EQ(flowUuid, c.flowUuid) << c.name;
  }
}

TEST_F(FlowLookup, CommandBodiesNeedAGroupWithUUID) {
  LookupActions actions(&collector_);
  // Starts at -1 so that the 0 expected after the first call proves buildBody wrote it.
  int result = -1;
  EXPECT_NE(actions.buildBody(ZBN_Broker_Actions::kFlowStop, "G1", "F1", &result), "");
  EXPECT_EQ(result, 0);
  // Stricter than the lookup: G2 is found, yet without a UUID no body can be built, hence 9089
  // instead of 0.
  EXPECT_EQ(actions.buildBody(ZBN_Broker_Actions::kFlowStop, "G2", "", &result), "");
  EXPECT_EQ(result, 9089);
  EXPECT_EQ(actions.buildBody(ZBN_Broker_Actions::kFlowStart, "G9", "", &result), "");
  EXPECT_EQ(result, 9088);
}

TEST_F(FlowLookup, EventsFindTheFlowLabelByUUID) {
  LookupEvents events(&collector_);
  const char* label = events.getMessageFlowLabel("G1", "f-1");
  ASSERT_NE(label, nullptr);
  EXPECT_STREQ(label, "F1");
  EXPECT_EQ(events.getMessageFlowLabel("G1", "f-9"), nullptr);
  // f-1 exists, but under G1, so this shows the search stays within the named group.
  EXPECT_EQ(events.getMessageFlowLabel("G2", "f-1"), nullptr);
  EXPECT_EQ(events.getMessageFlowLabel("G9", "f-1"), nullptr);
}

}  // namespace
}  // namespace zbn
