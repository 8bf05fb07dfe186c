// Accounting of the queue manager's calls: the messages a connection gets on
// the accounting queue when it ends and when its interval ends.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "vx/names.h"
#include "vx/qm/accounting.h"
#include "vx/qm/events.h"
#include "vx/qm/queue_manager.h"

namespace {

using vx::qm::events::setIntAttribute;

struct Switches {
  VXLONG vxi = 1, queues = 1;
  VXLONG interval = 1800;
};

class AccountingTest : public ::testing::Test {
 protected:
  void start(const Switches& s) {
    char pattern[] = "/tmp/vxacct.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    vx::qm::QMgrAttributes a;
    a.name = "QMA";
    a.owner = "tester";
    a.commandLevel = 600;
    setIntAttribute(a.extra, vx::qm::accounting::kAcctVXI, s.vxi);
    setIntAttribute(a.extra, vx::qm::accounting::kAcctQueues, s.queues);
    setIntAttribute(a.extra, vx::qm::accounting::kAcctInterval, s.interval);
    std::map<std::string, vx::qm::Queue> queues;
    vx::qm::addDefaultObjects(a, queues);
    for (const char* name : {"Q.A", "Q.B", "Q.OFF"}) {
      vx::qm::Queue q;
      q.name = name;
      queues[name] = q;
    }
    setIntAttribute(queues["Q.OFF"].extra, vx::qm::accounting::kAcctQueues, 0);
    qm_ = std::make_unique<vx::qm::QueueManager>(a, queues, dir_ + "/objects.ini", dir_);
    ASSERT_EQ(qm_->connect({"tester", "agent", 1, "internal"}, reader_).cc, VXCC_OK);
    ASSERT_EQ(qm_->connect({"tester", "accounted", 4242, "server"}, app_).cc, VXCC_OK);
  }
  void TearDown() override {
    qm_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  VXHOBJ open(const std::string& name, VXLONG options) {
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, name);
    VXHOBJ h = 0;
    EXPECT_EQ(qm_->open(app_, od, options, h).cc, VXCC_OK) << name;
    return h;
  }
  void put(VXHOBJ h, size_t size, VXLONG persistence) {
    VXMD md = VXMD_DEFAULT;
    md.Persistence = persistence;
    VXPMO pmo = VXPMO_DEFAULT;
    const std::vector<uint8_t> data(size, 'x');
    ASSERT_EQ(qm_->put(app_, h, md, pmo, data.data(), static_cast<VXLONG>(size)).cc, VXCC_OK);
  }
  vx::qm::Result get(VXHOBJ h) {
    VXMD md = VXMD_DEFAULT;
    VXGMO gmo = VXGMO_DEFAULT;
    std::vector<uint8_t> data;
    VXLONG length = 0;
    return qm_->get(app_, h, md, gmo, 65536, data, length, nullptr);
  }
  // The messages on the accounting queue, taken off it.
  std::vector<vx::pcf::Message> accountingMessages() {
    std::vector<vx::pcf::Message> out;
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, vx::qm::accounting::kAccountingQueue);
    VXHOBJ h = 0;
    EXPECT_EQ(qm_->open(reader_, od, VXOO_INPUT_SHARED, h).cc, VXCC_OK);
    for (;;) {
      VXMD md = VXMD_DEFAULT;
      VXGMO gmo = VXGMO_DEFAULT;
      std::vector<uint8_t> data;
      VXLONG length = 0;
      if (qm_->get(reader_, h, md, gmo, 65536, data, length, nullptr).cc != VXCC_OK) break;
      EXPECT_EQ(vx::fieldText(md.Format), "VXADMIN");
      vx::pcf::Message m;
      EXPECT_EQ(vx::pcf::parse(data.data(), data.size(), false, m), 0);
      out.push_back(m);
    }
    qm_->close(reader_, h, VXCO_NONE);
    return out;
  }

  std::string dir_;
  std::unique_ptr<vx::qm::QueueManager> qm_;
  int32_t reader_ = 0, app_ = 0;
};

std::vector<VXLONG> values(const vx::pcf::Message& m, VXLONG id) {
  const vx::pcf::Parameter* p = m.find(id);
  return p != nullptr ? p->values : std::vector<VXLONG>{};
}

const vx::pcf::Parameter* member(const vx::pcf::Parameter& group, VXLONG id) {
  for (const auto& p : group.members)
    if (p.id == id) return &p;
  return nullptr;
}

TEST_F(AccountingTest, AConnectionThatEndsGetsOneMessageOfEachKind) {
  start({});
  VXHOBJ a = open("Q.A", VXOO_OUTPUT | VXOO_INPUT_SHARED);
  VXHOBJ b = open("Q.B", VXOO_OUTPUT | VXOO_INPUT_SHARED | VXOO_BROWSE);
  put(a, 100, VXPER_PERSISTENT);
  put(a, 300, VXPER_NOT_PERSISTENT);
  put(b, 50, VXPER_NOT_PERSISTENT);
  ASSERT_EQ(get(a).cc, VXCC_OK);
  ASSERT_EQ(get(a).cc, VXCC_OK);
  EXPECT_EQ(get(a).rc, VXRC_NO_MSG_AVAILABLE);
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
  std::vector<VXLONG> opens(13, 0);
  opens[0] = 2;
  EXPECT_EQ(values(vxi, 733), opens);
  std::vector<VXLONG> closes(13, 0);
  closes[0] = 1;
  EXPECT_EQ(values(vxi, 709), closes);
  EXPECT_EQ(values(vxi, 735), (std::vector<VXLONG>{2, 1}));
  EXPECT_EQ(values(vxi, 722), (std::vector<VXLONG>{1, 1}));
  EXPECT_EQ(vxi.find(725)->value, 1) << "the get of the empty queue";
  EXPECT_EQ(vxi.find(748)->values64, (std::vector<int64_t>{350, 100}));
  EXPECT_EQ(vxi.find(747)->values64, (std::vector<int64_t>{300, 100}));

  const vx::pcf::Message& queues = messages[1];
  EXPECT_EQ(queues.header.Command, 168);
  EXPECT_EQ(queues.find(732)->value, 2);
  EXPECT_EQ(queues.find(7006)->text, vxi.find(7006)->text);
  std::vector<const vx::pcf::Parameter*> groups;
  for (const auto& p : queues.parameters)
    if (p.id == 8010) groups.push_back(&p);
  ASSERT_EQ(groups.size(), 2u);
  const vx::pcf::Parameter& qa = *groups[0];
  EXPECT_EQ(member(qa, 2016)->trimmed(), "Q.A");
  EXPECT_EQ(member(qa, 733)->value, 1);
  EXPECT_EQ(member(qa, 709)->value, 1);
  EXPECT_EQ(member(qa, 735)->values, (std::vector<VXLONG>{1, 1}));
  EXPECT_EQ(member(qa, 737)->values, (std::vector<VXLONG>{300, 100}));
  EXPECT_EQ(member(qa, 736)->values, (std::vector<VXLONG>{300, 100}));
  EXPECT_EQ(member(qa, 722)->values, (std::vector<VXLONG>{1, 1}));
  EXPECT_EQ(member(qa, 725)->value, 1);
  EXPECT_GE(member(qa, 741)->values[0], 0);
  EXPECT_EQ(member(*groups[1], 2016)->trimmed(), "Q.B");
  EXPECT_EQ(member(*groups[1], 709)->value, 0) << "closed only by the disconnection";
}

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
    TearDown();
  }
}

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
