/*
 * Checks the lookups and walks against a model whose queues and channels carry replies built
 * parameter by parameter. The two reply helpers supply the name, and for queues the type, and a
 * test adds what it wants to see in the record. AddQueue and AddChannel then attach the reply to a
 * resource with a cycle stamp that decides the current flag. Lookups hand over a record that the
 * test deletes, while walks free their own; where memory is checked, the allocation count is
 * compared before and after.
 */
#include "zvx/access/definitions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zvx/access/testing/access_test_model.h"
#include "zvx/model/channel_resource.h"
#include "zvx/model/queue_resource.h"
#include "zvx/model/sample.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx {
namespace {

using testing::AccessTestModel;
using testing::kInquireChannelReply;
using testing::kInquireQueueReply;
using testing::Padded;

// Takes the full width, zero bytes included, so that blank padding and zero fill can be told apart
// in a comparison.
std::string field(const char* data, size_t width) { return std::string(data, width); }

std::unique_ptr<PCFMessage> queueReply(const char* name, long type) {
  auto reply = AccessTestModel::Reply(kInquireQueueReply);
  reply->NewParameter(2016, Padded(name, 48).c_str());
  reply->NewParameter(20, type);
  return reply;
}

std::unique_ptr<PCFMessage> channelReply(const char* name) {
  auto reply = AccessTestModel::Reply(kInquireChannelReply);
  reply->NewParameter(3501, Padded(name, 20).c_str());
  return reply;
}

struct QueueSeen {
  std::string name;
  int current;
};

// Runs a whole walk: mode 1 for the first queue, then mode 2 until the record is null. At that
// point the walk has freed its record too, so nothing needs deleting here.
std::vector<QueueSeen> walkQueues() {
  std::vector<QueueSeen> seen;
  ZVX_GetQueueDefinitions_Data* record = nullptr;
  void* cursor = nullptr;
  ZVX_GetQueueDefinitions("", "QM1", "", "", &record, 0, &cursor, 1, nullptr);
  while (record != nullptr) {
    std::string name = field(record->qname, 48);
    // The name and flag are copied out now because the next call refills the same record.
    seen.push_back({name.substr(0, name.find(' ')), record->current});
    ZVX_GetQueueDefinitions("", "QM1", "", "", &record, 0, &cursor, 2, nullptr);
  }
  EXPECT_EQ(cursor, nullptr) << "the end frees the cursor";
  return seen;
}

class DefinitionsTest : public ::testing::Test {
 protected:
  AccessTestModel model_;
};

TEST_F(DefinitionsTest, AnEmptyQueueListEndsAtTheFirstStep) {
  // Even an empty walk creates a cursor, so an unchanged count shows that the first call freed it
  // again.
  const uint32_t before = CMMemoryManager::currentAllocation();
  EXPECT_TRUE(walkQueues().empty());
  EXPECT_EQ(CMMemoryManager::currentAllocation(), before);
}

TEST_F(DefinitionsTest, WalkReturnsEveryQueueWithItsDefinitionState) {
  model_.AddQueue("A.LOCAL", 1, queueReply("A.LOCAL", 1), 2);
  // Stamp 1 is older than the cycles the model counts as current, while 2 is among them, so just
  // this queue loses its current flag.
  model_.AddQueue("B.GONE", 1, queueReply("B.GONE", 1), 1);
  model_.AddQueue("C.ALIAS", 3, queueReply("C.ALIAS", 3), 2);
  // Measured after the queues are in place, so the comparison covers what the walk itself
  // allocates.
  const uint32_t before = CMMemoryManager::currentAllocation();
  const std::vector<QueueSeen> seen = walkQueues();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].name, "A.LOCAL");
  EXPECT_EQ(seen[0].current, 1);
  EXPECT_EQ(seen[1].name, "B.GONE");
  EXPECT_EQ(seen[1].current, 0) << "kept from an earlier cycle, no longer current";
  EXPECT_EQ(seen[2].name, "C.ALIAS");
  EXPECT_EQ(CMMemoryManager::currentAllocation(), before) << "cursor and record freed at the end";
}

TEST_F(DefinitionsTest, QueueRecordFieldsFromTheReply) {
  auto local = queueReply("Q.LOCAL", 1);
  local->NewParameter(2013, "Short description");
  local->NewParameter(5, 1L);
  local->NewParameter(6, 4L);
  local->NewParameter(7, 1L);
  local->NewParameter(12, 1L);
  local->NewParameter(2004, "2009-01-08");
  local->NewParameter(2005, "10.15.30");
  model_.AddQueue("Q.LOCAL", 1, std::move(local), 2);
  auto longer = queueReply("Q.LONG", 1);
  // Six characters more than the 64 of qdesc, which leave no room for padding or a terminator.
  longer->NewParameter(2013, std::string(70, 'D').c_str());
  model_.AddQueue("Q.LONG", 1, std::move(longer), 2);
  auto empty = queueReply("Q.EMPTY", 1);
  empty->NewParameter(2013, "");
  model_.AddQueue("Q.EMPTY", 1, std::move(empty), 2);
  auto cluster = queueReply("Q.CLUS", 7);
  // A cluster queue has its dates under 2037 and 2038 and its type under 59; with 2004, 2005 and 7
  // absent, these alternatives fill the same fields.
  cluster->NewParameter(2037, "2009-02-01");
  cluster->NewParameter(2038, "11.00.00");
  cluster->NewParameter(59, 3L);
  cluster->NewParameter(2029, "CLUSTER1");
  cluster->NewParameter(2031, "QM2");
  model_.AddQueue("Q.CLUS", 7, std::move(cluster), 2, "CLUSTER1", "QM2");

  ZVX_GetQueueDefinitions_Data* record = nullptr;
  void* unused = nullptr;
  ZVX_GetQueueDefinitions("Q.LOCAL", "QM1", "", "", &record, 0, &unused, 0, nullptr);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(field(record->qname, 48), Padded("Q.LOCAL", 48));
  EXPECT_EQ(field(record->qdesc, 64), Padded("Short description", 64));
  EXPECT_EQ(record->qtype, 1);
  EXPECT_EQ(record->qdefper, 1);
  EXPECT_EQ(record->qdefprio, 4);
  EXPECT_EQ(record->qdeftype, 1);
  EXPECT_EQ(record->qusage, 1);
  EXPECT_EQ(record->current, 1);
  EXPECT_EQ(field(record->crdate, 12), Padded("2009-01-08", 12));
  EXPECT_EQ(field(record->crtime, 8), "10.15.30");
  EXPECT_EQ(field(record->qcluster, 48), std::string(48, ' ')) << "not in the reply: blanks";
  EXPECT_EQ(field(record->altdate, 12), std::string(12, '\0')) << "not in the reply: NULs";
  EXPECT_EQ(field(record->qsgname, 4), std::string(4, '\0'));
  EXPECT_EQ(record->qsgdisp, 0);
  // A lookup creates a new record each time and the next call overwrites the pointer, so the
  // record is deleted before that call.
  delete record;

  ZVX_GetQueueDefinitions("Q.LONG", "QM1", "", "", &record, 0, &unused, 0, nullptr);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(field(record->qdesc, 64), std::string(64, 'D')) << "cut at the width";
  delete record;

  ZVX_GetQueueDefinitions("Q.EMPTY", "QM1", "", "", &record, 0, &unused, 0, nullptr);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(field(record->qdesc, 64), std::string(64, '\0')) << "an empty description leaves NULs";
  delete record;

  ZVX_GetQueueDefinitions("Q.CLUS", "QM1", "CLUSTER1", "QM2", &record, 0, &unused, 0, nullptr);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(field(record->crdate, 12), Padded("2009-02-01", 12)) << "cluster date in crdate";
  EXPECT_EQ(field(record->crtime, 8), "11.00.00");
  EXPECT_EQ(record->qdeftype, 3) << "cluster queue type in qdeftype";
  EXPECT_EQ(field(record->qcluster, 48), Padded("CLUSTER1", 48));
  delete record;
}

// The record parsed from a reply is kept with it: a walk after a new reply
// must see the new reply's values, for queues and channels alike.
TEST_F(DefinitionsTest, ANewReplyIsReadAfreshNotTheRecordKeptFromTheOldOne) {
  auto describedQueue = [](const char* description) {
    auto reply = queueReply("Q.LOCAL", 1);
    reply->NewParameter(2013, description);
    return reply;
  };
  auto describedChannel = [](const char* description) {
    auto reply = channelReply("TO.QM2");
    reply->NewParameter(3502, description);
    return reply;
  };
  QueueResource* queue = model_.AddQueue("Q.LOCAL", 1, describedQueue("first"), 2);
  ChannelResource* channel = model_.AddChannel("TO.QM2", 1, describedChannel("first"), 2);
  // Looks both resources up by name, from scratch each time, and joins six characters of each
  // description: "first" comes out with one blank of padding, "second" fills them exactly.
  auto descriptions = [] {
    ZVX_GetQueueDefinitions_Data* queueRecord = nullptr;
    ZVX_GetChannelDefinitions_Data* channelRecord = nullptr;
    void* unused = nullptr;
    ZVX_GetQueueDefinitions("Q.LOCAL", "QM1", "", "", &queueRecord, 0, &unused, 0, nullptr);
    ZVX_GetChannelDefinitions("TO.QM2", "QM1", 0, ChannelDefAll, "", "", &channelRecord, 0, &unused, 0, nullptr);
    std::string seen = queueRecord != nullptr ? field(queueRecord->qdesc, 6) : "none";
    seen += "/" + (channelRecord != nullptr ? field(channelRecord->chdesc, 6) : "none");
    delete queueRecord;
    delete channelRecord;
    return seen;
  };
  EXPECT_EQ(descriptions(), "first /first ");
  EXPECT_EQ(descriptions(), "first /first ") << "read again from the kept records";
  // The new reply becomes the resource's last sample, so the record kept with the old one is no
  // longer reached and the next lookup has to parse.
  Sample newQueueReply(describedQueue("second").release());
  queue->ApplySample(newQueueReply);
  Sample newChannelReply(describedChannel("second").release());
  channel->ApplySample(newChannelReply);
  EXPECT_EQ(descriptions(), "second/second");
}

TEST_F(DefinitionsTest, LookupByNameAndCluster) {
  // Two queues share one name and differ in cluster: QM2 belongs to CLUSTER1, QM3 to CLUSTER2. The
  // third character of the name picks the cluster.
  for (const char* qmgr : {"QM2", "QM3"}) {
    auto reply = queueReply("Q.CLUS", 7);
    reply->NewParameter(2031, qmgr);
    model_.AddQueue("Q.CLUS", 7, std::move(reply), 2, qmgr[2] == '2' ? "CLUSTER1" : "CLUSTER2", qmgr);
  }
  // In the last case the cluster queue manager exists but under another cluster, which shows that
  // both names have to match. The name alone finds a queue without a cluster being given.
  struct Case {
    const char* name;
    const char* queue;
    const char* cluster;
    const char* clusterQmgr;
    bool found;
  } cases[] = {
      {"empty name", "", "", "", false},
      {"name only", "Q.CLUS", "", "", true},
      {"prefix is not the name", "Q.CL", "", "", false},
      {"right cluster", "Q.CLUS", "CLUSTER2", "QM3", true},
      {"other cluster passed over", "Q.CLUS", "CLUSTER9", "QM3", false},
  };
  for (const Case& c : cases) {
    ZVX_GetQueueDefinitions_Data* record = nullptr;
    void* unused = nullptr;
    ZVX_GetQueueDefinitions(c.queue, "QM1", c.cluster, c.clusterQmgr, &record, 0, &unused, 0, nullptr);
    EXPECT_EQ(record != nullptr, c.found) << c.name;
    // Both queues satisfy the lookup by name alone, so which one came back is checked just for
    // cases that asked for one.
    if (record != nullptr && c.clusterQmgr[0] != '\0') {
      EXPECT_EQ(field(record->qclusqmgr, 3), c.clusterQmgr) << c.name;
    }
    delete record;
  }
}

TEST_F(DefinitionsTest, EndingAWalkEarlyFreesCursorAndRecord) {
  model_.AddQueue("A", 1, queueReply("A", 1), 2);
  model_.AddQueue("B", 1, queueReply("B", 1), 2);
  const uint32_t before = CMMemoryManager::currentAllocation();
  ZVX_GetQueueDefinitions_Data* record = nullptr;
  void* cursor = nullptr;
  ZVX_GetQueueDefinitions("", "QM1", "", "", &record, 0, &cursor, 1, nullptr);
  ASSERT_NE(record, nullptr);
  // B is still unread here, so the cursor is freed in the middle of the list and not by reaching
  // its end.
  ZVX_GetQueueDefinitions("", "QM1", "", "", &record, 0, &cursor, 3, nullptr);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(CMMemoryManager::currentAllocation(), before);
}

TEST_F(DefinitionsTest, SkippedQueuesAreNotParsedAndTheWalkGoesOnAfterThem) {
  for (const char* name : {"A", "B", "C", "D"}) model_.AddQueue(name, 1, queueReply(name, 1), 2);
  struct Case {
    size_t skipped;
    std::vector<std::string> after;  // the queues mode 2 returns after the skip
  };
  // Mode 1 has already returned A, so the skip counts from B: skipping 1 leaves C and D. Skipping
  // 3 uses up the list, and 9 stops at its end instead of running past it.
  const Case cases[] = {{0, {"B", "C", "D"}}, {1, {"C", "D"}}, {2, {"D"}}, {3, {}}, {9, {}}};
  for (const Case& c : cases) {
    ZVX_GetQueueDefinitions_Data* record = nullptr;
    void* cursor = nullptr;
    ZVX_GetQueueDefinitions("", "QM1", "", "", &record, 0, &cursor, 1, nullptr);
    ASSERT_NE(record, nullptr);
    ZVX_SkipQueueDefinitions(cursor, c.skipped);
    EXPECT_EQ(field(record->qname, 1), "A") << "the record keeps its values: " << c.skipped;
    std::vector<std::string> after;
    for (;;) {
      // After a skip to the end, the first pass here finds nothing and frees cursor and record,
      // which is why the cursor is null below in those cases too.
      ZVX_GetQueueDefinitions("", "QM1", "", "", &record, 0, &cursor, 2, nullptr);
      if (record == nullptr) break;
      after.push_back(field(record->qname, 1));
    }
    EXPECT_EQ(after, c.after) << c.skipped;
    EXPECT_EQ(cursor, nullptr) << c.skipped;
  }
  ZVX_SkipQueueDefinitions(nullptr, 2);  // no walk: nothing happens
}

TEST_F(DefinitionsTest, ChannelTypeFallsBackToTheSubtype) {
  auto sender = channelReply("TO.QM2");
  sender->NewParameter(1511, 1L);
  sender->NewParameter(1502, 50L);
  sender->NewParameter(3506, "host(1414)");
  model_.AddChannel("TO.QM2", 1, std::move(sender), 2);
  // No 1511 and stamp 1: the type has to come from subtype 3, and current has to be 0.
  model_.AddChannel("RECV", 3, channelReply("RECV"), 1);
  auto clusterQmgr = channelReply("TO.QM3");
  clusterQmgr->NewParameter(1084, 2L);
  // This reply has no 1511 either, so the expected type 254 is again the subtype, the same value
  // the selector goes by.
  model_.AddChannel("TO.QM3", 254, std::move(clusterQmgr), 2, "CLUSTER1", "QM3");

  struct Seen {
    std::string name;
    int type, current, batch, deftype;
  };
  auto walk = [](ChannelDefType selector) {
    std::vector<Seen> seen;
    ZVX_GetChannelDefinitions_Data* record = nullptr;
    void* cursor = nullptr;
    // The first condition lets mode 1 run while the record is still null; from then on each pass
    // is mode 2.
    for (int mode = 1; mode == 1 || record != nullptr; mode = 2) {
      ZVX_GetChannelDefinitions("", "QM1", 0, selector, "", "", &record, 0, &cursor, mode, nullptr);
      if (record == nullptr) break;
      std::string name = field(record->chname, 20);
      seen.push_back({name.substr(0, name.find(' ')), record->chtype, record->current, record->chbatsize,
                      record->cldeftype});
    }
    EXPECT_EQ(cursor, nullptr);
    return seen;
  };
  std::vector<Seen> all = walk(ChannelDefAll);
  ASSERT_EQ(all.size(), 3u);
  // RECV was added second but is expected first: a walk follows the order of the model's list, not
  // that of the AddChannel calls.
  EXPECT_EQ(all[0].name, "RECV");
  EXPECT_EQ(all[0].type, 3) << "no 1511 in the reply: the subtype";
  EXPECT_EQ(all[0].current, 0);
  EXPECT_EQ(all[0].batch, -1) << "marker of a missing batch size";
  EXPECT_EQ(all[1].name, "TO.QM2");
  EXPECT_EQ(all[1].batch, 50);
  EXPECT_EQ(all[1].deftype, 255);
  EXPECT_EQ(all[2].name, "TO.QM3");
  EXPECT_EQ(all[2].type, 254) << "cluster-queue-manager entry";
  EXPECT_EQ(all[2].deftype, 2);

  std::vector<Seen> defined = walk(ChannelDefDefined);
  ASSERT_EQ(defined.size(), 2u);
  EXPECT_EQ(defined[1].name, "TO.QM2");
  std::vector<Seen> clusterQmgrs = walk(ChannelDefClusterQmgr);
  ASSERT_EQ(clusterQmgrs.size(), 1u);
  EXPECT_EQ(clusterQmgrs[0].name, "TO.QM3");

  ZVX_GetChannelDefinitions_Data* record = nullptr;
  void* unused = nullptr;
  // TO.QM2 has subtype 1, so 3 finds nothing although the name matches; 1 finds it below.
  ZVX_GetChannelDefinitions("TO.QM2", "QM1", 3, ChannelDefAll, "", "", &record, 0, &unused, 0, nullptr);
  EXPECT_EQ(record, nullptr) << "channel type given and different";
  ZVX_GetChannelDefinitions("TO.QM2", "QM1", 1, ChannelDefAll, "", "", &record, 0, &unused, 0, nullptr);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(field(record->chconnam, 10), "host(1414)");
  EXPECT_EQ(record->current, 1);
  delete record;
}

TEST_F(DefinitionsTest, ChannelWalkWithoutClusterQueueManagersReturnsNothingForSelector2) {
  model_.AddChannel("S", 1, channelReply("S"), 2);
  ZVX_GetChannelDefinitions_Data* record = nullptr;
  void* cursor = nullptr;
  // The single channel is passed over inside this first call, so the walk is already over and
  // needs no mode 3 call.
  ZVX_GetChannelDefinitions("", "QM1", 0, ChannelDefClusterQmgr, "", "", &record, 0, &cursor, 1, nullptr);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(cursor, nullptr);
}

}  // namespace
}  // namespace zvx
