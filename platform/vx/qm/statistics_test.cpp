// Statistics of the queue manager: the messages it writes on the statistics
// queue when a statistics interval ends.
#include <gtest/gtest.h>

#include "vx/names.h"
#include "vx/qm/events.h"
#include "vx/qm/queue_manager.h"
#include "vx/qm/statistics.h"
#include "vx/qm/testing/admin_queue_fixture.h"

namespace {

using vx::qm::events::setIntAttribute;
using vx::qm::testing::member;
using vx::qm::testing::values;

// Each test gets its own queue manager with all three statistics switches on, and ends intervals
// by calling endStatisticsInterval instead of waiting for the clock.
class StatisticsTest : public vx::qm::testing::AdminQueueTest {
 protected:
  void SetUp() override {
    vx::qm::QMgrAttributes a = attributes();
    for (VXLONG id : {vx::qm::statistics::kStatVXI, vx::qm::statistics::kStatQueues,
                      vx::qm::statistics::kStatChannels})
      setIntAttribute(a.extra, id, 1);
    setIntAttribute(a.extra, vx::qm::statistics::kStatInterval, 1800);
    std::map<std::string, vx::qm::Queue> q = queues(a, {"Q.A", "Q.B", "Q.OFF"});
    // The queue's own setting of 0 overrides the queue manager's 1; Q.A and Q.B are given no
    // setting here.
    setIntAttribute(q["Q.OFF"].extra, vx::qm::statistics::kStatQueues, 0);
    vx::qm::Definitions definitions;
    vx::qm::AdminObject channel;
    channel.name = "TO.QMB";
    channel.attributes[1511] = vx::pcf::Parameter::integer(1511, 1);
    // The instance that channel() makes has an empty connection name, so the name expected in the
    // group can come only from this definition.
    channel.attributes[3506] = vx::pcf::Parameter::string(3506, "hostb(1414)", 264);
    definitions.objects[vx::qm::ObjectKind::Channel]["TO.QMB"] = channel;
    start(a, q, "client", "client", definitions);
  }
  // Sets the counters to running totals, not increments. Received bytes stay 0, so the byte total
  // equals the bytes argument. A status other than "RUNNING" makes the instance stopped.
  void channel(const std::string& status, VXLONG messages, VXLONG bytes, VXLONG batches) {
    qm_->administer([&](vx::qm::AdminState& state) {
      // The first call creates the instance and later calls change the same one, which lets a test
      // move its counters between two intervals.
      vx::qm::ChannelInstance& instance = state.runtime.channels["TO.QMB"][""];
      instance.status = status == "RUNNING" ? VXCHS_RUNNING : VXCHS_STOPPED;
      setIntAttribute(instance.values, vx::qm::statistics::kChannelMessages, messages);
      setIntAttribute(instance.values, vx::qm::statistics::kChannelBytesSent, bytes);
      setIntAttribute(instance.values, vx::qm::statistics::kChannelBytesReceived, 0);
      setIntAttribute(instance.values, vx::qm::statistics::kChannelBatches, batches);
      return 0;
    });
  }
  // The messages on the statistics queue, taken off it.
  std::vector<vx::pcf::Message> statisticsMessages() { return adminMessages(vx::qm::statistics::kStatisticsQueue); }

  // The result points into the given vector, so keep that vector in a variable while the message
  // is being read; a temporary serves only for a comparison with null.
  const vx::pcf::Message* command(const std::vector<vx::pcf::Message>& messages, VXLONG command) {
    for (const auto& m : messages)
      if (m.header.Command == command) return &m;
    return nullptr;
  }
};

// The pointers refer to the parameters of m and are valid only as long as it is.
std::vector<const vx::pcf::Parameter*> groups(const vx::pcf::Message& m, VXLONG id) {
  std::vector<const vx::pcf::Parameter*> out;
  for (const auto& p : m.parameters)
    if (p.id == id) out.push_back(&p);
  return out;
}

TEST_F(StatisticsTest, PutsAndGetsOnTwoQueuesInOneInterval) {
  VXHOBJ a = open("Q.A", VXOO_OUTPUT | VXOO_INPUT_SHARED);
  VXHOBJ b = open("Q.B", VXOO_OUTPUT | VXOO_INPUT_SHARED);
  put(a, 100, VXPER_PERSISTENT);
  put(a, 300, VXPER_NOT_PERSISTENT);
  put(b, 50, VXPER_NOT_PERSISTENT);
  ASSERT_EQ(get(a).cc, VXCC_OK);
  EXPECT_EQ(get(b).cc, VXCC_OK);
  // Q.B held one message, so this second get fails; it is the single 1 expected under 725, both
  // for the queue manager and for Q.B.
  EXPECT_EQ(get(b).rc, VXRC_NO_MSG_AVAILABLE);
  EXPECT_TRUE(statisticsMessages().empty()) << "nothing before the interval ends";
  qm_->endStatisticsInterval();

  const auto messages = statisticsMessages();
  ASSERT_EQ(messages.size(), 2u) << "no channel instance runs";
  const vx::pcf::Message* vxi = command(messages, 164);
  ASSERT_NE(vxi, nullptr);
  EXPECT_EQ(vxi->header.Type, VXCFT_ACCOUNTING);
  EXPECT_EQ(vxi->header.Control, VXCFC_LAST);
  EXPECT_EQ(vxi->header.MsgSeqNumber, 1);
  EXPECT_EQ(vxi->find(31)->value, 600);
  EXPECT_EQ(vxi->find(2015)->trimmed(), "QMA");
  for (VXLONG id : {2711, 2707}) EXPECT_EQ(vxi->find(id)->trimmed().size(), 10u) << id;
  for (VXLONG id : {2712, 2708}) EXPECT_EQ(vxi->find(id)->trimmed().size(), 8u) << id;
  // The fixture's reader also connected, but with the binding "internal", and it is left out of
  // the count.
  EXPECT_EQ(vxi->find(712)->value, 1) << "the client's connect";
  EXPECT_EQ(vxi->find(713)->value, 1);
  EXPECT_EQ(values(*vxi, 714), (std::vector<VXLONG>{0, 0, 0}));
  EXPECT_EQ(values(*vxi, 733)[0], 2);
  // Non-persistent counts come before persistent ones: the puts of 300 and 50 bytes make the 2,
  // the put of 100 bytes the 1.
  EXPECT_EQ(values(*vxi, 735), (std::vector<VXLONG>{2, 1}));
  EXPECT_EQ(values(*vxi, 722), (std::vector<VXLONG>{1, 1}));
  EXPECT_EQ(vxi->find(725)->value, 1);
  // The same order holds for bytes: 300 + 50 = 350 non-persistent and 100 persistent.
  EXPECT_EQ(vxi->find(748)->values64, (std::vector<int64_t>{350, 100}));
  EXPECT_EQ(vxi->find(758)->value, 0);

  const vx::pcf::Message* queues = command(messages, 165);
  ASSERT_NE(queues, nullptr);
  EXPECT_EQ(queues->find(732)->value, 2);
  const auto found = groups(*queues, 8011);
  ASSERT_EQ(found.size(), 2u);
  // The queues are handed over in a map sorted by name, so Q.A is expected before Q.B.
  const vx::pcf::Parameter& qa = *found[0];
  EXPECT_EQ(member(qa, 2016)->trimmed(), "Q.A");
  EXPECT_EQ(member(qa, 735)->values, (std::vector<VXLONG>{1, 1}));
  EXPECT_EQ(member(qa, 722)->values, (std::vector<VXLONG>{0, 1})) << "the persistent message came first";
  // Q.A held 1, then 2, then 1 messages, which fits the 2 and 1 expected here; Q.B went from 1 to
  // 0.
  EXPECT_EQ(member(qa, 739)->value, 2);
  EXPECT_EQ(member(qa, 740)->value, 1);
  EXPECT_EQ(member(qa, 703)->values.size(), 2u);
  const vx::pcf::Parameter& qb = *found[1];
  EXPECT_EQ(member(qb, 2016)->trimmed(), "Q.B");
  EXPECT_EQ(member(qb, 725)->value, 1);
  EXPECT_EQ(member(qb, 740)->value, 0);

  qm_->endStatisticsInterval();
  const auto next = statisticsMessages();
  // The reader opened and emptied the statistics queue in between, and this must not count as use
  // of a queue. With no queue counted, no message 165 is written.
  ASSERT_EQ(next.size(), 1u) << "no queue was used in the new interval";
  EXPECT_EQ(values(next[0], 735), (std::vector<VXLONG>{0, 0})) << "the counts started again";
  // The second interval must start at the very date and time at which the first one ended.
  EXPECT_EQ(next[0].find(2711)->trimmed(), messages[0].find(2707)->trimmed());
  EXPECT_EQ(next[0].find(2712)->trimmed(), messages[0].find(2708)->trimmed());
}

TEST_F(StatisticsTest, ARunningChannelInstanceGivesTheDifferencesOfItsCounters) {
  channel("RUNNING", 100, 5000, 10);
  // This end makes 100, 5000 and 10 the baseline; its messages are taken off the queue unread so
  // that only the next interval's are examined.
  qm_->endStatisticsInterval();
  statisticsMessages();
  channel("RUNNING", 160, 9000, 13);
  qm_->endStatisticsInterval();
  const auto messages = statisticsMessages();
  const vx::pcf::Message* channels = command(messages, 166);
  ASSERT_NE(channels, nullptr);
  EXPECT_EQ(channels->find(732)->value, 1);
  const auto found = groups(*channels, 8012);
  ASSERT_EQ(found.size(), 1u);
  const vx::pcf::Parameter& g = *found[0];
  EXPECT_EQ(member(g, 3501)->trimmed(), "TO.QMB");
  EXPECT_EQ(member(g, 1511)->value, 1);
  EXPECT_EQ(member(g, 3506)->trimmed(), "hostb(1414)");
  // The differences are 160 - 100 = 60 messages, 9000 - 5000 = 4000 bytes and 13 - 10 = 3 batches.
  EXPECT_EQ(member(g, 728)->value, 60);
  EXPECT_EQ(member(g, 746)->type, VXCFT_INTEGER64);
  EXPECT_EQ(member(g, 746)->value64, 4000);
  EXPECT_EQ(member(g, 720)->value, 3);
  EXPECT_EQ(member(g, 726)->value, 0);
  // 60 messages in 3 batches give 20.
  EXPECT_EQ(member(g, 702)->value, 20);
  EXPECT_EQ(member(g, 738)->value, 0);

  // The counters stay the same and only the status changes, so the missing message 166 is due to
  // the status alone.
  channel("STOPPED", 160, 9000, 13);
  qm_->endStatisticsInterval();
  EXPECT_EQ(command(statisticsMessages(), 166), nullptr) << "no instance runs";
}

TEST_F(StatisticsTest, AQueueWithStatisticsOffHasNoGroup) {
  VXHOBJ a = open("Q.A", VXOO_OUTPUT);
  VXHOBJ off = open("Q.OFF", VXOO_OUTPUT);
  // One non-persistent put goes to each queue, so the queue manager's total is 2 although only Q.A
  // gets a group.
  put(a, 10, VXPER_NOT_PERSISTENT);
  put(off, 10, VXPER_NOT_PERSISTENT);
  qm_->endStatisticsInterval();
  const auto messages = statisticsMessages();
  const vx::pcf::Message* queues = command(messages, 165);
  ASSERT_NE(queues, nullptr);
  const auto found = groups(*queues, 8011);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(member(*found[0], 2016)->trimmed(), "Q.A");
  ASSERT_NE(command(messages, 164), nullptr);
  EXPECT_EQ(values(*command(messages, 164), 735), (std::vector<VXLONG>{2, 0})) << "the VXI counts keep both";
}

}  // namespace
