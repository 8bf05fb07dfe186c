// The levels of a broker's tree rebuilt from record sets built in memory,
// rolled up and written back as records (broker agent build: sub-flows).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "zbn/model/testing/model_root.h"
#include "zbn/model/zbncbrkr.h"

namespace zbn {
namespace {

using testing::ModelRoot;

// Builds the id from the name alone, so a test can find a resource again by the name it gave the
// record.
ZBN_Resource_ID rid(const std::string& name) {
  ZBN_String uuid((name + "-uuid").c_str());
  ZBN_String label(name.c_str());
  return ZBN_Resource_ID(&uuid, &label);
}

// Records as read from an area: every one with its own id (the agent build
// writes no discriminator, so records made in one millisecond would match).
class Records {
 public:
  // The set owns the records, so the pointers returned by add() are good only as long as this
  // object lives.
  ~Records() { set.clearAndDestroy(); }
  template <class R>
  R* add(R* record, const ZBN_Record* parent) {
    // The record is written out, given a new discriminator in its bytes and read back, so that the
    // changed id arrives the way a stored one would.
    std::vector<unsigned char> bytes(record->size());
    record->put(bytes.data());
    uint32_t discriminator = ++next_;
    // Puts 1, 2, 3 and so on into the four bytes at offset 20 of the written form, one number per
    // record.
    std::memcpy(bytes.data() + 20, &discriminator, sizeof discriminator);
    record->get(bytes.data(), bytes.data() + bytes.size());
    // bytes ends with this call, so the record must not keep an address inside it.
    record->setAddress(nullptr);
    // Takes the parent's id as it is now, so a parent must have gone through add() before its
    // children. With a null parent no parent id is set here.
    if (parent != nullptr) record->setParent(parent->getRecordId());
    set.insert(record);
    return record;
  }
  ZBN_EGIR* group(const std::string& name, const ZBN_Record* parent, int pid = 0) {
    ZBN_Resource_ID id = rid(name);
    auto* record = add(new ZBN_EGIR(&id), parent);
    record->setProcessId(pid);
    return record;
  }
  ZBN_MFIR* flow(const std::string& name, const ZBN_Record* parent) {
    ZBN_Resource_ID id = rid(name);
    return add(new ZBN_MFIR(&id), parent);
  }
  ZBN_NOIR* node(const std::string& name, const ZBN_Record* parent, int type = ZBN_NT_OTHER, bool deleted = false,
                 const std::string& subFlow = "", int messages = 0) {
    ZBN_Resource_ID id = rid(name);
    auto* record = add(new ZBN_NOIR(&id), parent);
    // The type arrives as an int so that tests can also pass plain numbers such as 0 and 6.
    record->setNodeType(static_cast<ZBN_NodeType>(type));
    ZBN_String name16(subFlow.c_str());
    record->setSubFlowName(&name16);
    if (deleted) record->markDeleted();
    // Each node record gets a statistics record as its child, so one call adds two records to the
    // set. With messages = 0 the statistics record exists but counts nothing.
    auto* stats = add(new ZBN_STIR(1), record);
    // Each update counts one message, so messages = 3 gives a message count of 3.
    for (int i = 0; i < messages; ++i) stats->updateStatistics({0, 0}, {0, 1}, 100);
    return record;
  }

  ZBN_Record_Set set;

 private:
  uint32_t next_ = 0;
};

class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    ModelRoot::get().setConfiguration("");
    // The test's own name goes into the broker id, so each test works on a different broker.
    ZBN_Resource_ID id = rid(std::string("TREE-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    broker_ = std::make_unique<ZBN_Broker>(&id);
    ASSERT_TRUE(broker_->OK());
  }
  void TearDown() override {
    // The broker goes first, while the segments and the records in records_ still exist.
    broker_.reset();
    ModelRoot::get().removeSegments();
  }
  ZBN_Execution_Group* group(const std::string& name) {
    ZBN_Resource_ID id = rid(name);
    return broker_->findExecutionGroup(&id);
  }
  static ZBN_Message_Flow* flowOf(ZBN_Execution_Group* group, const std::string& name) {
    ZBN_Resource_ID id = rid(name);
    // A null group gives a null flow, so a lookup through several levels needs only one check at
    // its end.
    return group != nullptr ? static_cast<ZBN_Message_Flow*>(group->findMessageFlow(&id)) : nullptr;
  }
  static ZBN_Node* nodeOf(ZBN_Message_Flow* flow, const std::string& name) {
    ZBN_Resource_ID id = rid(name);
    return flow != nullptr ? static_cast<ZBN_Node*>(flow->findNode(&id)) : nullptr;
  }

  std::unique_ptr<ZBN_Broker> broker_;
  Records records_;
};

TEST_F(Tree, RebuildKeepsOnlyLiveResourcesWithKeepAllZeroAndEverythingWithOne) {
  // The broker's own record serves as parent of the group records; this is what ties them to this
  // broker.
  const ZBN_Record* broker = broker_->getInformationRecord();
  ZBN_EGIR* live = records_.group("EG_LIVE", broker, 4711);
  ZBN_MFIR* flow = records_.flow("F1", live);
  records_.node("N_LIVE", flow, ZBN_NT_INPUT, false, "", 3);
  records_.node("N_GONE", flow, ZBN_NT_OUTPUT, true);
  // Three ways to hold nothing live: a group whose only node is deleted, a group without flows and
  // a flow without nodes.
  ZBN_EGIR* dead = records_.group("EG_DEAD", broker);
  ZBN_MFIR* deadFlow = records_.flow("F_DEAD", dead);
  records_.node("N_DEAD", deadFlow, ZBN_NT_OTHER, true);
  records_.group("EG_EMPTY", broker);
  records_.flow("F_EMPTY", live);
  ZBN_Record_ID zero{};
  ZBN_NOIR* orphan = records_.node("N_ORPHAN", flow);
  // Replaces the parent that add() had set, so the node no longer points to F1 and must not turn
  // up there, even with keepAll 1.
  orphan->setParent(&zero);
  // Without a parent the flow cannot be reached from the broker, and neither can its node.
  ZBN_MFIR* stray = records_.flow("F_STRAY", nullptr);
  records_.node("N_STRAY", stray);

  struct Case {
    int keepAll;
    std::vector<std::string> groups;
    int flowsOfLive;
    int nodesOfF1;
  } cases[] = {{0, {"EG_LIVE"}, 1, 1}, {1, {"EG_LIVE", "EG_DEAD", "EG_EMPTY"}, 2, 2}};
  for (const Case& c : cases) {
    // findExecutionGroups works on the tree as it stands, so each case starts from a flushed one.
    broker_->flush();
    ASSERT_EQ(broker_->findExecutionGroups(&records_.set, c.keepAll).getCode(), 0) << c.keepAll;
    EXPECT_EQ(broker_->getExecutionGroups()->entries(), c.groups.size()) << c.keepAll;
    for (const std::string& name : c.groups) EXPECT_NE(group(name), nullptr) << name << " keepAll " << c.keepAll;
    ZBN_Execution_Group* eg = group("EG_LIVE");
    ASSERT_NE(eg, nullptr);
    EXPECT_EQ(eg->getProcessId(), 4711);
    EXPECT_EQ(eg->messageFlows(), c.flowsOfLive) << c.keepAll;
    ZBN_Message_Flow* f1 = flowOf(eg, "F1");
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(f1->nodes(), c.nodesOfF1) << c.keepAll;
    EXPECT_EQ(nodeOf(f1, "N_ORPHAN"), nullptr);
    ZBN_Node* liveNode = nodeOf(f1, "N_LIVE");
    ASSERT_NE(liveNode, nullptr);
    EXPECT_EQ(liveNode->getStatsRecord()->getMessageCount(), 3);
    EXPECT_EQ(liveNode->getNodeType(), ZBN_NT_INPUT);
    // N_GONE is looked up only here, because with keepAll 0 it has no node and the lookup would
    // give null.
    if (c.keepAll) {
      EXPECT_TRUE(nodeOf(f1, "N_GONE")->isDeleted());
    }
  }
}

TEST_F(Tree, DuplicateRecordsFindTheFirstNodeAndARevivedNodeTakesTheStoredRecord) {
  const ZBN_Record* broker = broker_->getInformationRecord();
  ZBN_EGIR* eg = records_.group("EG", broker);
  ZBN_MFIR* flow = records_.flow("F", eg);
  records_.node("TWIN", flow, ZBN_NT_INPUT, false, "", 1);
  // Same resource id as the record before but a different record id, so the set holds both while
  // the flow must make one node of them.
  records_.node("TWIN", flow, ZBN_NT_OUTPUT, false, "", 2);
  ASSERT_EQ(broker_->findExecutionGroups(&records_.set, 1).getCode(), 0);
  ZBN_Message_Flow* f = flowOf(group("EG"), "F");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->nodes(), 1);

  // A node deleted in memory is refreshed from a live stored record.
  ZBN_Node* twin = nodeOf(f, "TWIN");
  // The pointer is used again after the next rebuild, which must therefore refresh this node in
  // place and not replace it.
  twin->markDeleted();
  ASSERT_EQ(broker_->findExecutionGroups(&records_.set, 1).getCode(), 0);
  EXPECT_FALSE(twin->isDeleted());
  EXPECT_EQ(f->nodes(), 1);
}

TEST_F(Tree, StatisticsRollUpByNodeType) {
  const ZBN_Record* broker = broker_->getInformationRecord();
  ZBN_EGIR* eg = records_.group("EG", broker);
  ZBN_MFIR* flow = records_.flow("F", eg);
  // type, messages
  const std::pair<int, int> nodes[] = {{1, 1}, {2, 2}, {3, 4}, {4, 8}, {5, 16}, {0, 32}, {6, 64}};
  int n = 0;
  // The message counts are powers of two, so a sum shows which nodes went into it. Types 3, 4 and
  // 5 give 4 + 8 + 16 = 28 as other; types 0 and 6, with 32 and 64, count nowhere.
  for (auto [type, messages] : nodes) records_.node("N" + std::to_string(n++), flow, type, false, "", messages);
  ASSERT_EQ(broker_->findExecutionGroups(&records_.set, 0).getCode(), 0);
  // Has to come before getStatistics, so that the totals are collected afresh from the nodes.
  broker_->initStatistics();
  ZBN_STIR input(0), output(0), other(0);
  // The caller's records are added to, not overwritten: input goes from 1 to 2 and other from 28
  // to 56. Were the nodes collected again in round 2, input would reach 1 + 2 = 3.
  for (int round = 1; round <= 2; ++round) {
    EXPECT_EQ(broker_->getStatistics(&input, &output, &other).getCode(), 0);
    EXPECT_EQ(input.getMessageCount(), 1 * round) << round;
    EXPECT_EQ(output.getMessageCount(), 2 * round) << round;
    EXPECT_EQ(other.getMessageCount(), (4 + 8 + 16) * round) << round;
  }
  ZBN_STIR lone(0), rest(0);
  // The missing output record gives 4 (ZBN_RC_NO_RECORD), yet the input total is still delivered.
  EXPECT_EQ(broker_->getStatistics(&lone, nullptr, &rest).getCode(), 4);
  EXPECT_EQ(lone.getMessageCount(), 1);
}

TEST_F(Tree, GetRecordsCountsAndCodes) {
  const ZBN_Record* broker = broker_->getInformationRecord();
  ZBN_EGIR* eg = records_.group("EG", broker);
  ZBN_MFIR* flow = records_.flow("F", eg);
  records_.node("A", flow);
  records_.node("B", flow);
  ASSERT_EQ(broker_->findExecutionGroups(&records_.set, 0).getCode(), 0);
  ZBN_Record_Set written;
  EXPECT_EQ(broker_->getRecords(&written).getCode(), 0);
  // One record for the broker, one for the group and five for the flow: its own, and a node and a
  // statistics record for each of its two nodes.
  EXPECT_EQ(written.entries(), 1u + 1u + 5u);
  ZBN_Record_Set ofFlow;
  EXPECT_EQ(flowOf(group("EG"), "F")->getRecords(&ofFlow).getCode(), 0);
  EXPECT_EQ(ofFlow.entries(), 5u);
  // A null record set is answered with 3, ZBN_RC_NULL_ARGUMENT, at the broker as well as at the
  // group.
  EXPECT_EQ(broker_->getRecords(nullptr).getCode(), 3);
  EXPECT_EQ(broker_->findExecutionGroups(nullptr, 0).getCode(), 3);
  EXPECT_EQ(group("EG")->findMessageFlows(static_cast<ZBN_Record_Set*>(nullptr), 0).getCode(), 3);
}

TEST_F(Tree, JobFieldsStartEmptyAndSixteenZeros) {
  ZBN_Resource_ID id = rid("EG");
  // Inserted directly, without any records, so the fields show their starting values.
  ZBN_Execution_Group* eg = broker_->insertExecutionGroup(&id);
  ASSERT_NE(eg, nullptr);
  EXPECT_STREQ(eg->jobName, "");
  EXPECT_STREQ(eg->jobStartTime, "0000000000000000");
  EXPECT_STREQ(eg->asid, "");
  EXPECT_EQ(eg->jobActive, 0);
  EXPECT_EQ(eg->getProcessId(), 0);
  // The sizes include the closing zero: 20, 16 and 5 characters of text. The sixteen zeros of
  // jobStartTime fill their field exactly.
  EXPECT_EQ(sizeof eg->jobName, 21u);
  EXPECT_EQ(sizeof eg->jobStartTime, 17u);
  EXPECT_EQ(sizeof eg->asid, 6u);
}

TEST_F(Tree, SubFlowsGroupNodesByExactNameAndCountTheirTypes) {
  const ZBN_Record* broker = broker_->getInformationRecord();
  ZBN_EGIR* eg = records_.group("EG", broker);
  ZBN_MFIR* flow = records_.flow("F", eg);
  records_.node("IN", flow, ZBN_NT_SUBFLOW_INPUT, false, "sub", 1);
  records_.node("OUT", flow, ZBN_NT_OUTPUT, false, "sub", 2);
  records_.node("OTHER", flow, ZBN_NT_OTHER, false, "SUB", 4);
  // Type 6 belongs to no statistics kind, so this node is a member of "SUB" while its 8 messages
  // are counted nowhere.
  records_.node("ODD", flow, 6, false, "SUB", 8);
  records_.node("PLAIN", flow, ZBN_NT_OTHER, false, "", 16);
  ASSERT_EQ(broker_->findExecutionGroups(&records_.set, 0).getCode(), 0);
  ZBN_Message_Flow* f = flowOf(group("EG"), "F");
  ASSERT_NE(f, nullptr);
  // A second build must not add sub-flows or nodes twice; the counts below would show it.
  for (int build = 0; build < 2; ++build) EXPECT_EQ(f->buildSubFlowCollection().getCode(), 0);
  EXPECT_EQ(f->getSubFlows()->entries(), 2u);
  ZBN_Sub_Flow* lower = f->findSubFlow(ZBN_String("sub"));
  ZBN_Sub_Flow* upper = f->findSubFlow(ZBN_String("SUB"));
  ASSERT_NE(lower, nullptr);
  ASSERT_NE(upper, nullptr);
  EXPECT_EQ(lower->getNodeCount(), 2);
  // OTHER and ODD; membership goes by name alone, whatever the node type.
  EXPECT_EQ(upper->getNodeCount(), 2);
  // PLAIN has an empty sub-flow name, which forms no sub-flow.
  EXPECT_EQ(f->findSubFlow(ZBN_String("")), nullptr);
  EXPECT_EQ(f->findSubFlow(ZBN_String("Sub")), nullptr);

  ZBN_STIR input(0), output(0), other(0);
  EXPECT_EQ(lower->getStatistics(&input, &output, &other).getCode(), 0);
  EXPECT_EQ(input.getMessageCount(), 1);
  EXPECT_EQ(output.getMessageCount(), 2);
  EXPECT_EQ(other.getMessageCount(), 0);
  ZBN_STIR in2(0), other2(0);
  // The null output gives code 4, but the other total still arrives. Each call adds the stored 4
  // to the caller's record, so it reads 4 and then 8.
  EXPECT_EQ(upper->getStatistics(&in2, nullptr, &other2).getCode(), 4);
  EXPECT_EQ(other2.getMessageCount(), 4);
  EXPECT_EQ(upper->getStatistics(&in2, nullptr, &other2).getCode(), 4);
  EXPECT_EQ(other2.getMessageCount(), 8);
  EXPECT_EQ(upper->copy(), nullptr);
  // The flow level counts the sub-flow input node as other.
  f->initStatistics();
  ZBN_STIR fin(0), fout(0), foth(0);
  f->getStatistics(&fin, &fout, &foth);
  EXPECT_EQ(fin.getMessageCount(), 0);
  // IN, OTHER and PLAIN add up to 21. At this level IN is no input, while its sub-flow above
  // counted the same message as input.
  EXPECT_EQ(foth.getMessageCount(), 1 + 4 + 16);
}

TEST_F(Tree, PrintWritesTypeLabelAndUuidOfEveryLevel) {
  const ZBN_Record* broker = broker_->getInformationRecord();
  ZBN_EGIR* eg = records_.group("EG", broker);
  ZBN_MFIR* flow = records_.flow("F", eg);
  records_.node("N", flow, ZBN_NT_OTHER, false, "SF");
  ASSERT_EQ(broker_->findExecutionGroups(&records_.set, 0).getCode(), 0);
  // The sub-flow lines expected below need the collection to be built before printing.
  flowOf(group("EG"), "F")->buildSubFlowCollection();
  // Created after the tree is built, so the text holds what print() writes and not the trace of
  // the rebuild.
  agf::TraceCapture capture;
  broker_->print();
  std::string text = capture.text();
  const char* expected[] = {"Type                : Broker", "Type                : Execution Group",
                            "Label               : EG", "Type                : Message Flow",
                            "Type                : Sub-Flow", "Name                : SF",
                            "Type                : ComPellamMonitorNode", "Uuid                : N-uuid"};
  size_t at = 0;
  for (const char* want : expected) {
    // The search goes on from the last match, so the lines must also come in this order, from the
    // broker down to the node.
    size_t found = text.find(want, at);
    EXPECT_NE(found, std::string::npos) << want << "\n" << text;
    // After a miss the position stays, so the remaining lines are still looked for.
    if (found != std::string::npos) at = found;
  }
}

}  // namespace
}  // namespace zbn
