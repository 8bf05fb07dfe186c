// Event messages of the queue manager: performance events raised by queue
// depths and their switches, channel events, and the scenario control's events.
#include "vx/qm/events.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "vx/names.h"
#include "vx/qm/queue_manager.h"

namespace {

using vx::qm::AdminState;
using vx::qm::events::intAttribute;
using vx::qm::events::setIntAttribute;
namespace pcf = vx::pcf;

const char* kPerf = "SYSTEM.ADMIN.PERFM.EVENT";
const char* kChannelEvents = "SYSTEM.ADMIN.CHANNEL.EVENT";
const char* kQueue = "EV.Q";

// The descriptor is kept with the parsed body because the tests check fields of both.
struct Received {
  VXMD md;
  pcf::Message event;
};

// Gives each test its own queue manager in a temporary directory, with both kinds of events
// switched on. The test queue holds 3 messages with limits of 60 and 40 per cent, so high is due
// from 2 messages up and low from 1 down.
class StandInEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
    char pattern[] = "/tmp/vxev.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    vx::qm::QMgrAttributes a;
    a.name = "QMT";
    a.owner = "tester";
    // Both switches count as 0 when missing, so without these two lines no event would be raised.
    setIntAttribute(a.extra, 53, 1);  // PERFMEV
    setIntAttribute(a.extra, 73, 1);  // CHLEV
    std::map<std::string, vx::qm::Queue> queues;
    vx::qm::addDefaultObjects(a, queues);
    vx::qm::Queue q;
    q.name = kQueue;
    q.maxDepth = 3;
    setIntAttribute(q.extra, 40, 60);  // QDEPTHHI
    setIntAttribute(q.extra, 41, 40);  // QDEPTHLO
    queues[q.name] = q;
    qm_ = std::make_unique<vx::qm::QueueManager>(a, queues, dir_ + "/objects.ini", dir_);
    vx::qm::ConnectionInfo info{"tester", "unit", 1, "internal"};
    ASSERT_EQ(qm_->connect(info, conn_).cc, VXCC_OK);
    // One handle serves put() and get(), so both act on the same queue.
    queue_ = open(kQueue, VXOO_OUTPUT | VXOO_INPUT_SHARED);
  }
  void TearDown() override { system(("rm -rf " + dir_).c_str()); }

  VXHOBJ open(const std::string& name, VXLONG options) {
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, name);
    VXHOBJ h = 0;
    EXPECT_EQ(qm_->open(conn_, od, options, h).cc, VXCC_OK) << name;
    return h;
  }
  // Returns the reason instead of checking it, since some tests expect the put to be refused.
  VXLONG put() {
    VXMD md = VXMD_DEFAULT;
    VXPMO pmo = VXPMO_DEFAULT;
    const std::string text = "m";
    return qm_->put(conn_, queue_, md, pmo, reinterpret_cast<const uint8_t*>(text.data()), 1).rc;
  }
  void get() {
    VXMD md = VXMD_DEFAULT;
    VXGMO gmo = VXGMO_DEFAULT;
    std::vector<uint8_t> data;
    VXLONG length = 0;
    // The assertion ends only this helper; the calling test runs on, marked as failed.
    ASSERT_EQ(qm_->get(conn_, queue_, md, gmo, 100, data, length, nullptr).cc, VXCC_OK);
  }
  // Takes every event message off the queue.
  std::vector<Received> events(const char* queue) {
    std::vector<Received> all;
    VXHOBJ h = open(queue, VXOO_INPUT_SHARED);
    for (;;) {
      // Descriptor and event start afresh for each message, as each pair is moved into the result.
      Received r{VXMD_DEFAULT, {}};
      VXGMO gmo = VXGMO_DEFAULT;
      std::vector<uint8_t> data;
      VXLONG length = 0;
      // The first get that fails ends the loop, normally because the queue is empty.
      if (qm_->get(conn_, h, r.md, gmo, 65536, data, length, nullptr).cc != VXCC_OK) break;
      // The descriptor's encoding tells the parser which byte order the data has.
      EXPECT_EQ(pcf::parse(data.data(), data.size(), r.md.Encoding == VXENC_NORMAL, r.event), VXRC_NONE);
      all.push_back(std::move(r));
    }
    VXLONG none = 0;
    qm_->close(conn_, h, none);
    return all;
  }
  // Empties the queue as well, so a second call sees only events raised since the first.
  std::vector<VXLONG> reasons(const char* queue) {
    std::vector<VXLONG> all;
    for (const Received& r : events(queue)) all.push_back(r.event.header.Reason);
    return all;
  }
  // Changes the attribute through administer, on the queue manager's own copy of the queue; the q
  // built in SetUp was only copied from.
  void setQueueSwitch(VXLONG id, VXLONG value) {
    qm_->administer([&](AdminState& s) {
      setIntAttribute(s.queues[kQueue].extra, id, value);
      return 0;
    });
  }

  std::string dir_;
  std::unique_ptr<vx::qm::QueueManager> qm_;
  int32_t conn_ = 0;
  VXHOBJ queue_ = 0;
};

TEST_F(StandInEventsTest, QueueFullIsNotRepeatedUntilEnabledAgain) {
  // Three messages fill the queue. The first refused put raises the event and disarms it, so the
  // second refusal adds nothing.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(put(), VXRC_NONE);
  EXPECT_EQ(put(), VXRC_Q_FULL);
  EXPECT_EQ(put(), VXRC_Q_FULL);
  const std::vector<Received> first = events(kPerf);
  ASSERT_EQ(first.size(), 1u);
  const Received& full = first[0];
  EXPECT_EQ(std::string(full.md.Format, 8), "VXEVENT ");
  EXPECT_EQ(full.md.MsgType, VXMT_DATAGRAM);
  EXPECT_EQ(full.event.header.Type, VXCFT_EVENT);
  EXPECT_EQ(full.event.header.MsgSeqNumber, 1);
  EXPECT_EQ(full.event.header.Control, VXCFC_LAST);
  EXPECT_EQ(full.event.header.Command, VXCMD_PERFM_EVENT);
  EXPECT_EQ(full.event.header.Reason, 2053);
  // The queue manager's name, the queue's name and four statistics make six.
  ASSERT_GE(full.event.parameters.size(), 6u);
  EXPECT_EQ(full.event.parameters[0].id, 2015);
  EXPECT_EQ(full.event.parameters[0].trimmed(), "QMT");
  EXPECT_EQ(full.event.find(2016)->trimmed(), kQueue);
  // The highest depth and the count of messages put are both 3, as refused puts are not counted;
  // nothing was taken off.
  EXPECT_EQ(full.event.find(36)->value, 3);
  EXPECT_EQ(full.event.find(37)->value, 3);
  EXPECT_EQ(full.event.find(38)->value, 0);

  setQueueSwitch(42, 1);  // a change-queue command enables it again
  EXPECT_EQ(put(), VXRC_Q_FULL);
  const std::vector<Received> again = events(kPerf);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].event.find(37)->value, 0) << "the statistics started again with the first event";
}

TEST_F(StandInEventsTest, DepthHighAndLowAlternate) {
  // Only high is armed here; low becomes armed when the high event is raised.
  setQueueSwitch(43, 1);  // QDPHIEV
  put();
  // One message of 3 is 100 against 180, below the high limit.
  EXPECT_TRUE(reasons(kPerf).empty());
  put();  // 2 of 3: at 60 per cent
  EXPECT_EQ(reasons(kPerf), std::vector<VXLONG>{2224});
  // The queue is now full, but high has been disarmed and no put was refused, so this raises
  // nothing.
  put();
  get();  // 2 of 3: above 40 per cent
  EXPECT_TRUE(reasons(kPerf).empty());
  get();  // 1 of 3
  // 100 is within 120, so low is raised, and this arms high again.
  EXPECT_EQ(reasons(kPerf), std::vector<VXLONG>{2225});
  get();
  // The queue is empty at this point. The first put stays below the limit and the second reaches
  // it.
  put();
  put();
  EXPECT_EQ(reasons(kPerf), std::vector<VXLONG>{2224}) << "low enabled high again";
}

TEST_F(StandInEventsTest, WithoutPerformanceEventsNothingIsRaised) {
  qm_->administer([](AdminState& s) {
    setIntAttribute(s.qmgr.extra, 53, 0);
    return 0;
  });
  // The fourth put is refused, which would raise the queue full event, armed by default, if
  // attribute 53 were still 1.
  for (int i = 0; i < 4; ++i) put();
  EXPECT_TRUE(reasons(kPerf).empty());
}

TEST_F(StandInEventsTest, ChannelInstancesEnteringAndLeavingRunning) {
  qm_->administer([](AdminState& s) {
    vx::qm::AdminObject channel;
    channel.name = "CH1";
    // This connection is expected in the events of the instance whose own connection is empty.
    channel.attributes[3506] = pcf::Parameter::string(3506, "host(1414)");
    s.definitions.objects[vx::qm::ObjectKind::Channel]["CH1"] = channel;
    return 0;
  });
  auto setStatus = [&](const std::string& connection, VXLONG status) {
    // Each change is a separate administer call, so each transition is noticed by itself.
    qm_->administer([&](AdminState& s) {
      s.runtime.channels["CH1"][connection].status = status;
      return 0;
    });
  };
  setStatus("", VXCHS_RUNNING);
  setStatus("other(1)", VXCHS_RUNNING);
  setStatus("", VXCHS_STOPPED);
  // Removing the channel stops "other(1)", which was still running. The other instance had already
  // stopped, so it is not reported twice.
  qm_->administer([](AdminState& s) { return s.runtime.channels.erase("CH1"); });
  const std::vector<Received> all = events(kChannelEvents);
  ASSERT_EQ(all.size(), 4u);
  const std::vector<std::pair<VXLONG, std::string>> want = {
      {2282, "host(1414)"}, {2282, "other(1)"}, {2283, "host(1414)"}, {2283, "other(1)"}};
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].event.header.Reason, want[i].first) << i;
    EXPECT_EQ(all[i].event.header.Command, VXCMD_CHANNEL_EVENT) << i;
    EXPECT_EQ(all[i].event.find(3501)->trimmed(), "CH1") << i;
    // The name is padded to its full width of 20.
    EXPECT_EQ(all[i].event.find(3501)->text.size(), 20u) << i;
    EXPECT_EQ(all[i].event.find(3506)->trimmed(), want[i].second) << i;
  }
}

// Needs no queue manager: parseScenario and eventMessage work on their arguments alone.
TEST(StandInEventScenario, EveryItemKind) {
  std::string queue;
  pcf::Message event;
  bool swap = false;
  const std::vector<std::string> words = {"event", "SYSTEM.ADMIN.QMGR.EVENT", "2368", "seq=2", "i:1020=5",
                                          "l:1016=1,2", "s:3024=A+B", "x:2094=C3A9@1208"};
  ASSERT_EQ(vx::qm::events::parseScenario(words, "QMT", queue, event, swap), VXRC_NONE);
  EXPECT_EQ(queue, "SYSTEM.ADMIN.QMGR.EVENT");
  EXPECT_FALSE(swap);
  EXPECT_EQ(event.header.Reason, 2368);
  EXPECT_EQ(event.header.MsgSeqNumber, 2);
  EXPECT_EQ(event.header.Type, VXCFT_EVENT);
  EXPECT_EQ(event.header.Command, VXCMD_Q_MGR_EVENT);
  // The name and one parameter for each of the i, l, s and x items; seq= changes only the header.
  ASSERT_EQ(event.parameters.size(), 5u);
  EXPECT_EQ(event.parameters[0].trimmed(), "QMT");
  EXPECT_EQ(event.find(1020)->value, 5);
  EXPECT_EQ(event.find(1016)->values, (std::vector<VXLONG>{1, 2}));
  EXPECT_EQ(event.find(3024)->text, "A B");
  EXPECT_EQ(event.find(2094)->text, "\xC3\xA9");
  EXPECT_EQ(event.find(2094)->ccsid, 1208);

  ASSERT_EQ(vx::qm::events::parseScenario({"event", "Q", "2053", "bare", "type=1", "swap"}, "QMT", queue, event, swap),
            VXRC_NONE);
  EXPECT_TRUE(swap);
  // The event of the earlier call is replaced, not added to, and bare leaves out the name.
  EXPECT_TRUE(event.parameters.empty());
  EXPECT_EQ(event.header.Type, 1);
  const vx::qm::Message swapped = vx::qm::events::eventMessage(event, true, 819);
  EXPECT_EQ(swapped.md.Encoding, VXENC_NORMAL);
  // With no parameters the data is the header alone, 36 bytes.
  EXPECT_EQ(swapped.data.size(), 36u);
  EXPECT_EQ(swapped.data[3], 1) << "big-endian Type";

  // Each item fails at a different check: a value that is no number, an unknown kind, an odd count
  // of hex digits, an empty number, an empty list element and a missing colon.
  for (const char* bad : {"i:1020=x", "q:1=2", "x:2094=ABC", "seq=", "l:1016=1,,2", "s1=2"}) {
    EXPECT_EQ(vx::qm::events::parseScenario({"event", "Q", "2053", bad}, "QMT", queue, event, swap),
              VXRC_OPTIONS_ERROR)
        << bad;
  }
}

}  // namespace
