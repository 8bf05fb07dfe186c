// Accounting of the queue manager's calls: the messages a connection gets on
// the accounting queue when it ends and when its interval ends.
#include <gtest/gtest.h>

#include "vx/names.h"
#include "vx/qm/accounting.h"
#include "vx/qm/events.h"
#include "vx/qm/queue_manager.h"
#include "vx/qm/testing/admin_queue_fixture.h"

namespace {

using vx::qm::events::setIntAttribute;
using vx::qm::testing::member;
using vx::qm::testing::values;

// The settings of one test's queue manager. The defaults switch both kinds of message on, with an
// interval too long to end by itself during a test.
struct Switches {
  VXLONG vxi = 1, queues = 1;
  VXLONG interval = 1800;
};

// Starts a queue manager with accounting set up and reads back what it wrote to the accounting
// queue.
class AccountingTest : public vx::qm::testing::AdminQueueTest {
 protected:
  // Q.A and Q.B keep the queue setting that the fixture gives them, while Q.OFF has accounting
  // switched off at the queue. The switches must be in the attributes before the queue manager
  // starts.
  void start(const Switches& s) {
    vx::qm::QMgrAttributes a = attributes();
    setIntAttribute(a.extra, vx::qm::accounting::kAcctVXI, s.vxi);
    setIntAttribute(a.extra, vx::qm::accounting::kAcctQueues, s.queues);
    setIntAttribute(a.extra, vx::qm::accounting::kAcctInterval, s.interval);
    std::map<std::string, vx::qm::Queue> q = queues(a, {"Q.A", "Q.B", "Q.OFF"});
    setIntAttribute(q["Q.OFF"].extra, vx::qm::accounting::kAcctQueues, 0);
    AdminQueueTest::start(a, q, "accounted", "server");
  }
  // The messages on the accounting queue, taken off it.
  std::vector<vx::pcf::Message> accountingMessages() { return adminMessages(vx::qm::accounting::kAccountingQueue); }
};

// Follows one connection from open to disconnection and checks both messages against the calls
// made. The numbers passed to find and member are PCF parameter ids.
TEST_F(AccountingTest, AConnectionThatEndsGetsOneMessageOfEachKind) {
  start({});
  VXHOBJ a = open("Q.A", VXOO_OUTPUT | VXOO_INPUT_SHARED);
  VXHOBJ b = open("Q.B", VXOO_OUTPUT | VXOO_INPUT_SHARED | VXOO_BROWSE);
  put(a, 100, VXPER_PERSISTENT);
  put(a, 300, VXPER_NOT_PERSISTENT);
  put(b, 50, VXPER_NOT_PERSISTENT);
  ASSERT_EQ(get(a).cc, VXCC_OK);
  ASSERT_EQ(get(a).cc, VXCC_OK);
  // The two messages on Q.A are gone by now, so this get fails and is counted as the one failed
  // get.
  EXPECT_EQ(get(a).rc, VXRC_NO_MSG_AVAILABLE);
  // Only Q.A is closed by a call. Q.B stays open, so that the disconnection can be seen not to
  // count as a close.
  qm_->close(app_, a, VXCO_NONE);
  EXPECT_TRUE(accountingMessages().empty()) << "nothing before the connection ends";
  ASSERT_EQ(qm_->disconnect(app_, true).cc, VXCC_OK);

  const auto messages = accountingMessages();
  ASSERT_EQ(messages.size(), 2u);
  const vx::pcf::Message& vxi = messages[0];
  EXPECT_EQ(vxi.header.Command, 167);
  EXPECT_EQ(vxi.header.Type, VXCFT_ACCOUNTING);
  EXPECT_EQ(vxi.header.Control, VXCFC_LAST);
  EXPECT_EQ(vxi.find(3024)->trimmed(), "accounted");
  EXPECT_EQ(vxi.find(1024)->value, 4242);
  EXPECT_EQ(vxi.find(7006)->text.size(), 24u);
  EXPECT_EQ(vxi.find(2711)->trimmed().size(), 10u);
  EXPECT_EQ(vxi.find(2712)->trimmed().size(), 8u);
  EXPECT_EQ(vxi.find(716)->value, 0) << "a normal disconnection";
  // The first of the 13 elements belongs to queues, object type 1. It counts both opens.
  std::vector<VXLONG> opens(13, 0);
  opens[0] = 2;
  EXPECT_EQ(values(vxi, 733), opens);
  std::vector<VXLONG> closes(13, 0);
  closes[0] = 1;
  EXPECT_EQ(values(vxi, 709), closes);
  // Pairs hold the messages that are not persistent first: the puts of 300 and 50 bytes make 2,
  // the persistent one of 100 bytes makes 1.
  EXPECT_EQ(values(vxi, 735), (std::vector<VXLONG>{2, 1}));
  EXPECT_EQ(values(vxi, 722), (std::vector<VXLONG>{1, 1}));
  EXPECT_EQ(vxi.find(725)->value, 1) << "the get of the empty queue";
  // Bytes put: 300 + 50 = 350 not persistent and 100 persistent. The bytes got below lack the 50,
  // since that message stays on Q.B.
  EXPECT_EQ(vxi.find(748)->values64, (std::vector<int64_t>{350, 100}));
  EXPECT_EQ(vxi.find(747)->values64, (std::vector<int64_t>{300, 100}));

  const vx::pcf::Message& queues = messages[1];
  EXPECT_EQ(queues.header.Command, 168);
  EXPECT_EQ(queues.find(732)->value, 2);
  EXPECT_EQ(queues.find(7006)->text, vxi.find(7006)->text);
  std::vector<const vx::pcf::Parameter*> groups;
  // One group per queue used. Q.A is expected first because the uses are kept in a std::map, which
  // is ordered by name.
  for (const auto& p : queues.parameters)
    if (p.id == 8010) groups.push_back(&p);
  ASSERT_EQ(groups.size(), 2u);
  const vx::pcf::Parameter& qa = *groups[0];
  EXPECT_EQ(member(qa, 2016)->trimmed(), "Q.A");
  EXPECT_EQ(member(qa, 733)->value, 1);
  EXPECT_EQ(member(qa, 709)->value, 1);
  EXPECT_EQ(member(qa, 735)->values, (std::vector<VXLONG>{1, 1}));
  // One message of each persistence went through Q.A, so smallest and largest size are the same.
  EXPECT_EQ(member(qa, 737)->values, (std::vector<VXLONG>{300, 100}));
  EXPECT_EQ(member(qa, 736)->values, (std::vector<VXLONG>{300, 100}));
  EXPECT_EQ(member(qa, 722)->values, (std::vector<VXLONG>{1, 1}));
  EXPECT_EQ(member(qa, 725)->value, 1);
  // The time on the queue depends on the clock, so only its lower bound can be checked.
  EXPECT_GE(member(qa, 741)->values[0], 0);
  EXPECT_EQ(member(*groups[1], 2016)->trimmed(), "Q.B");
  EXPECT_EQ(member(*groups[1], 709)->value, 0) << "closed only by the disconnection";
}

// Ends the interval by hand three times on one connection. The counts start again each time, while
// the sequence number in 1079 runs on across both kinds of message.
TEST_F(AccountingTest, TheIntervalEndsForAConnectionStillConnected) {
  start({});
  VXHOBJ a = open("Q.A", VXOO_OUTPUT);
  put(a, 10, VXPER_NOT_PERSISTENT);
  qm_->endAccountingInterval();
  auto messages = accountingMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].find(716), nullptr) << "still connected";
  EXPECT_EQ(values(messages[0], 735), (std::vector<VXLONG>{1, 0}));
  EXPECT_EQ(messages[0].find(1079)->value, 1);
  EXPECT_EQ(messages[1].find(1079)->value, 2);
  // Two puts after the first end: the next message must show 2 and not 3.
  put(a, 10, VXPER_NOT_PERSISTENT);
  put(a, 10, VXPER_NOT_PERSISTENT);
  qm_->endAccountingInterval();
  messages = accountingMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(values(messages[0], 735), (std::vector<VXLONG>{2, 0})) << "the counts started again";
  EXPECT_EQ(messages[0].find(1079)->value, 3);
  qm_->endAccountingInterval();
  messages = accountingMessages();
  ASSERT_EQ(messages.size(), 1u) << "no queue was used in the interval";
  EXPECT_EQ(messages[0].header.Command, 167);
}

// Each switch works alone, and with both off nothing is written. The disconnection is not a normal
// one here, which does not keep the messages back.
TEST_F(AccountingTest, SwitchesChooseTheMessages) {
  const struct {
    const char* what;
    Switches switches;
    std::vector<VXLONG> commands;
  } cases[] = {
      {"both off", {0, 0, 1800}, {}},
      {"VXI only", {1, 0, 1800}, {167}},
      {"queues only", {0, 1, 1800}, {168}},
  };
  for (const auto& c : cases) {
    start(c.switches);
    VXHOBJ a = open("Q.A", VXOO_OUTPUT);
    put(a, 10, VXPER_NOT_PERSISTENT);
    qm_->disconnect(app_, false);
    std::vector<VXLONG> commands;
    for (const auto& m : accountingMessages()) commands.push_back(m.header.Command);
    EXPECT_EQ(commands, c.commands) << c.what;
    // Ends this case's queue manager so that the next one starts afresh. The framework calls
    // TearDown once more after the test, so it has to allow a second call.
    TearDown();
  }
}

// With an interval of 0 each call ends the running interval before it counts itself: the open ends
// the one begun at the connect, the put ends the one that holds the open. Q.OFF is used in that
// second interval but filtered out, so no 168 is written.
TEST_F(AccountingTest, QueuesWithAccountingOffHaveNoGroupAndAnIntervalOfZeroEndsAtEveryCall) {
  start({1, 1, 0});
  VXHOBJ off = open("Q.OFF", VXOO_OUTPUT);
  put(off, 10, VXPER_NOT_PERSISTENT);
  const auto messages = accountingMessages();
  std::vector<VXLONG> commands;
  for (const auto& m : messages) commands.push_back(m.header.Command);
  EXPECT_EQ(commands, (std::vector<VXLONG>{167, 167})) << "the put ended the open's interval, then its own";
}

}  // namespace
