/*
 * Tests a resource's construction, parent links and statistics, then the set's lookup, order and
 * ownership. Resources are built both from a type and id and from a record written to bytes and
 * read back, the two ways the constructors offer. Printed output is checked through a trace
 * capture, which must exist before print is called.
 */
#include "zbn/model/zbncres.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "agf/ras1.h"
#include "rw/factory.h"

namespace zbn {
namespace {

TEST(Resource, FromNothing) {
  ZBN_VXSI_Resource resource(static_cast<const ZBN_REIR*>(nullptr));
  ASSERT_TRUE(resource.OK());
  EXPECT_EQ(resource.getType(), 1);
  EXPECT_EQ(resource.getLabel().size(), 0u);
  EXPECT_EQ(resource.getUuid().size(), 0u);
  EXPECT_EQ(resource.getRecordId()->seconds, 0u);
  EXPECT_EQ(resource.isA(), 32758);
  EXPECT_EQ(resource.copy(), nullptr) << "a copy is refused";
  ZBN_Record_Set records;
  EXPECT_EQ(resource.getRecords(&records).getCode(), 1);
  // No test code registers the class: this works through the static registration object in
  // zbncres.cpp.
  RWCollectable* made = getRWFactory()->create(32758);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(static_cast<ZBN_VXSI_Resource*>(made)->getType(), 1);
  delete made;
}

// Takes a node record through put and get, then builds a resource from the result, to show what
// survives the generic assignment and what does not.
TEST(Resource, FromAStoredNodeRecord) {
  ZBN_String uuid("U"), label("N"), flowLabel("F");
  ZBN_Resource_ID flowId(&uuid, &flowLabel);
  ZBN_VXSI_Resource flow(ZBN_RT_MESSAGE_FLOW, &flowId);
  ZBN_Resource_ID nodeId(&uuid, &label);
  ZBN_NOIR stored(&nodeId);
  stored.setNodeType(ZBN_NT_OUTPUT);
  stored.setParent(flow.getRecordId());
  // The record read back keeps the address of these bytes, and so does the resource's copy, as the
  // getAddress check shows.
  std::vector<unsigned char> place(stored.size());
  stored.put(place.data());
  ZBN_NOIR read;
  read.get(place.data());
  ZBN_VXSI_Resource node(&read);
  // The cast succeeds only if the constructor chose the node's record class from the stored type.
  auto* record = dynamic_cast<ZBN_NOIR*>(node.getInformationRecord());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->getAddress(), place.data());
  EXPECT_EQ(record->getNodeType(), ZBN_NT_OTHER) << "the node kind takes its own fields over";
  EXPECT_EQ(std::memcmp(node.getRecordId(), stored.getRecordId(), 16), 0);
  EXPECT_TRUE(node.isChildOf(&flow));
  // Outside the plug-in, two records of one type made in one millisecond
  // share their id; a record of another type never has the flow's id.
  ZBN_VXSI_Resource otherFlow(ZBN_RT_EXECUTION_GROUP, &flowId);
  EXPECT_FALSE(node.isChildOf(&otherFlow));
  EXPECT_TRUE(node.alike(&nodeId));
  EXPECT_FALSE(node.alike(nullptr));
  otherFlow.setParent(&node);
  EXPECT_TRUE(otherFlow.isChildOf(&node));
}

TEST(Resource, Statistics) {
  // A null id is enough here, since the statistics do not depend on it.
  ZBN_VXSI_Resource resource(ZBN_RT_BROKER, nullptr);
  ZBN_STIR input(0), output(0), other(0);
  EXPECT_TRUE(resource.getStatistics(&input, &output, &other) == ZBN_RC_NO_RECORD) << "before initStatistics";
  resource.initStatistics();
  ZBN_STIR* kept = resource.getInputStatistics();
  resource.getInputStatistics()->updateStatistics({0, 0}, {0, 1}, 7);
  resource.getOtherStatistics()->updateStatistics({0, 0}, {0, 1}, 9);
  EXPECT_EQ(resource.getStatistics(&input, &output, &other).getCode(), 0);
  EXPECT_EQ(input.getSumSize(), 7);
  // Fresh records are needed because getStatistics adds: reusing input, which already holds 7,
  // would give 14.
  ZBN_STIR input2(0), other2(0);
  // The null output yields the error code, yet the records on both sides of it still receive their
  // 7 and 9.
  EXPECT_TRUE(resource.getStatistics(&input2, nullptr, &other2) == ZBN_RC_NO_RECORD);
  EXPECT_EQ(input2.getSumSize(), 7);
  EXPECT_EQ(other2.getSumSize(), 9);
  resource.initStatistics();
  EXPECT_EQ(resource.getInputStatistics(), kept) << "reset in place";
  EXPECT_TRUE(kept->isEmpty());
  EXPECT_EQ(resource.getStatisticsCollected(), 0);
}

// All three members share one id, so the lookups can tell set order from mere equality: first is
// found until it is removed, then second.
TEST(ResourceSet, AlikeMembersInsertionOrderAndRemoval) {
  ZBN_String uuid("U"), label("L");
  ZBN_Resource_ID id(&uuid, &label);
  auto* set = new ZBN_VXSI_Resource_Set;
  auto* first = new ZBN_VXSI_Resource(ZBN_RT_NODE, &id);
  auto* second = new ZBN_VXSI_Resource(ZBN_RT_NODE, &id);
  auto* third = new ZBN_VXSI_Resource(ZBN_RT_EXECUTION_GROUP, &id);
  set->insert(first);
  set->insert(second);
  set->insert(third);
  EXPECT_EQ(set->entries(), 3u);
  // Looked up by an id or by a record read from the area: the first alike in set order.
  ZBN_String otherLabel("M");
  ZBN_Resource_ID otherId(&uuid, &otherLabel);
  const ZBN_NOIR stored(&id), otherStored(&otherId);
  EXPECT_EQ(set->findAlike(&id), first);
  EXPECT_EQ(set->findAlike(&stored), first);
  EXPECT_EQ(set->findAlike(&otherId), nullptr);
  EXPECT_EQ(set->findAlike(&otherStored), nullptr);
  EXPECT_EQ(set->findAlike(static_cast<const ZBN_REIR*>(nullptr)), nullptr);
  ZBN_VXSI_Resource_Set_Iterator walk(*set);
  EXPECT_EQ(walk.getNext(), first);
  EXPECT_EQ(walk.getNext(), second);
  EXPECT_EQ(walk.getNext(), third);
  EXPECT_EQ(walk.getNext(), nullptr);
  EXPECT_EQ(set->remove(first), first);
  // remove hands the member back without deleting it, so the test must do so; deleting the set
  // later frees just the other two.
  delete first;
  ZBN_VXSI_Resource_Set_Iterator again(*set);
  EXPECT_EQ(again.getNext(), second);
  EXPECT_EQ(set->findAlike(&stored), second);
  EXPECT_TRUE(set->contains(second));
  agf::TraceCapture trace;
  set->print();
  EXPECT_NE(trace.text().find("Type                : ComPellamMonitorNode"), std::string::npos);
  EXPECT_NE(trace.text().find("Type                : Execution Group"), std::string::npos);
  delete set;  // destroys its members
}

// 7 matches no case in print and 1 is the plain resource type, so both fall to the default text.
TEST(Resource, KindTexts) {
  struct Case {
    int type;
    const char* kind;
  };
  const Case cases[] = {{2, "Broker"}, {3, "Execution Group"}, {4, "Message Flow"}, {5, "ComPellamMonitorNode"},
                        {7, "n/a"},    {1, "n/a"}};
  for (const Case& c : cases) {
    ZBN_VXSI_Resource resource(static_cast<ZBN_RecordType>(c.type), nullptr);
    agf::TraceCapture trace;
    resource.print();
    ASSERT_FALSE(trace.records().empty());
    // Record 0 is the type line because print traces it before label and uuid.
    EXPECT_EQ(trace.records()[0].text, std::string("Type                : ") + c.kind) << c.type;
  }
}

}  // namespace
}  // namespace zbn
