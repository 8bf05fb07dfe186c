// The publish/subscribe definitions sub-collector against a dispatcher
// double and a scripted broker: the three reports and their completion, the
// configuration manager's queue manager, events, failures, and the
// retained-publication refresh with its bounded wait.
#include "zbn/broker/pubsub_definitions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clock/clock.h"
#include "zbn/runtime/testing/agent_double.h"
#include "zbn/broker/testing/definitions_harness.h"
#include "zbn/runtime/testing/dispatcher_double.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/runtime/xml_reply.h"

namespace zbn {
namespace {

using testing::commandText;
using testing::kBrokerUuid;
using testing::TestCollector;

using TestDSE = testing::TestDseDefinitions;
using testing::DseScript;

class DseDefinitions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ZBN_XML_ReplyMessage::initXMLParser(), 1);
    agent_.nodeSet = 1;
    agent_.setParmsDocument("<parameters maximumCommandRetryCount=\"3\"/>");
    agent_.install();
    collector_.isBrokerActive();
    dse_ = std::make_unique<TestDSE>(&collector_, &dispatcher_);
    ASSERT_EQ(dse_->initialize(), 0);
  }
  void TearDown() override {
    dse_.reset();
    ZBN_XML_ReplyMessage::termXMLParser();
  }
  // Answers the requests the dispatcher holds whose text contains what (all
  // when empty), as the receiver hands them back.
  int answer(const std::string& what = "") {
    std::vector<ZBN_Qmgr_Request*> kept, answered;
    for (ZBN_Qmgr_Request* r : dispatcher_.pending)
      (what.empty() || commandText(r).find(what) != std::string::npos ? answered : kept).push_back(r);
    dispatcher_.pending = kept;
    for (ZBN_Qmgr_Request* r : answered) {
      testing::deliverReply(*dse_, r, script_.reply(commandText(r)));
    }
    return static_cast<int>(answered.size());
  }
  void load() {
    ASSERT_EQ(dse_->processCycle(), 0);
    answer();
    ASSERT_EQ(dse_->processCycle(), 0);
  }
  size_t count(const std::string& key) {
    size_t n = 0;
    for (const auto& m : capture_.messages()) n += m.key == key ? 1 : 0;
    return n;
  }
  void event(const char* type) {
    zbn_zbntbrev_data_t row;
    std::memset(&row, ' ', sizeof row);
    std::memcpy(row.brev_type, type, std::strlen(type));
    dse_->processEvent(&row, nullptr, nullptr, 0);
  }
  ZBN_Defined_Broker* tree() { return collector_.getDefinedBroker(); }

  testing::MessageCapture capture_;
  testing::AgentDouble agent_;
  testing::DispatcherDouble dispatcher_;
  char name_[8] = "BRK1";
  TestCollector collector_{name_};
  DseScript script_;
  std::unique_ptr<TestDSE> dse_;
};

TEST_F(DseDefinitions, TheThreeReportsBuildTheTreeAndComplete) {
  ASSERT_EQ(dse_->processCycle(), 0);
  ASSERT_EQ(dispatcher_.pending.size(), 3u);
  EXPECT_NE(commandText(dispatcher_.pending[0]).find("<ControlGroup><DynamicSubscriptionEngine><Report recursive="
                                                     "\"yes\"><AllNeighbours/></Report></DynamicSubscriptionEngine>"
                                                     "</ControlGroup></Broker>"),
            std::string::npos);
  EXPECT_NE(commandText(dispatcher_.pending[1]).find("<AllTopics/>"), std::string::npos);
  EXPECT_NE(commandText(dispatcher_.pending[2]).find("<AllRetainedPublications/>"), std::string::npos);
  answer();
  ASSERT_EQ(dse_->processCycle(), 0);
  EXPECT_EQ(dse_->isFirstLoadComplete(), 1);
  EXPECT_STREQ(tree()->configMgrQmgrName, "CFGQM");
  EXPECT_EQ(count("zbnadsed.009"), 0u);
  ASSERT_NE(tree()->neighbors, nullptr);
  ASSERT_EQ(tree()->neighbors->entries(), 1u);
  ZBN_Defined_Object* n1 = tree()->neighbors->member(0);
  EXPECT_STREQ(n1->label, "N1");
  EXPECT_STREQ(n1->uuid, "c-1");
  ASSERT_EQ(n1->children->entries(), 2u);
  EXPECT_STREQ(static_cast<ZBN_Defined_BrokerConnection*>(n1->children->member(0))->queueManagerName, "QMA");
  ASSERT_NE(tree()->topics, nullptr);
  EXPECT_EQ(tree()->topics->entries(), 3u);
  // The configuration manager's client identifier is kept whole.
  auto* status = static_cast<ZBN_Defined_Topic*>(tree()->topics->findLabel("$SYS/Broker/+/Status"));
  ASSERT_NE(status, nullptr);
  EXPECT_STREQ(status->children->member(0)->label, "CM:CFGQM:SYSTEM.BROKER.ADMIN.REPLY");
  // Nothing more is sent until an event asks for it.
  ASSERT_EQ(dse_->processCycle(), 0);
  EXPECT_TRUE(dispatcher_.pending.empty());
}

TEST_F(DseDefinitions, ConfigurationManagerClientIdentifiers) {
  struct Case {
    const char* clientId;
    const char* qmgr;
  };
  const Case cases[] = {
      {"CM:CFGQM:SYSTEM.BROKER.ADMIN.REPLY", "CFGQM"},
      {"::CM::CFGQM:SYSTEM.BROKER.ADMIN.REPLY:", "CFGQM"},
      {"CM:CFGQM", ""},
      {"CM:SYSTEM.BROKER.ADMIN.REPLY", ""},
      {"CM:SYSTEM.BROKER.ADMIN.REPLY:X", ""},
      {"CM:CFGQM:SYSTEM.BROKER.ADMIN.REPLY:more", "CFGQM"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ZBN_DSE_Definitions::configMgrQmgrOf(c.clientId), c.qmgr) << c.clientId;
}

TEST_F(DseDefinitions, WithoutConfigurationManagerEveryCompletionWarns) {
  script_.topics = "<Topic name=\"other\"><Subscription clientId=\"CM:CFGQM:SYSTEM.BROKER.ADMIN.REPLY\"/></Topic>";
  load();
  EXPECT_EQ(dse_->isFirstLoadComplete(), 1);
  EXPECT_STREQ(tree()->configMgrQmgrName, "");
  EXPECT_EQ(count("zbnadsed.009"), 1u);
  event("Neighbour");
  event("Topic/x");
  load();
  EXPECT_EQ(count("zbnadsed.009"), 2u);
}

TEST_F(DseDefinitions, EventsReadTheirReportsAgainAndCompletionNeedsAllThree) {
  load();
  ASSERT_EQ(count("zbnadsed.009"), 0u);
  tree()->configMgrQmgrName[0] = '\0';  // so that each completion shows in the log
  const char* ignored[] = {"Status", "Configuration", "PubSubConfig"};
  for (const char* type : ignored) event(type);
  ASSERT_EQ(dse_->processCycle(), 0);
  EXPECT_TRUE(dispatcher_.pending.empty());
  event("Subscription");
  ASSERT_EQ(dse_->processCycle(), 0);
  ASSERT_EQ(dispatcher_.pending.size(), 2u);
  answer();
  ASSERT_EQ(dse_->processCycle(), 0);
  EXPECT_EQ(count("zbnadsed.009"), 0u) << "no completion without a neighbour reply";
  event("Neighbour");
  ASSERT_EQ(dse_->processCycle(), 0);
  ASSERT_EQ(dispatcher_.pending.size(), 1u);
  EXPECT_NE(commandText(dispatcher_.pending[0]).find("AllNeighbours"), std::string::npos);
  answer();
  ASSERT_EQ(dse_->processCycle(), 0);
  EXPECT_EQ(count("zbnadsed.009"), 0u) << "the name was learned again by the topic report";
  EXPECT_STREQ(tree()->configMgrQmgrName, "CFGQM");
  const char* rereadTopics[] = {"Topic", "Expiry/Publication", "Expiry/Subscription"};
  for (const char* type : rereadTopics) {
    event(type);
    ASSERT_EQ(dse_->processCycle(), 0);
    EXPECT_EQ(answer(), 2) << type;
    ASSERT_EQ(dse_->processCycle(), 0);
  }
}

TEST_F(DseDefinitions, ATopicKeptByRetainedPublicationsOnly) {
  load();
  EXPECT_NE(tree()->topics->findLabel("r/t"), nullptr);
  script_.retained = "<Topic name=\"r/t\"/>";
  event("Topic");
  load();
  EXPECT_EQ(tree()->topics->findLabel("r/t"), nullptr);
  EXPECT_NE(tree()->topics->findLabel("a/b"), nullptr);
  script_.retained = "<Topic name=\"a/b\"><RetainedPublication/></Topic>";
  event("Topic");
  load();
  auto* ab = static_cast<ZBN_Defined_Topic*>(tree()->topics->findLabel("a/b"));
  ASSERT_NE(ab, nullptr);
  ASSERT_EQ(ab->retainedPubs->entries(), 1u);
  EXPECT_EQ(ab->retainedPubs->member(0)->label, nullptr);
}

TEST_F(DseDefinitions, FailuresRetryUntilTheCountIsSpent) {
  script_.result = "failure";
  ASSERT_EQ(dse_->processCycle(), 0);
  answer("AllTopics");
  ASSERT_EQ(dse_->processCycle(), 0);
  EXPECT_EQ(dse_->getFailureCount(), 1);
  EXPECT_EQ(dse_->isTopicIssued(), 0);
  EXPECT_EQ(dse_->isRetainedPubIssued(), 0) << "topics and retained publications are read again together";
  EXPECT_EQ(dse_->isNeighborIssued(), 1);
  EXPECT_EQ(count("zbnadsed.005"), 1u);
  answer("AllNeighbours");
  ASSERT_EQ(dse_->processCycle(), 0);
  answer();
  ASSERT_EQ(dse_->processCycle(), 0);
  EXPECT_GE(dse_->getFailureCount(), 3);
  EXPECT_GE(count("zbnadsed.008"), 1u);
  EXPECT_EQ(dse_->isFirstLoadComplete(), 0);
}

TEST_F(DseDefinitions, WithoutBrokerElementNothingIsSent) {
  TestCollector unknown{name_};
  unknown.uuid = "";
  TestDSE dse(&unknown, &dispatcher_);
  ASSERT_EQ(dse.initialize(), 0);
  ASSERT_EQ(dse.processCycle(), 0);
  EXPECT_TRUE(dispatcher_.pending.empty());
  EXPECT_EQ(count("zbnadsed.011"), 1u);
  EXPECT_EQ(count("zbnadsed.015"), 1u);
  EXPECT_EQ(count("zbnadsed.013"), 1u);
}

TEST_F(DseDefinitions, RetainedPublicationRefreshAndBoundedWait) {
  dse_->processRefreshRetainedPub();  // before the first load: nothing
  EXPECT_TRUE(dispatcher_.pending.empty());
  load();
  // Answered less than a cycle ago: no request and no wait.
  dse_->processRefreshRetainedPub();
  EXPECT_TRUE(dispatcher_.pending.empty());
  dse_->waitRefreshRetainedPub();
  // A cycle later the report is sent again; the waiter wakes with its reply.
  dse_->offset = collector_.getCycleInterval() + 1;
  dse_->processRefreshRetainedPub();
  ASSERT_EQ(dispatcher_.pending.size(), 1u);
  answer();
  ASSERT_EQ(dse_->processCycle(), 0);
  dse_->waitRefreshRetainedPub();
  // Still outstanding after 47 seconds: the wait lasts at most one more
  // (scaled) second; after 48 there is no wait at all.
  dse_->offset += collector_.getCycleInterval() + 1;
  dse_->processRefreshRetainedPub();
  ASSERT_EQ(dispatcher_.pending.size(), 1u);
  dse_->offset += 47;
  dse_->processRefreshRetainedPub();
  EXPECT_EQ(dispatcher_.pending.size(), 1u) << "an outstanding report is not sent twice";
  dse_->waitRefreshRetainedPub();
  dse_->offset += 1;
  dse_->processRefreshRetainedPub();
  dse_->waitRefreshRetainedPub();
  answer();
  ASSERT_EQ(dse_->processCycle(), 0);
}

// A report the broker never answers (it lost it, say) times out with a
// warning and stays outstanding while a waiter may still wait for it; once
// the waiters' limit has passed since it was issued it is given up and counts
// as failed: the retained-publication refresh is over, and the next sample
// sends the report again (an outstanding one would be taken without being
// sent), also once the failures have spent the retry count.
TEST_F(DseDefinitions, AnUnansweredReportIsGivenUpOnceNobodyWaitsAndTheNextSampleAsksAgain) {
  agent_.setParmsDocument("<parameters maximumCommandRetryCount=\"1\"/>");
  agent_.install();
  dse_ = std::make_unique<TestDSE>(&collector_, &dispatcher_);
  ASSERT_EQ(dse_->initialize(), 0);
  load();
  ASSERT_EQ(dse_->isFirstLoadComplete(), 1);
  dse_->offset = collector_.getCycleInterval() + 1;
  dse_->processRefreshRetainedPub();
  ASSERT_EQ(dispatcher_.pending.size(), 1u);
  ZBN_Qmgr_Request* lost = dispatcher_.pending[0];
  dispatcher_.pending.clear();
  // As the receiver times it out: inactive while its handler has it.
  auto timeOut = [&] {
    lost->setActive(0);
    const int kept = dse_->processTimeout(lost);
    if (kept != 0) lost->setActive(1);
    return kept;
  };
  dse_->offset += 10;
  EXPECT_EQ(timeOut(), 1) << "given up while a waiter may still wait";
  ASSERT_EQ(dse_->processCycle(), 0);
  dse_->offset += 40;
  EXPECT_EQ(timeOut(), 0) << "kept after the waiters' limit";
  EXPECT_EQ(count("zbnadsed.010"), 2u);
  ASSERT_EQ(dse_->processCycle(), 0);
  EXPECT_EQ(dse_->getFailureCount(), 1);
  EXPECT_EQ(count("zbnadsed.008"), 1u) << "the retry count is spent";
  // The next sample sends the report again, and its answer is shown.
  script_.retained = "<Topic name=\"new/t\"><RetainedPublication subscriptionPoint=\"sp\"/></Topic>";
  dse_->offset += collector_.getCycleInterval() + 1;
  dse_->processRefreshRetainedPub();
  ASSERT_EQ(dispatcher_.pending.size(), 1u) << "the report is not sent again";
  EXPECT_EQ(dispatcher_.pending[0], lost);
  answer();
  ASSERT_EQ(dse_->processCycle(), 0);
  EXPECT_NE(tree()->topics->findLabel("new/t"), nullptr);
}

// A refresh asked for by a sample is answered, and its answer parsed by the
// collector, before the sample's thread returns from sending it: the refresh
// ends all the same, so that a later sample sends the report again.
TEST_F(DseDefinitions, ARefreshAnsweredBeforeItsSenderRunsAgainEnds) {
  load();
  dispatcher_.onAccepted = [&](ZBN_Qmgr_Request*) {
    answer();
    ASSERT_EQ(dse_->processCycle(), 0);
  };
  dse_->offset = collector_.getCycleInterval() + 1;
  dse_->processRefreshRetainedPub();
  EXPECT_TRUE(dispatcher_.pending.empty()) << "answered at once";
  dispatcher_.onAccepted = nullptr;
  dse_->offset += collector_.getCycleInterval() + 1;
  dse_->processRefreshRetainedPub();
  EXPECT_EQ(dispatcher_.pending.size(), 1u) << "the next refresh is sent";
  answer();
  ASSERT_EQ(dse_->processCycle(), 0);
}

// Five table collectors wait for one retained-publication report: its answer
// wakes them all, long before the 48 seconds after it was asked for; the
// clean-up of an ending collector wakes the waiters of one that is not
// answered.
TEST_F(DseDefinitions, EveryWaiterOfARetainedPublicationRefreshWakes) {
  load();
  auto now = [&] { return agf::nowSeconds() + dse_->offset; };
  for (const bool answered : {true, false}) {
    dse_->offset += collector_.getCycleInterval() + 1;
    const time_t issued = now();
    dse_->processRefreshRetainedPub();
    ASSERT_EQ(dispatcher_.pending.size(), 1u);
    std::atomic<int> asked{0};
    std::vector<time_t> ended(5, 0);
    std::vector<std::thread> waiters;
    for (size_t i = 0; i < ended.size(); ++i) {
      waiters.emplace_back([&, i] {
        dse_->processRefreshRetainedPub();
        ++asked;
        dse_->waitRefreshRetainedPub();
        ended[i] = now();
      });
    }
    while (asked.load() < 5) std::this_thread::yield();
    if (answered) {
      answer();
      ASSERT_EQ(dse_->processCycle(), 0);
    } else {
      ASSERT_EQ(dse_->cleanup(), 0);
    }
    for (std::thread& waiter : waiters) waiter.join();
    for (size_t i = 0; i < ended.size(); ++i)
      EXPECT_LT(ended[i], issued + 48) << (answered ? "answered" : "cleaned up") << ", waiter " << i;
  }
  answer();
}

}  // namespace
}  // namespace zbn
