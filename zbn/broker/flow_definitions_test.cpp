// The message-flow definitions sub-collector against a dispatcher double and
// a scripted broker: full loads, reply results, failures and retries,
// time-outs, refreshes and their waits, events, and no request leaked.
#include "zbn/broker/flow_definitions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agf/ras1.h"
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
using testing::ScriptedBroker;
using testing::ScriptFlow;
using testing::ScriptGroup;
using testing::TestCollector;
using testing::TestDefinitions;

class MFlowDefinitions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ZBN_XML_ReplyMessage::initXMLParser(), 1);
    agent_.nodeSet = 1;
    parms("defaultCollectNodeData=\"yes\" maximumCommandRetryCount=\"4\"");
    broker_.groups = {
        {"g-2", "Second", {{"12345678-1234-1234-1234-123456789abc", "Orders", "Started", 3,
                            {"<ComOrvVXInputNode uuid=\"n1\" label=\"In\" queueName=\"IN.Q\"/>",
                             "<ComOrvComputeNode uuid=\"n2\" label=\"Calc\" computeExpression=\"" +
                                 std::string(300, 'x') + "\"/>",
                             "<ComOrvAggregateControl uuid=\"n3\" label=\"Agg\"/>"}},
                           {"InterbrokerForQMgrQM1", "InterbrokerForQMgrQM1", "Stopped", 1, {}}}},
        {"g-1", "First", {}},
    };
    collector_.isBrokerActive();  // learns the broker's uuid
  }
  void TearDown() override {
    definitions_.reset();
    ZBN_XML_ReplyMessage::termXMLParser();
  }
  void parms(const std::string& attributes) {
    agent_.setParmsDocument("<parameters " + attributes + "/>");
    agent_.install();
    definitions_ = std::make_unique<TestDefinitions>(&collector_, &dispatcher_);
    ASSERT_EQ(definitions_->initialize(), 0);
  }
  // Answers every request the dispatcher holds, oldest first, with the
  // script's reply (or the given one), as the receiver hands them back and
  // lets go of them.
  int answerAll(const std::string& fixedReply = "") {
    std::vector<ZBN_Qmgr_Request*> pending;
    pending.swap(dispatcher_.pending);
    for (ZBN_Qmgr_Request* request : pending) answer(request, fixedReply.empty() ? broker_.reply(commandText(request))
                                                                                  : fixedReply);
    return static_cast<int>(pending.size());
  }
  void answer(ZBN_Qmgr_Request* request, const std::string& text, bool letGo = true) {
    testing::deliverReply(*definitions_, request, text);
    if (letGo) request->releaseFromLink();
  }
  // Cycles and answers until nothing is outstanding.
  void load() {
    ASSERT_EQ(definitions_->processCycle(), 0);
    for (int round = 0; round < 10 && answerAll() > 0; ++round) ASSERT_EQ(definitions_->processCycle(), 0);
  }
  ZBN_Defined_Broker* tree() { return collector_.getDefinedBroker(); }
  std::vector<std::string> keys() {
    std::vector<std::string> out;
    for (const auto& m : capture_.messages()) out.push_back(m.id + " " + m.key);
    return out;
  }
  size_t count(const std::string& id) {
    size_t n = 0;
    for (const auto& m : capture_.messages()) n += m.id == id ? 1 : 0;
    return n;
  }

  testing::MessageCapture capture_;
  testing::AgentDouble agent_;
  testing::DispatcherDouble dispatcher_;
  char name_[8] = "BRK1";
  TestCollector collector_{name_};
  ScriptedBroker broker_;
  std::unique_ptr<TestDefinitions> definitions_;
};

TEST_F(MFlowDefinitions, AFullLoadBuildsTheTreeAndCompletes) {
  load();
  EXPECT_EQ(definitions_->isFirstLoadComplete(), 1);
  EXPECT_EQ(definitions_->isLoadNeeded(), 0);
  ZBN_Defined_Broker* root = tree();
  EXPECT_STREQ(root->uuid, kBrokerUuid);
  EXPECT_STREQ(root->traceLevel, "none");
  ASSERT_NE(root->children, nullptr);
  ASSERT_EQ(root->children->entries(), 2u);
  EXPECT_STREQ(root->children->member(0)->label, "First");
  auto* second = static_cast<ZBN_Defined_Egroup*>(root->children->member(1));
  EXPECT_EQ(second->traceLogFileSize, 2048u);
  ASSERT_EQ(second->children->entries(), 2u);
  auto* orders = static_cast<ZBN_Defined_Mflow*>(second->children->member(0));
  EXPECT_STREQ(orders->label, "Orders");
  EXPECT_EQ(orders->msgFlowType, 2);
  EXPECT_STREQ(orders->status, "Started");
  EXPECT_EQ(orders->commitCount, 3u);
  auto* interbroker = static_cast<ZBN_Defined_Mflow*>(second->children->member(1));
  EXPECT_EQ(interbroker->msgFlowType, 1);
  EXPECT_STREQ(interbroker->status, "Stopped");
  // Nodes: only elements whose name ends in "Node"; values cut to 256.
  ASSERT_NE(orders->children, nullptr);
  ASSERT_EQ(orders->children->entries(), 2u);
  auto* calc = static_cast<ZBN_Defined_Node*>(orders->children->member(0));
  EXPECT_STREQ(calc->label, "Calc");
  EXPECT_STREQ(calc->nodeName, "ComOrvComputeNode");
  EXPECT_EQ(std::strlen(calc->children->findLabel("computeExpression")->uuid), 256u);
  auto* input = static_cast<ZBN_Defined_Node*>(orders->children->member(1));
  EXPECT_STREQ(input->uuid, "n1");
  EXPECT_STREQ(input->children->findLabel("queueName")->uuid, "IN.Q");
  EXPECT_TRUE(capture_.messages().empty()) << keys()[0];
}

TEST_F(MFlowDefinitions, WithoutNodeDataCollectionNoNodeCommandIsSent) {
  parms("defaultCollectNodeData=\"no\"");
  load();
  EXPECT_EQ(definitions_->isFirstLoadComplete(), 1);
  auto* second = static_cast<ZBN_Defined_Egroup*>(tree()->children->member(1));
  EXPECT_EQ(second->children->member(0)->children, nullptr);
}

TEST_F(MFlowDefinitions, ABrokerWithoutGroupsNeverCompletes) {
  broker_.groups.clear();
  load();
  EXPECT_EQ(definitions_->isFirstLoadComplete(), 0);
  definitions_->processRefresh();
  const auto start = std::chrono::steady_clock::now();
  definitions_->waitRefresh();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "a refused refresh requests no wait";
}

TEST_F(MFlowDefinitions, WithoutTheBrokerUuidEachFullCycleLogsTwiceAndSendsNothing) {
  char other[8] = "BRK2";
  TestCollector collector(other);
  collector.uuid.clear();
  collector.isBrokerActive();
  TestDefinitions definitions(&collector, &dispatcher_);
  ASSERT_EQ(definitions.initialize(), 0);
  for (int cycle = 0; cycle < 2; ++cycle) EXPECT_EQ(definitions.processCycle(), 0);
  EXPECT_EQ(keys(), std::vector<std::string>({"ZBNA110W zbnamfdf.016", "ZBNA110W zbnamfdf.018",
                                              "ZBNA110W zbnamfdf.016", "ZBNA110W zbnamfdf.018"}));
  EXPECT_TRUE(dispatcher_.pending.empty());
  EXPECT_EQ(definitions.isLoadNeeded(), 1);
}

// The overall completion result of a broker-control reply.
TEST_F(MFlowDefinitions, SuccessIsAppliedFailureOrNoneIsNotAndAnyOtherIsAppliedAndFails) {
  struct Case {
    const char* result;
    bool applied;
    int failures;
  } cases[] = {{"success", true, 0}, {"failure", false, 1}, {"", false, 1}, {"warning", true, 1}};
  for (const Case& c : cases) {
    parms("defaultCollectNodeData=\"no\" maximumCommandRetryCount=\"4\"");
    std::strcpy(tree()->traceLevel, "old");
    ASSERT_EQ(definitions_->processCycle(), 0);
    broker_.result = c.result;
    broker_.traceLevel = "debug";
    for (ZBN_Qmgr_Request* request : std::vector<ZBN_Qmgr_Request*>(dispatcher_.pending)) {
      if (commandText(request).find("BrokerControl") == std::string::npos) continue;
      answer(request, broker_.reply(commandText(request)));
    }
    dispatcher_.pending.clear();
    const size_t before = count("ZBNA102E");
    ASSERT_EQ(definitions_->processCycle(), 0);
    EXPECT_STREQ(tree()->traceLevel, c.applied ? "debug" : "old") << c.result;
    EXPECT_EQ(definitions_->getFailureCount(), c.failures) << c.result;
    EXPECT_EQ(count("ZBNA102E"), before + (c.failures > 0 ? 1 : 0)) << c.result;
  }
}

TEST_F(MFlowDefinitions, FailuresRequestReloadsUntilTheMaximumThenReportEveryFailure) {
  broker_.result = "failure";
  for (int failure = 1; failure <= 5; ++failure) {
    ASSERT_EQ(definitions_->processCycle(), 0) << failure;
    // Only the execution-group list fails; the broker control succeeds.
    for (ZBN_Qmgr_Request* request : std::vector<ZBN_Qmgr_Request*>(dispatcher_.pending)) {
      const bool control = commandText(request).find("BrokerControl") != std::string::npos;
      broker_.result = control ? "success" : "failure";
      answer(request, broker_.reply(commandText(request)));
    }
    dispatcher_.pending.clear();
    ASSERT_EQ(definitions_->processCycle(), 0);
    EXPECT_EQ(definitions_->getFailureCount(), failure);
    EXPECT_EQ(definitions_->isLoadNeeded(), failure < 4 ? 1 : 0) << failure;
    EXPECT_EQ(count("ZBNA105E"), failure < 4 ? 0u : static_cast<size_t>(failure - 3)) << failure;
    if (failure >= 4) {
      // A configuration event still reloads.
      zbn_zbntbrev_data_t row;
      std::memset(&row, ' ', sizeof row);
      std::memcpy(row.brev_type, "Configuration", 13);
      definitions_->processEvent(&row, nullptr, nullptr, 0);
      EXPECT_EQ(definitions_->isLoadNeeded(), 1);
    }
  }
  EXPECT_EQ(agent_.productEvents().back().number, 105);
  broker_.result = "success";
  load();
  EXPECT_EQ(definitions_->isFirstLoadComplete(), 1);
  EXPECT_EQ(definitions_->getFailureCount(), 0);
}

// Two shared holders of the data lock: the exclusive hold that applying a
// reply needs is refused, so the reply is lost without counting as a failure
// and its data goes to the error trace.
TEST_F(MFlowDefinitions, ARepliedRequestRefusedTheDataLockIsLostAndDumped) {
  ASSERT_EQ(definitions_->processCycle(), 0);
  ASSERT_EQ(answerAll(), 2);
  std::promise<void> held, done;
  std::thread reader([&] {
    collector_.getDataAccessLock();
    held.set_value();
    done.get_future().wait();
    collector_.releaseDataAccessLock();
  });
  held.get_future().wait();
  ASSERT_EQ(collector_.getDataAccessLock(), 0);
  agf::TraceCapture trace;
  ASSERT_EQ(definitions_->processCycle(), 0);
  collector_.releaseDataAccessLock();
  done.set_value();
  reader.join();

  EXPECT_EQ(keys(), std::vector<std::string>({"ZBNA106E zbnamfdf.005", "ZBNA106E zbnamfdf.005"}));
  EXPECT_EQ(definitions_->getFailureCount(), 0);
  EXPECT_TRUE(trace.contains("Dump XML parse data for: lost message flow data request")) << trace.text();
  EXPECT_FALSE(trace.contains("failed message flow data request")) << trace.text();
  dispatcher_.pending.clear();
}

TEST_F(MFlowDefinitions, ATimedOutCommandWithItsPutDoneIsKeptAndAFailedPutCounts) {
  ASSERT_EQ(definitions_->processCycle(), 0);
  ASSERT_EQ(dispatcher_.pending.size(), 2u);
  ZBN_Qmgr_Request* control = dispatcher_.pending[0];
  ZBN_Qmgr_Request* groups = dispatcher_.pending[1];
  control->setLastPutRC(0);
  EXPECT_EQ(definitions_->processTimeout(control), 1);
  EXPECT_EQ(keys(), std::vector<std::string>({"ZBNA107W zbnamfdf.010"}));
  ASSERT_EQ(definitions_->processCycle(), 0);
  EXPECT_EQ(definitions_->getFailureCount(), 0);
  groups->setLastPutRC(2059);
  EXPECT_EQ(definitions_->processTimeout(groups), 0);
  groups->setActive(0);
  groups->releaseFromLink();
  ASSERT_EQ(definitions_->processCycle(), 0);
  EXPECT_EQ(definitions_->getFailureCount(), 1);
  EXPECT_EQ(definitions_->isLoadNeeded(), 1);
  dispatcher_.pending.clear();
}

// A command the broker never answers (it lost it, say) times out with a
// warning and stays outstanding while a waiter may still wait for it; once
// the waiters' limit has passed since it was issued it is given up and
// counts as failed, so that its load or refresh is over and the next sample
// asks again, and what it asks is sent (an outstanding command would be taken
// without being sent). Every refresh kind: the broker control, the
// definitions refresh and a load that gives up after its retries.
TEST_F(MFlowDefinitions, AnUnansweredCommandIsGivenUpOnceNobodyWaitsAndTheNextSampleAsksAgain) {
  parms("defaultCollectNodeData=\"yes\" maximumCommandRetryCount=\"1\"");
  load();
  ASSERT_EQ(definitions_->isFirstLoadComplete(), 1);
  zbn_zbntbrev_data_t configuration;
  std::memset(&configuration, ' ', sizeof configuration);
  std::memcpy(configuration.brev_type, "Configuration", 13);
  struct Case {
    const char* name;
    std::function<void()> ask;   // a sample's refresh (or what makes the load)
    const char* command;         // a fragment of the command that goes unanswered
  } cases[] = {
      {"broker control", [&] { definitions_->processRefreshBrokerCtl(); }, "<BrokerControl>"},
      {"definitions refresh", [&] { definitions_->processRefresh(); }, "<TraceLog/>"},
      {"load",
       [&] {
         definitions_->processEvent(&configuration, nullptr, nullptr, 0);
         ASSERT_EQ(definitions_->processCycle(), 0);
       },
       "AllExecutionGroups"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    definitions_->offset += collector_.getCycleInterval() + 1;
    c.ask();
    ZBN_Qmgr_Request* lost = nullptr;
    for (ZBN_Qmgr_Request* request : dispatcher_.pending)
      if (commandText(request).find(c.command) != std::string::npos) lost = request;
    ASSERT_NE(lost, nullptr);
    // The other commands of the load or refresh are answered.
    std::erase(dispatcher_.pending, lost);
    answerAll();
    ASSERT_EQ(definitions_->processCycle(), 0);
    // As the receiver times it out: inactive while its handler has it.
    auto timeOut = [&] {
      lost->setActive(0);
      const int kept = definitions_->processTimeout(lost);
      if (kept != 0) lost->setActive(1);
      else lost->releaseFromLink();
      return kept;
    };
    definitions_->offset += 10;
    EXPECT_EQ(timeOut(), 1) << "given up while a waiter may still wait";
    ASSERT_EQ(definitions_->processCycle(), 0);
    definitions_->offset += 40;
    const size_t warnings = count("ZBNA107W");
    EXPECT_EQ(timeOut(), 0) << "kept after the waiters' limit";
    EXPECT_EQ(count("ZBNA107W"), warnings + 1);
    ASSERT_EQ(definitions_->processCycle(), 0);
    // The next sample asks again (the load at the next full cycle), and the
    // command goes out.
    broker_.traceLevel = std::string("level-") + c.name[0];
    definitions_->offset += collector_.getCycleInterval() + 1;
    if (std::strcmp(c.name, "load") == 0) {
      definitions_->processRefresh();
      ASSERT_EQ(definitions_->isLoadNeeded(), 1) << "the refresh asks for the load again";
      ASSERT_EQ(definitions_->processCycle(), 0);
    } else {
      c.ask();
    }
    bool sent = false;
    for (ZBN_Qmgr_Request* request : dispatcher_.pending) sent = sent || request == lost;
    EXPECT_TRUE(sent) << "the command is not sent again";
    load();
    if (std::strcmp(c.name, "definitions refresh") != 0) {
      EXPECT_STREQ(tree()->traceLevel, broker_.traceLevel.c_str());
    }
  }
  dispatcher_.pending.clear();
}

TEST_F(MFlowDefinitions, ARefreshWithinOneCycleIsNotSentAgainAndWaitsAreBounded) {
  load();
  ASSERT_EQ(definitions_->isFirstLoadComplete(), 1);
  // Within the cycle interval of the load: nothing is sent, nothing waits.
  definitions_->processRefresh();
  EXPECT_TRUE(dispatcher_.pending.empty());
  // One cycle later the group list and one refresh per group go out.
  definitions_->offset = collector_.getCycleInterval() + 1;
  definitions_->processRefresh();
  EXPECT_EQ(dispatcher_.pending.size(), 3u) << "the group list and one flow-list request per group";
  definitions_->processRefresh();
  EXPECT_EQ(dispatcher_.pending.size(), 3u) << "an outstanding refresh is not sent again";

  // 47 seconds after the issue a waiter waits at most one second.
  definitions_->offset += 47;
  auto start = std::chrono::steady_clock::now();
  definitions_->waitRefresh();
  EXPECT_LT(std::chrono::steady_clock::now() - start, agf::realDurationSeconds(1) + std::chrono::seconds(5));
  // A second waiter of the same unanswered refresh waits too, within the same bound.
  start = std::chrono::steady_clock::now();
  definitions_->waitRefresh();
  EXPECT_LT(std::chrono::steady_clock::now() - start, agf::realDurationSeconds(1) + std::chrono::seconds(5));

  // 48 seconds after the issue nobody waits.
  definitions_->processRefresh();  // outstanding: requests a wait
  definitions_->offset += 1;
  start = std::chrono::steady_clock::now();
  definitions_->waitRefresh();
  EXPECT_LT(std::chrono::steady_clock::now() - start, agf::realDurationSeconds(1));

  // The answers end the refresh: a changed setting is applied.
  broker_.groups[0].flows[0].commitCount = 9;
  answerAll();
  ASSERT_EQ(definitions_->processCycle(), 0);
  auto* orders = static_cast<ZBN_Defined_Mflow*>(tree()->children->member(1)->children->member(0));
  EXPECT_EQ(orders->commitCount, 9u);
}

// A broker-control refresh asked for by a sample is answered, and its answer
// parsed by the collector, before the sample's thread returns from sending
// it: the refresh ends all the same, so that a later sample sends it again.
TEST_F(MFlowDefinitions, ABrokerControlRefreshAnsweredBeforeItsSenderRunsAgainEnds) {
  load();
  dispatcher_.onAccepted = [&](ZBN_Qmgr_Request*) {
    answerAll();
    ASSERT_EQ(definitions_->processCycle(), 0);
  };
  definitions_->offset = collector_.getCycleInterval() + 1;
  definitions_->processRefreshBrokerCtl();
  EXPECT_TRUE(dispatcher_.pending.empty()) << "answered at once";
  dispatcher_.onAccepted = nullptr;
  definitions_->offset += collector_.getCycleInterval() + 1;
  definitions_->processRefreshBrokerCtl();
  EXPECT_EQ(dispatcher_.pending.size(), 1u) << "the next refresh is sent";
  answerAll();
  ASSERT_EQ(definitions_->processCycle(), 0);
}

// Five table collectors ask for the same refresh and wait: its answer wakes
// them all, long before the 48 seconds after it was asked for; a
// broker-control refresh likewise.
TEST_F(MFlowDefinitions, EveryWaiterOfARefreshWakesWhenItIsAnswered) {
  load();
  definitions_->offset = collector_.getCycleInterval() + 1;
  auto now = [&] { return agf::nowSeconds() + definitions_->offset; };
  for (const bool brokerControl : {false, true}) {
    const time_t issued = now();
    // The first asks on this thread: the refresh goes out once.
    if (brokerControl) {
      definitions_->processRefreshBrokerCtl();
    } else {
      definitions_->processRefresh();
    }
    ASSERT_FALSE(dispatcher_.pending.empty());
    std::vector<std::thread> waiters;
    std::atomic<int> asked{0};
    std::vector<time_t> ended(5, 0);
    for (int i = 0; i < 5; ++i) {
      waiters.emplace_back([&, i] {
        if (brokerControl) {
          definitions_->processRefreshBrokerCtl();
          ++asked;
          definitions_->waitRefreshBrokerCtl();
        } else {
          definitions_->processRefresh();
          ++asked;
          definitions_->waitRefresh();
        }
        ended[static_cast<size_t>(i)] = now();
      });
    }
    while (asked.load() < 5) std::this_thread::yield();
    answerAll();
    ASSERT_EQ(definitions_->processCycle(), 0);
    for (std::thread& waiter : waiters) waiter.join();
    for (size_t i = 0; i < ended.size(); ++i)
      EXPECT_LT(ended[i], issued + 48) << (brokerControl ? "broker control" : "definitions") << ", waiter " << i;
    definitions_->offset += collector_.getCycleInterval() + 1;
  }
}

// A collector that ends answers no refresh: its clean-up wakes the waiters.
TEST_F(MFlowDefinitions, TheCleanUpWakesTheWaitersOfAnUnansweredRefresh) {
  load();
  definitions_->offset = collector_.getCycleInterval() + 1;
  auto now = [&] { return agf::nowSeconds() + definitions_->offset; };
  const time_t issued = now();
  definitions_->processRefresh();
  ASSERT_FALSE(dispatcher_.pending.empty());
  std::atomic<time_t> ended{0};
  std::thread waiter([&] {
    definitions_->waitRefresh();
    ended = now();
  });
  ASSERT_EQ(definitions_->cleanup(), 0);
  waiter.join();
  EXPECT_LT(ended.load(), issued + 48);
  definitions_->processRefresh();
  definitions_->waitRefresh();  // returns at once
  EXPECT_LT(now(), issued + 48);
  dispatcher_.pending.clear();
}

// A full load drops the refresh requests while the receiver has marked one
// inactive and not yet handed it over: it is neither freed then nor when it
// has been handled, only once the link lets go of it.
TEST_F(MFlowDefinitions, ARefreshRequestIsFreedOnlyOnceTheLinkLetsGoOfIt) {
  load();
  definitions_->offset = collector_.getCycleInterval() + 1;
  definitions_->processRefresh();
  ASSERT_EQ(dispatcher_.pending.size(), 3u);
  ZBN_Qmgr_Request* refresh = dispatcher_.pending.back();
  dispatcher_.pending.pop_back();
  refresh->setActive(0);  // the receiver's step before the hand-over
  zbn_zbntbrev_data_t configuration;
  std::memset(&configuration, ' ', sizeof configuration);
  std::memcpy(configuration.brev_type, "Configuration", 13);
  definitions_->processEvent(&configuration, nullptr, nullptr, 0);
  ASSERT_EQ(definitions_->processCycle(), 0);  // the full load drops the refresh requests
  answer(refresh, broker_.reply(commandText(refresh)), false);
  ASSERT_EQ(definitions_->processCycle(), 0);  // handled and retired
  ASSERT_EQ(definitions_->processCycle(), 0);
  refresh->releaseFromLink();  // the link's last touch
  ASSERT_EQ(definitions_->processCycle(), 0);
  load();
  EXPECT_EQ(definitions_->isFirstLoadComplete(), 1);
}

TEST_F(MFlowDefinitions, NoRequestIsLeakedAcrossTenFullLoads) {
  zbn_zbntbrev_data_t configuration;
  std::memset(&configuration, ' ', sizeof configuration);
  std::memcpy(configuration.brev_type, "Configuration", 13);
  for (int round = 0; round < 10; ++round) {
    load();
    ASSERT_EQ(definitions_->isFirstLoadComplete(), 1) << round;
    // Odd rounds reload while a refresh is still out at the dispatcher: its
    // requests are dropped and come back late; even rounds reload while the
    // refresh requests are idle.
    definitions_->offset += collector_.getCycleInterval() + 1;
    definitions_->processRefresh();
    if (round % 2 == 0) answerAll();
    ASSERT_EQ(definitions_->processCycle(), 0);
    definitions_->processEvent(&configuration, nullptr, nullptr, 0);
  }
  load();
  EXPECT_GE(count("ZBNA101W"), 5u) << "late replies of dropped requests";
  // A leak shows as a failure of the leak sanitizer at exit.
}

TEST_F(MFlowDefinitions, StatusEventsChangeFlowStateAndStoppedGroups) {
  load();
  auto* second = static_cast<ZBN_Defined_Egroup*>(tree()->children->member(1));
  auto* orders = static_cast<ZBN_Defined_Mflow*>(second->children->member(0));
  auto* interbroker = static_cast<ZBN_Defined_Mflow*>(second->children->member(1));
  auto event = [&](int desc1, int evnt, const std::string& body, int retained) {
    zbn_zbntbrev_data_t row;
    std::memset(&row, ' ', sizeof row);
    std::memcpy(row.brev_type, "Status", 6);
    row.brev_desc1 = desc1;
    row.brev_evnt = evnt;
    ZBN_VX_Message message;
    const std::string text = "<Broker uuid=\"b\">" + body + "</Broker>";
    message.write(text.size(), text.data());
    ZBN_XML_ReplyMessage xml(&message, XMLWholeBuffer);
    definitions_->processEvent(&row, &xml, nullptr, retained);
  };
  std::strcpy(interbroker->status, "Started");
  event(1, 6, "<ExecutionGroup uuid=\"g-2\"><Stop><AllMessageFlows/></Stop></ExecutionGroup>", 0);
  EXPECT_STREQ(orders->status, "Stopped");
  EXPECT_STREQ(interbroker->status, "Started") << "flows of type 1 keep their state";
  event(1, 5, "<ExecutionGroup uuid=\"g-2\"><Start><MessageFlow uuid=\"12345678-1234-1234-1234-123456789abc\"/>"
              "</Start></ExecutionGroup>", 0);
  EXPECT_STREQ(orders->status, "Started");
  EXPECT_EQ(definitions_->isLoadNeeded(), 0);
  event(1, 5, "<ExecutionGroup uuid=\"g-2\"><Start><MessageFlow uuid=\"unknown\"/></Start></ExecutionGroup>", 0);
  EXPECT_EQ(keys().back(), "ZBNA109W zbnamfdf.014");
  EXPECT_EQ(definitions_->isLoadNeeded(), 1);
  load();
  event(2, 6, "", 0);
  EXPECT_EQ(second->stoppedOverride, 1);
  event(2, 5, "", 1);
  EXPECT_EQ(second->stoppedOverride, 0);
  EXPECT_EQ(definitions_->isLoadNeeded(), 0) << "a retained started event reloads nothing";
  event(2, 5, "", 0);
  EXPECT_EQ(definitions_->isLoadNeeded(), 1);
}

}  // namespace
}  // namespace zbn
