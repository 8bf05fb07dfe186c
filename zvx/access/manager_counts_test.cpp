/*
 * Checks how queues and channels are added up into the queue-manager summary. Replies built
 * parameter by parameter enter a model as the samples of its queues and channels; the model's
 * lists are then walked into a ZVX_GetManager_Data and its counters compared. The fixture gives
 * each test one model and one summary, while the threshold test makes its own pair for each case.
 * The counters accumulate until Reset, so a summary populated twice has to be cleared in between.
 */
#include <gtest/gtest.h>

#include "zvx/access/manager_summary.h"
#include "zvx/access/testing/access_test_model.h"

namespace zvx {
namespace {

using testing::AccessTestModel;
using testing::kInquireChannelReply;
using testing::kInquireQueueReply;
using testing::Padded;

// The defaults describe an empty local queue that stays out of the high-depth count, because its
// threshold is 5000 * 80 / 100 = 4000. A test names only the facts it changes.
struct QueueFacts {
  long type = 1, usage = 0, deftype = 1, openIn = 0, openOut = 0, depth = 0, maxDepth = 5000, highLimit = 80;
  long getInhibited = 0, putInhibited = 0;
  const char* base = nullptr;
};

std::unique_ptr<PCFMessage> queueReply(const char* name, const QueueFacts& q) {
  auto reply = AccessTestModel::Reply(kInquireQueueReply);
  reply->NewParameter(2016, Padded(name, 48).c_str());
  reply->NewParameter(20, q.type);
  reply->NewParameter(12, q.usage);
  reply->NewParameter(7, q.deftype);
  reply->NewParameter(17, q.openIn);
  reply->NewParameter(18, q.openOut);
  reply->NewParameter(3, q.depth);
  reply->NewParameter(15, q.maxDepth);
  reply->NewParameter(40, q.highLimit);
  reply->NewParameter(9, q.getInhibited);
  reply->NewParameter(10, q.putInhibited);
  // Only a queue given a base carries parameter 2002; without it the base lookup ends in null.
  if (q.base != nullptr) reply->NewParameter(2002, Padded(q.base, 48).c_str());
  return reply;
}

class ManagerCountsTest : public ::testing::Test {
 protected:
  // Reset comes first so that neither counts nor dead-letter depths of an earlier call remain,
  // which the repeated calls in one test rely on.
  void populateQueues(const char* dlqName) {
    summary_.Reset();
    const MonitoredResourceQueue& queues = model_.manager().Queues;
    for (size_t i = 0; i < queues.entries(); ++i) summary_.PopulateQueueData(queues(i), queues, dlqName);
  }
  // There is no Reset here, so the counts are right for one call on a fresh summary; a second call
  // would double them.
  void populateChannels() {
    const MonitoredResourceQueue& channels = model_.manager().Channels;
    for (size_t i = 0; i < channels.entries(); ++i)
      summary_.PopulateChannelData(static_cast<ChannelResource*>(channels(i)));
  }

  AccessTestModel model_;
  ZVX_GetManager_Data summary_;
};

TEST_F(ManagerCountsTest, HighDepthThresholdAndOpenCounts) {
  struct Case {
    const char* name;
    QueueFacts facts;
    int hidep, open;
  } cases[] = {
      {"below 80 percent", {.depth = 3999}, 0, 0},
      {"at 80 percent", {.depth = 4000}, 1, 0},
      {"high limit 0 counts at any depth", {.depth = 0, .highLimit = 0}, 1, 0},
      {"open for input and output", {.openIn = 2, .openOut = 1, .depth = 1}, 0, 2},
  };
  for (const Case& c : cases) {
    // A new model and summary for each case keep one queue in the list, so index 0 is the queue of
    // this case.
    AccessTestModel model;
    model.AddQueue("Q", 1, queueReply("Q", c.facts), 2);
    ZVX_GetManager_Data summary;
    summary.PopulateQueueData(model.manager().Queues(0), model.manager().Queues, "");
    EXPECT_EQ(summary.q_hidep_c, c.hidep) << c.name;
    EXPECT_EQ(summary.q_open, c.open) << c.name;
    EXPECT_EQ(summary.q_local, 1) << c.name;
  }
}

TEST_F(ManagerCountsTest, CountsQueuesByTypeAndTheDeadLetterQueueThroughAnAlias) {
  model_.AddQueue("XMIT", 1, queueReply("XMIT", {.usage = 1, .depth = 5}), 2);
  model_.AddQueue("PERM", 1, queueReply("PERM", {.deftype = 2, .depth = 7, .getInhibited = 1}), 2);
  model_.AddQueue("TEMP", 1, queueReply("TEMP", {.deftype = 3, .putInhibited = 1}), 2);
  model_.AddQueue("REAL.DLQ", 1, queueReply("REAL.DLQ", {.depth = 12, .maxDepth = 999}), 2);
  model_.AddQueue("DLQ", 3, queueReply("DLQ", {.type = 3, .base = "REAL.DLQ"}), 2);
  model_.AddQueue("REMOTE", 6, queueReply("REMOTE", {.type = 6}), 2);
  model_.AddQueue("CLUS", 7, queueReply("CLUS", {.type = 7}), 2);
  // Type 2 belongs to none of the four counted types, so this queue must leave every total
  // unchanged.
  model_.AddQueue("MODEL", 2, queueReply("MODEL", {.type = 2}), 2);
  populateQueues("DLQ");
  EXPECT_EQ(summary_.q_local, 4);
  EXPECT_EQ(summary_.q_alias, 1);
  EXPECT_EQ(summary_.q_remote, 1);
  EXPECT_EQ(summary_.q_cluster, 1);
  EXPECT_EQ(summary_.q_xmit, 1);
  // XMIT and REAL.DLQ keep the default definition type 1; PERM and TEMP override it.
  EXPECT_EQ(summary_.q_predef, 2);
  EXPECT_EQ(summary_.q_perm_dyn, 1);
  EXPECT_EQ(summary_.q_temp_dyn, 1);
  // Only local queues add their depth: 5 + 7 + 0 + 12 = 24.
  EXPECT_EQ(summary_.q_msgs, 24);
  EXPECT_EQ(summary_.q_get_inh, 1);
  EXPECT_EQ(summary_.q_put_inh, 1);
  EXPECT_EQ(summary_.dlq_depth, 12) << "the alias's base queue";
  EXPECT_EQ(summary_.dlq_maxdp, 999);

  populateQueues("REAL.DLQ");
  EXPECT_EQ(summary_.dlq_depth, 12) << "the queue itself";
  // The depths held 12 from the call before, so 0 shows that Reset cleared them and no queue
  // matched.
  populateQueues("NO.SUCH.QUEUE");
  EXPECT_EQ(summary_.dlq_depth, 0);
}

TEST_F(ManagerCountsTest, AliasOfAnUnmonitoredQueueLeavesTheDeadLetterDepthsAtZero) {
  // The base name is not in the model, so the alias matches the dead-letter name but yields no
  // source for the depths.
  model_.AddQueue("DLQ", 3, queueReply("DLQ", {.type = 3, .base = "ELSEWHERE"}), 2);
  populateQueues("DLQ");
  EXPECT_EQ(summary_.dlq_depth, 0);
  EXPECT_EQ(summary_.dlq_maxdp, 0);
}

TEST_F(ManagerCountsTest, CountsChannelsAndTheirInstances) {
  // Parameter 1084 is left out for deftype 0; the counting reads it only for the
  // cluster-queue-manager entries.
  auto reply = [](const char* name, long deftype = 0) {
    auto message = AccessTestModel::Reply(kInquireChannelReply);
    message->NewParameter(3501, Padded(name, 20).c_str());
    if (deftype != 0) message->NewParameter(1084, deftype);
    return message;
  };
  ChannelResource* svrconn = model_.AddChannel("SVRCONN", 7, reply("SVRCONN"), 2);
  for (const char* peer : {"a", "b", "c"}) model_.AddInstance(svrconn, peer);
  ChannelResource* sender = model_.AddChannel("SENDER", 1, reply("SENDER"), 2);
  // The last argument makes this the one instance counted as in doubt, unlike the three above.
  model_.AddInstance(sender, "host", 1);
  // Types 9 and 8 share the inactive counts of types 1 and 3, so these two give ch_sendina and
  // ch_recvina their 1 each.
  model_.AddChannel("IDLE.SENDER", 9, reply("IDLE.SENDER"), 2);
  model_.AddChannel("IDLE.RECV", 8, reply("IDLE.RECV"), 2);
  model_.AddChannel("CLNTCONN", 6, reply("CLNTCONN"), 2);
  // Definition type 2 goes to ch_clusasn and type 4 to ch_clusesn. Neither entry has an instance,
  // so ch_autocl stays 0.
  model_.AddChannel("AUTO", 254, reply("AUTO", 2), 2, "C1", "QM9");
  model_.AddChannel("EXPLICIT", 254, reply("EXPLICIT", 4), 2, "C1", "QM8");
  populateChannels();
  // SVRCONN counts once here despite its three instances, and SENDER adds the other.
  EXPECT_EQ(summary_.ch_tact, 2);
  EXPECT_EQ(summary_.ch_svrconn, 3);
  EXPECT_EQ(summary_.ch_sendact, 1) << "server-connection adds to no per-type count";
  EXPECT_EQ(summary_.ch_tdoubt, 1);
  EXPECT_EQ(summary_.ch_tinact, 2) << "client-connection and cluster-queue-manager entries not counted";
  EXPECT_EQ(summary_.ch_sendina, 1);
  EXPECT_EQ(summary_.ch_recvina, 1);
  EXPECT_EQ(summary_.ch_clusasn, 1);
  EXPECT_EQ(summary_.ch_clusesn, 1);
  EXPECT_EQ(summary_.ch_autocl, 0) << "not running";
  EXPECT_EQ(summary_.ch_reqact + summary_.ch_reqina + summary_.ch_servact + summary_.ch_recvact, 0);
}

}  // namespace
}  // namespace zvx
