// The broker collector: its names, construction statuses, the slots of its
// sub-collectors through initialisation, cycles and clean-up, the broker's
// activity and its XML element.
#include "zbn/broker/broker_collector.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "zbn/broker/testing/accounting_publication.h"
#include "zbn/runtime/testing/private_root.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/broker/testing/pubsub_publication.h"
#include "zbn/broker/testing/statistics_publication.h"
#include "zbn/broker/broker_events.h"
#include "zbn/broker/flow_accounting.h"
#include "zbn/broker/pubsub_statistics.h"
#include "zbn/link/dispatcher.h"

namespace zbn {
namespace {

// The log shared by all recording sub-collectors, in the order of their calls, with entries such
// as "init:2". It is global because a slot factory receives nothing but the collector and couldn't
// hand over a log of the test's own.
std::vector<std::string> gCalls;
// The number of the slot whose initialize() is to fail. Slots count from 0, so -1 matches none.
int gFailInitialize = -1;
int gFailCycle = -1;

// Does no work of its own: it logs each call under its slot number and can be made to fail in one
// chosen slot, which makes the order and reach of the collector's calls visible.
class RecordingSubCollector : public ZBN_Broker_Sub_Collector {
 public:
  RecordingSubCollector(ZBN_Broker_Collector* collector, int slot) : ZBN_Broker_Sub_Collector(collector), slot_(slot) {}
  int initialize() override { return record("init", gFailInitialize); }
  int processCycle() override { return record("cycle", gFailCycle); }
  int cleanup() override { return record("cleanup", -1); }
  void stopWaiting() override { record("stop", -1); }

 private:
  // Logs before it decides on the result, so a failing call is in the log too. Clean-up and stop
  // pass -1 and therefore never fail.
  int record(const char* what, int failing) {
    gCalls.push_back(std::string(what) + ":" + std::to_string(slot_));
    return slot_ == failing ? 301 : 0;
  }
  int slot_;
};

// The slot number is a template argument because a factory is a plain function that takes only the
// collector. Each instance is a separate function that knows its slot.
template <int Slot>
ZBN_Broker_Sub_Collector* makeRecording(ZBN_Broker_Collector* collector) {
  return new RecordingSubCollector(collector, Slot);
}

class TestBrokerCollector : public ZBN_Broker_Collector {
 public:
  using ZBN_Broker_Collector::ZBN_Broker_Collector;
  // Returned by initXMLParser(). With 0, initCollector() is expected to give 306.
  int xmlReady = 1;
  // Counts the calls of lookupBroker(), which shows when the collector answers from its cache.
  int lookups = 0;
  bool found = true;
  int active = 1;
  std::string uuid;

 protected:
  int initXMLParser() override { return xmlReady; }
  void termXMLParser() override {}
  // Fills the state from the test's settings even when it reports the broker as not found, so the
  // collector has to go by the result.
  bool lookupBroker(DiscoveredState& state) override {
    ++lookups;
    state.active = active;
    state.uuid = uuid;
    state.uuidNative = uuid;
    return found;
  }
};

class BrokerCollector : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls.clear();
    gFailInitialize = gFailCycle = -1;
    // The factories belong to the class and not to a collector, so they must be in place before a
    // test calls initCollector().
    ZBN_Broker_Collector::slotFactory(0) = makeRecording<0>;
    ZBN_Broker_Collector::slotFactory(1) = makeRecording<1>;
    ZBN_Broker_Collector::slotFactory(2) = makeRecording<2>;
    ZBN_Broker_Collector::slotFactory(3) = makeRecording<3>;
    // Slots 4 to 6 stay empty, as for sub-collectors not built yet.
    ZBN_Broker_Collector::slotFactory(7) = makeRecording<7>;
  }
  void TearDown() override {
    // Clears every slot, including those a test set itself, because the factories outlive the
    // fixture and would be seen by the next test.
    for (int slot = 0; slot < ZBN_Broker_Collector::kSlots; ++slot) ZBN_Broker_Collector::slotFactory(slot) = nullptr;
  }
  testing::PrivateRoot root_;
  testing::MessageCapture capture_;
  char name_[8] = "BRK1";
};

// Picks the entries of one kind and returns their slots as text: "cycle:1" gives "1" for "cycle".
// rfind with position 0 can match only at the start, so it serves as a prefix test.
std::vector<std::string> callsOf(const char* what) {
  std::vector<std::string> calls;
  for (const std::string& call : gCalls) {
    if (call.rfind(what, 0) == 0) calls.push_back(call.substr(call.find(':') + 1));
  }
  return calls;
}

TEST_F(BrokerCollector, EmptySlotsArePassedOverAndAFailingSlotStopsTheRest) {
  ZBN_Qmgr_Dispatcher dispatcher("QMX", "ZBN.AGENT.REPLY.QUEUE", "SYSTEM.BROKER.MODEL.QUEUE");
  TestBrokerCollector collector(name_, name_, 1, &dispatcher, 15, 60, 10, 10);
  ASSERT_EQ(collector.getCollectorStatus(), 0);
  gFailInitialize = 2;
  EXPECT_EQ(collector.initCollector(), 301);
  EXPECT_EQ(callsOf("init"), (std::vector<std::string>{"0", "1", "2"}));
  // Slot 3 exists although initialisation stopped at slot 2, so the sub-collectors are all created
  // before the first of them is initialised.
  EXPECT_NE(collector.getSlot(3), nullptr) << "created but not initialised";
  EXPECT_EQ(collector.getSlot(4), nullptr);
  gFailCycle = 1;
  EXPECT_EQ(collector.runCycle(), 301);
  EXPECT_EQ(callsOf("cycle"), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(collector.cleanupCollector(), 0);
  // Clean-up reaches slots 3 and 7 too, which were created but never initialised. A
  // sub-collector's cleanup() must therefore cope with not having been initialised.
  EXPECT_EQ(callsOf("cleanup"), (std::vector<std::string>{"0", "1", "2", "3", "7"}));
  // The dispatcher is a local object, so its thread has to end before the test returns and
  // destroys it.
  dispatcher.waitForThreadToFinish();
}

// A stop reaches every sub-collector at once, from the stopping thread,
// before the collector's own thread ends: the commands and samples waiting
// on them (holding the agent's subnode lock, which the stop needs next) wake.
TEST_F(BrokerCollector, TheStopWakesTheWaitsOfEverySubCollectorAtOnce) {
  ZBN_Qmgr_Dispatcher dispatcher("QMX", "ZBN.AGENT.REPLY.QUEUE", "SYSTEM.BROKER.MODEL.QUEUE");
  TestBrokerCollector collector(name_, name_, 1, &dispatcher, 15, 60, 10, 10);
  ASSERT_EQ(collector.initCollector(), 0);
  EXPECT_TRUE(callsOf("stop").empty());
  collector.termCollector();
  EXPECT_EQ(callsOf("stop"), (std::vector<std::string>{"0", "1", "2", "3", "7"}));
  EXPECT_TRUE(callsOf("cleanup").empty()) << "the collector's own clean-up comes later, on its thread";
  EXPECT_EQ(collector.cleanupCollector(), 0);
  dispatcher.waitForThreadToFinish();
}

TEST_F(BrokerCollector, ConstructionAndInitialisationFailures) {
  ZBN_Qmgr_Dispatcher usable("QMX", "R", "M");
  ZBN_Qmgr_Dispatcher unusable("", "R", "M");
  char empty[1] = "";
  struct Case {
    const char* what;
    char* name;
    ZBN_Qmgr_Dispatcher* dispatcher;
    int xmlReady;
    // The status straight after construction. Only the empty name is found that early, and
    // initCollector() then repeats its 309. The other two failures show up only in
    // initCollector().
    int status;
    int init;
  } cases[] = {
      {"empty name", empty, &usable, 1, 309, 309},
      {"XML layer not ready", name_, &usable, 0, 0, 306},
      {"dispatcher unusable", name_, &unusable, 1, 0, 303},
  };
  for (const Case& c : cases) {
    gCalls.clear();
    TestBrokerCollector collector(c.name, c.name, 1, c.dispatcher, 15, 60, 10, 10);
    collector.xmlReady = c.xmlReady;
    EXPECT_EQ(collector.getCollectorStatus(), c.status) << c.what;
    EXPECT_EQ(collector.initCollector(), c.init) << c.what;
    EXPECT_TRUE(gCalls.empty()) << c.what << ": no sub-collector made";
    // Clean-up has to succeed after a failed construction or initialisation as well.
    EXPECT_EQ(collector.cleanupCollector(), 0) << c.what;
  }
  const std::vector<std::string> ids = capture_.ids();
  EXPECT_NE(std::find(ids.begin(), ids.end(), "ZBNA049E"), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), "ZBNA015E"), ids.end());
}

TEST_F(BrokerCollector, ActivityIsReadOncePerFullCycle) {
  TestBrokerCollector collector(name_, name_, 1, nullptr, 15, 60, 10, 10);
  EXPECT_EQ(collector.isBrokerActive(), 1);
  EXPECT_EQ(collector.isBrokerActive(), 1);
  EXPECT_EQ(collector.lookups, 1);
  collector.active = 0;
  // The source already says 0, but the answer of the first lookup holds until runCycle() has been
  // called.
  EXPECT_EQ(collector.isBrokerActive(), 1) << "cached within the cycle";
  collector.runCycle();
  EXPECT_EQ(collector.isBrokerActive(), 0);
  EXPECT_EQ(collector.isBrokerActiveWithoutUpdate(), 0);
  collector.found = false;
  collector.runCycle();
  EXPECT_EQ(collector.isBrokerActive(), 0) << "not discovered";
  collector.found = true;
  collector.active = 1;
  collector.runCycle();
  EXPECT_EQ(collector.isBrokerActive(), 1);
  // One lookup before the first cycle and one for each of the three runCycle() calls. The repeated
  // questions in between added none.
  EXPECT_EQ(collector.lookups, 4);
  const std::vector<std::string> ids = capture_.ids();
  // One for the broker reported inactive and one for the broker not found.
  // isBrokerActiveWithoutUpdate() also answered 0 but added no message.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "ZBNA099W"), 2) << "on each check that finds it inactive";
}

TEST_F(BrokerCollector, NamesArePaddedAndCutAt256) {
  std::string longName(300, 'N');
  TestBrokerCollector collector(longName.data(), longName.data(), 1, nullptr, 15, 60, 10, 10);
  // The name has 300 characters, and only the padded form is cut. The plain name keeps its full
  // length.
  EXPECT_EQ(std::string(collector.getBrokerNamePadded()), std::string(256, 'N'));
  EXPECT_EQ(std::string(collector.getBrokerName()), longName);
  TestBrokerCollector shortOne(name_, name_, 1, nullptr, 15, 60, 10, 10);
  // Four characters and 252 blanks make up the 256.
  EXPECT_EQ(std::string(shortOne.getBrokerNameNativePadded()), "BRK1" + std::string(252, ' '));
  EXPECT_STREQ(shortOne.getNodeType(), "ZBNB");
}

TEST_F(BrokerCollector, TheXMLElementExistsOnceTheUUIDIsKnown) {
  TestBrokerCollector collector(name_, name_, 1, nullptr, 15, 60, 10, 10);
  EXPECT_EQ(collector.getBrokerXMLElement(), nullptr);
  EXPECT_STREQ(collector.getBrokerUUID(), "");
  collector.uuid = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  // Called for its side effect: the lookup behind it is what brings the UUID to the collector.
  collector.isBrokerActive();
  const char* element = collector.getBrokerXMLElement();
  ASSERT_NE(element, nullptr);
  EXPECT_STREQ(element, "<Broker uuid=\"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\" label=\"BRK1\" version=\"1\">");
  // Compares the pointers, not the text, so a second build with the same contents would fail.
  EXPECT_EQ(collector.getBrokerXMLElement(), element) << "built once";
  collector.uuid = "ffffffff-4b5a-6978-8796-a5b4c3d2e1f0";
  collector.runCycle();
  collector.isBrokerActive();
  EXPECT_STREQ(collector.getBrokerUUID(), "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0") << "never replaced";
}

TEST_F(BrokerCollector, ForwardersAnswerAsWithoutTheirSubCollectors) {
  TestBrokerCollector collector(name_, name_, 1, nullptr, 15, 60, 10, 10);
  EXPECT_EQ(collector.resetStatistics(), 611);
  EXPECT_EQ(collector.sampleUserStatistics(name_), 611);
  collector.takeAction(nullptr, 1, name_);
  collector.setStatsHistoryCycle(60);
  // Slot 4 is empty here, so the cycle went nowhere, yet history is on.
  EXPECT_EQ(collector.isStatsHistoryOn(), 1);
}

// The accounting and publish/subscribe statistics sub-collectors listen to
// the events sub-collector of their broker from initialisation to clean-up.
TEST_F(BrokerCollector, StatisticsSubCollectorsListenToTheBrokerEvents) {
  // Replaces the recording factories of slots 1 and 7 and fills slot 6, which is otherwise empty.
  // This must happen before initCollector() creates the sub-collectors.
  ZBN_Broker_Collector::slotFactory(1) = ZBN_Broker_Events::create;
  ZBN_Broker_Collector::slotFactory(6) = ZBN_MFlow_Accounting::create;
  ZBN_Broker_Collector::slotFactory(7) = ZBN_PubSub_Statistics::create;
  ZBN_Qmgr_Dispatcher dispatcher("QMX", "ZBN.AGENT.REPLY.QUEUE", "SYSTEM.BROKER.MODEL.QUEUE");
  TestBrokerCollector collector(name_, name_, 1, &dispatcher, 15, 60, 10, 10);
  ASSERT_EQ(collector.initCollector(), 0);
  ASSERT_NE(collector.getBrokerEvents(), nullptr);
  {
    // Both publications are destroyed at the end of this block, before the lookups below, so the
    // listeners must have taken over what they need by then.
    testing::ParsedPublication accounting(testing::AccountingPublication{}.body());
    collector.getBrokerEvents()->createBrokerEvent("$SYS/Broker/BRK1/StatisticsAccounting/Snapshot/EG1/MF1",
                                                   accounting.document(), accounting.message(), 0);
    testing::ParsedPublication statistics(testing::statisticsBody("EG1", "2026-12-14 10:00:00", 5));
    collector.getBrokerEvents()->createBrokerEvent("$SYS/Broker/BRK1/ExecutionGroup/EG1/Statistics",
                                                   statistics.document(), statistics.message(), 0);
  }
  EXPECT_NE(dynamic_cast<ZBN_MFlow_Accounting*>(collector.getSlot(6))->findEgroup("EG1"), nullptr);
  EXPECT_NE(dynamic_cast<ZBN_PubSub_Statistics*>(collector.getSlot(7))->findEgroup("EG1"), nullptr);
  EXPECT_EQ(collector.cleanupCollector(), 0);
  dispatcher.waitForThreadToFinish();
}

}  // namespace
}  // namespace zbn
