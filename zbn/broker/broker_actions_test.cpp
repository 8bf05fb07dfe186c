// The broker take-action commands: the command syntax, the command texts,
// the statistics verbs, and the replies reported to waiting and to
// asynchronous callers.
#include "zbn/broker/broker_actions.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "agf/framework_internal.h"
#include "clock/clock.h"
#include "agf/qnagf.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/runtime/testing/private_root.h"
#include "zbn/runtime/agent_services.h"
#include "zbn/runtime/broker_command.h"
#include "zbn/runtime/dispatcher_interface.h"
#include "zbn/link/dispatcher.h"
#include "zbn/runtime/xml_reply.h"

namespace zbn {
namespace {

// CommandTextsAreTheTemplates spells this UUID out again in the broker element it expects, so the
// two must be changed together.
constexpr char kBrokerUuid[] = "b0000000-0000-4000-8000-000000000001";

// Replaces the broker lookup with a fixed answer, so the tests need no discovered broker. The uuid
// is a public field so that a test can empty it before it calls isBrokerActive(), as
// WithoutTheBrokersUuidNothingIsSent does.
class KnownBrokerCollector : public ZBN_Broker_Collector {
 public:
  using ZBN_Broker_Collector::ZBN_Broker_Collector;
  std::string uuid = kBrokerUuid;

 protected:
  bool lookupBroker(DiscoveredState& state) override {
    state.active = 1;
    state.uuid = state.uuidNative = uuid;
    return true;
  }
};

// Accepts requests while connected (holding them for the link, as the
// dispatcher does) and lets the test wait for them.
class WaitingDispatcher : public ZBN_Qmgr_DispatcherInterface {
 public:
  // Returns 1 when the request is taken and 0 when it is refused. The lock is needed because
  // synchronous commands are issued from threads of their own while the test thread asks for the
  // requests.
  int addRequest(ZBN_Qmgr_Request* request) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // A refused request is neither held nor recorded, so count() stays as it was and there is no
    // releaseFromLink() to pair with it.
    if (!connected) return 0;
    request->setActive(1);
    // The hold is ended by releaseFromLink(), which reply() calls last. Until then a reported
    // request must stay alive, because the test still uses the pointer.
    request->holdForLink();
    requests_.push_back(request);
    added_.notify_all();
    return 1;
  }
  ZBN_Qmgr_Connection* getConnection() override { return nullptr; }
  const char* getQmgrName() override { return "QM1"; }
  void addOpenQueue(ZBN_Qmgr_OpenQueue*) override {}
  void removeOpenQueue(ZBN_Qmgr_OpenQueue*) override {}
  void termDispatcher(int) override {}

  // The n-th request issued (from 0), waiting up to a real minute.
  ZBN_Qmgr_Request* request(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate also covers a request issued before the wait began. The limit is real time and
    // not the agent's fast clock, so a command's 48 seconds may pass while this still waits.
    added_.wait_for(lock, std::chrono::seconds(60), [&] { return requests_.size() > n; });
    // Null after the wait ran out. Entries are not taken out when a request is destroyed, so
    // indexes stay stable through a test, but a pointer must not be used once its request has been
    // released and a later processCycle() has run.
    return requests_.size() > n ? requests_[n] : nullptr;
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
  }
  bool connected = true;

 private:
  std::mutex mutex_;
  std::condition_variable added_;
  std::vector<ZBN_Qmgr_Request*> requests_;
};

// Replaces the three virtual hooks: the dispatcher, the UUID lookup and the statistics call.
// Parsing, building the text, waiting and reporting stay those of the real class, and these are
// what the tests exercise.
class TestActions : public ZBN_Broker_Actions {
 public:
  using ZBN_Broker_Actions::ZBN_Broker_Actions;
  WaitingDispatcher dispatcher;
  // A nonzero result reaches the capsule with 9000 added: 611 is reported as 9611 and 608 as 9608,
  // while 0 stays 0.
  int statisticsResult = 611;
  std::vector<std::string> statisticsCalls;

 protected:
  ZBN_Qmgr_DispatcherInterface* getDispatcher() override { return &dispatcher; }
  // Knows the group G1 with the flow F1. The group is checked first, so an unknown group gives
  // 9088 whatever the flow is. With an empty flow label the answer is 0 and flowUuid is left
  // untouched.
  int lookupFlowUUIDs(const char* group, const char* flow, std::string* groupUuid, std::string* flowUuid) override {
    if (std::strcmp(group, "G1") != 0) return 9088;
    *groupUuid = "e0000000-0000-4000-8000-000000000001";
    if (*flow == '\0') return 0;
    if (std::strcmp(flow, "F1") != 0) return 9087;
    *flowUuid = "f0000000-0000-4000-8000-000000000001";
    return 0;
  }
  int runStatisticsCommand(int verb, char* userId, int count) override {
    // One string per call, in the order verb, user, count: createUserStatistics '15x' by ann is
    // recorded as "20 ann 15".
    statisticsCalls.push_back(std::to_string(verb) + " " + userId + " " + std::to_string(count));
    return statisticsResult;
  }
};

// One take-action command as the framework hands it over.
struct Command {
  // The capsule is given the address of state, so state must be declared before it, and a Command
  // must outlive the thread that runs it. The tests read the outcome from state.
  explicit Command(const std::string& text) : capsule(&state) { state.command = text; }
  agf::CapsuleState state;
  QnagfAutomationCapsule capsule;
};

class BrokerActions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ZBN_XML_ReplyMessage::initXMLParser(), 1);
    // The collector gets qmgr_, but the commands do not go there: TestActions hands out its own
    // WaitingDispatcher, where the tests pick them up.
    collector_ = std::make_unique<KnownBrokerCollector>(name_, name_, 1, &qmgr_, 15, 60, 10, 10);
    // Has to come before the commands, since it brings in the broker's UUID. Without a UUID a
    // broker command ends with 9081 and no text can be made.
    collector_->isBrokerActive();
    actions_ = std::make_unique<TestActions>(collector_.get());
    ASSERT_EQ(actions_->initialize(), 0);
  }
  void TearDown() override {
    // The actions were built on the collector's pointer, so they go first. The XML parser, started
    // first in SetUp, is ended last.
    actions_.reset();
    collector_.reset();
    ZBN_XML_ReplyMessage::termXMLParser();
  }
  // The broker's answer to a command, filed with it and handed to the
  // actions; then the link lets go of it.
  void reply(ZBN_Qmgr_Request* request, const std::string& text) {
    // Not deleted here: the message is handed to the request by addReply().
    auto* message = new ZBN_VX_Message;
    message->write(text.size(), text.data());
    message->setDataOffset(0);
    request->addReply(message);
    // This files the request for reporting. The result reaches a waiting caller in the
    // processCycle() that the test calls next, so a test that leaves that call out would keep its
    // caller waiting until the time limit.
    actions_->processReply(request);
    // Comes last because, once the link has let go, a reported request may be destroyed by the
    // next cycle.
    request->releaseFromLink();
  }
  // The number becomes the command's result: answer("failure", 2003) leaves 2003 on a waiting
  // caller's capsule and answer("success", 0) leaves 0. The result word is quoted as it stands in
  // the report.
  static std::string answer(const char* result, int reason) {
    return "<Broker><OverallCompletionCode result=\"" + std::string(result) + "\"><LogEntry number=\"" +
           std::to_string(reason) + "\"/></OverallCompletionCode></Broker>";
  }
  // Must be called while the request is alive, that is, before its reply has been reported. The
  // length is taken from the message and not from a terminator, so trailing blanks count in the
  // comparison.
  std::string sentText(size_t n) {
    ZBN_Qmgr_Request* request = actions_->dispatcher.request(n);
    if (request == nullptr) return "";
    ZBN_VX_Message* m = request->getRequest();
    return std::string(m->bufferPointer(), m->messageLength());
  }
  // The keys are in the order in which the messages were captured, so keys().back() is the latest
  // one.
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const auto& m : capture_.messages()) out.push_back(m.key);
    return out;
  }
  // Searches everything captured since the fixture was made, not just the messages of the latest
  // command.
  bool logged(const char* key) const {
    const std::vector<std::string> all = keys();
    return std::find(all.begin(), all.end(), key) != all.end();
  }
  // The text of the last take-action report (message 76).
  std::string lastReport() const {
    // Stays empty when there was no report yet; otherwise later reports overwrite earlier ones.
    std::string text;
    for (const auto& m : capture_.messages())
      if (m.id == "ZBNA076I") text = m.text;
    return text;
  }

  testing::PrivateRoot root_;
  testing::MessageCapture capture_;
  char name_[8] = "BRK1";
  // A writable array, because processCommand() takes the user as a plain char pointer.
  char user_[8] = "ann";
  ZBN_Qmgr_Dispatcher qmgr_{"QMX", "ZBN.AGENT.REPLY.QUEUE", "SYSTEM.BROKER.MODEL.QUEUE"};
  std::unique_ptr<KnownBrokerCollector> collector_;
  std::unique_ptr<TestActions> actions_;
};

// The verb is matched without regard to case, and an unclosed quote is accepted: 'G1 gives G1.
// After an error the parts read so far remain, so 'G1' 'F1' x returns 9082 with verb 5 and both
// parameters set. The parser does not judge a count: '15x' passes here with 0, and
// processCommand() reads the number later.
TEST(TakeActionParser, Cases) {
  const struct {
    const char* command;
    int result;
    int verb;
    const char* parameter1;
    const char* parameter2;
    std::vector<std::string> keys;
  } cases[] = {
      {"BN mflowstart 'G1'", 0, 5, "G1", "", {}},
      {"BN MFLOWSTART 'G1' 'F1'", 0, 5, "G1", "F1", {}},
      {"BN MFlowStop 'G 1' 'F 1'", 0, 6, "G 1", "F 1", {}},
      {"BN mflowstart 'G1''F1'", 9080, 5, "G1", "", {"zbnabact.010", "zbnabact.010"}},
      {"BN mflowstart", 9078, 5, "", "", {"zbnabact.012"}},
      {"BN mflowstop G1", 9080, 6, "", "", {"zbnabact.009"}},
      {"BN mflowstart 'G1' 'F1' x", 9082, 5, "G1", "F1", {"zbnabact.011"}},
      {"BN mflowstart 'G1' 'F1' ''", 0, 5, "G1", "F1", {}},
      {"BN mflowstart 'G1' x", 9080, 5, "G1", "", {"zbnabact.010"}},
      {"BN mflowstart 'G1", 0, 5, "G1", "", {}},
      {"BN retainedpubdelete 'a/b'", 0, 7, "a/b", "", {}},
      {"BN retainedpubdelete 'a/b' 'p'", 0, 7, "a/b", "p", {}},
      {"BN allretainedpubdelete 'a/#'", 0, 8, "a/#", "", {}},
      {"BN createUserStatistics '15x'", 0, 20, "15x", "", {}},
      {"BN createUserStatistics", 0, 20, "", "", {}},
      {"BN CREATEUSERSTATISTICS 'x'", 0, 20, "x", "", {}},
      {"BN sampleUserStatistics", 0, 21, "", "", {}},
      {"BN destroyUserStatistics", 0, 22, "", "", {}},
      {"BN resetStatistics", 0, 23, "", "", {}},
      {"BN startflow 'G1'", 9080, 0, "", "", {"zbnabact.008"}},
      {"BN    ", 9080, 0, "", "", {"zbnabact.008"}},
      {"BN ''", 9078, 0, "", "", {"zbnabact.012"}},
      {"BN", 9078, 0, "", "", {"zbnabact.012"}},
      {"", 9078, 0, "", "", {"zbnabact.012"}},
      {"BN 'mflowstart'", 9078, 5, "", "", {"zbnabact.012"}},
      {"BN mflowstärt 'G1'", 9080, 0, "", "", {"zbnabact.008"}},
  };
  for (const auto& c : cases) {
    // A fresh capture for each row, so that the keys compared below belong to this command alone.
    testing::MessageCapture capture;
    // Starts at a value that is no verb, to show that the parser sets it even for an empty
    // command. The parameter buffers are left unset for the same reason: both must come back
    // terminated, also on an error.
    int verb = -1;
    char parameter1[ZBN_Broker_Actions::kCommandBufferSize];
    char parameter2[ZBN_Broker_Actions::kCommandBufferSize];
    EXPECT_EQ(ZBN_Broker_Actions::parseCommand(c.command, &verb, parameter1, parameter2), c.result) << c.command;
    EXPECT_EQ(verb, c.verb) << c.command;
    EXPECT_STREQ(parameter1, c.parameter1) << c.command;
    EXPECT_STREQ(parameter2, c.parameter2) << c.command;
    std::vector<std::string> keys;
    for (const auto& m : capture.messages()) keys.push_back(m.key);
    EXPECT_EQ(keys, c.keys) << c.command;
  }
}

TEST(TakeActionParser, FuzzRandomCommandsGetAKnownCode) {
  testing::MessageCapture capture;
  // The fixed seed gives the same 3000 commands on each run, so a failure can be repeated.
  std::mt19937 random(44);
  // The literal is split after the second escape because a hex escape takes in as many hex digits
  // as follow, and the "c" of "create" would become part of it. Bytes are drawn singly, so half of
  // a two-byte UTF-8 character can also turn up.
  const std::string alphabet = "BN mflowstartopretainedpubdelete'' x\t\xc3\xa9" "createUserStatistics15";
  const std::set<int> codes = {0, 9078, 9080, 9082};
  for (int i = 0; i < 3000; ++i) {
    // One command in three starts with a valid verb, so that random text also reaches the parsing
    // of the parameters and does not end at the verb.
    std::string text = i % 3 == 0 ? "BN mflowstop " : "";
    // Usually under 60 characters, but up to 1022 on every fiftieth round. With the 13 characters
    // of the prefix that makes at most 1035.
    const size_t length = random() % (i % 50 == 0 ? 1023 : 60);
    for (size_t j = 0; j < length; ++j) text += alphabet[random() % alphabet.size()];
    int verb = -1;
    char parameter1[ZBN_Broker_Actions::kCommandBufferSize];
    char parameter2[ZBN_Broker_Actions::kCommandBufferSize];
    const int result = ZBN_Broker_Actions::parseCommand(text.c_str(), &verb, parameter1, parameter2);
    ASSERT_TRUE(codes.count(result)) << result << " for '" << text << "'";
    // At most 1023 characters, which leaves room for the terminator in a buffer of 1024.
    ASSERT_LT(std::strlen(parameter1), 1024u);
    ASSERT_LT(std::strlen(parameter2), 1024u);
  }
}

TEST_F(BrokerActions, CommandTextsAreTheTemplates) {
  const char* broker = "<Broker uuid=\"b0000000-0000-4000-8000-000000000001\" label=\"BRK1\" version=\"1\">";
  const std::string eg = "e0000000-0000-4000-8000-000000000001";
  const std::string flow = "f0000000-0000-4000-8000-000000000001";
  // The texts are compared byte for byte, so the blanks inside and after some of them count. The
  // last row shows that quote, less-than and ampersand in a topic are escaped before they enter
  // the XML.
  const struct {
    const char* command;
    std::string body;
  } cases[] = {
      {"BN mflowstart 'G1' 'F1'", "<ExecutionGroup uuid=\"" + eg + "\"><Start><MessageFlow uuid=\"" + flow +
                                      "\"/></Start></ExecutionGroup></Broker>   "},
      {"BN mflowstop 'G1' 'F1'", "<ExecutionGroup uuid=\"" + eg + "\">   <Stop><MessageFlow uuid=\"" + flow +
                                     "\"/></Stop></ExecutionGroup></Broker>"},
      {"BN mflowstart 'G1'",
       "<ExecutionGroup uuid=\"" + eg + "\"><Start><AllMessageFlows/></Start></ExecutionGroup></Broker>"},
      {"BN mflowstop 'G1'", "<ExecutionGroup uuid=\"" + eg + "\"><Stop><AllMessageFlows/></Stop></ExecutionGroup></Broker>"},
      {"BN retainedpubdelete 'a/b' 'p'",
       "<ControlGroup><DynamicSubscriptionEngine><Topic name=\"a/b\"><Delete><RetainedPublication "
       "subscriptionPoint=\"p\"/></Delete></Topic></DynamicSubscriptionEngine></ControlGroup></Broker>"},
      {"BN retainedpubdelete 'a/b'",
       "<ControlGroup><DynamicSubscriptionEngine><Topic name=\"a/b\"><Delete><RetainedPublication/></Delete></Topic>"
       "</DynamicSubscriptionEngine></ControlGroup></Broker>"},
      {"BN allretainedpubdelete 'a/b'",
       "<ControlGroup><DynamicSubscriptionEngine><Topic name=\"a/b\"><Delete><AllRetainedPublications/></Delete>"
       "</Topic></DynamicSubscriptionEngine></ControlGroup></Broker>"},
      {"BN retainedpubdelete 'a\"<&b'",
       "<ControlGroup><DynamicSubscriptionEngine><Topic name=\"a&quot;&lt;&amp;b\"><Delete><RetainedPublication/>"
       "</Delete></Topic></DynamicSubscriptionEngine></ControlGroup></Broker>"},
  };
  // Each case issues exactly one request, so n is both the case's number and its request's index.
  size_t n = 0;
  for (const auto& c : cases) {
    Command command(c.command);
    // Asynchronous, so the call returns without a reply and the test can stay on one thread. A
    // synchronous call would block here.
    actions_->processCommand(&command.capsule, 0, user_);
    EXPECT_EQ(sentText(n), broker + c.body) << c.command;
    EXPECT_FALSE(command.state.hasResult) << "asynchronous: " << c.command;
    // The text was read above, before this reply and the cycle after it can destroy the request.
    reply(actions_->dispatcher.request(n++), answer("success", 0));
    actions_->processCycle();
  }
}

// The limit on the count comes from 60 seconds a unit: 71582789 times 60 is 4294967340, past the
// largest unsigned 32-bit value, 4294967295. One less, 71582788, gives 4294967280 and is accepted
// in StatisticsVerbsReachTheForwarders.
TEST_F(BrokerActions, RefusalsBeforeAnythingIsSent) {
  const struct {
    const char* command;
    int code;
    const char* key;
  } cases[] = {
      {"BN mflowstart 'G9'", 9088, "zbnabact.005"},
      {"BN mflowstart 'G1' 'F9'", 9087, "zbnabact.004"},
      // A count that does not start with a number.
      {"BN createUserStatistics 'x'", 9080, "zbnabact.014"},
      {"BN createUserStatistics '+'", 9080, "zbnabact.014"},
      {"BN createUserStatistics ' '", 9080, "zbnabact.014"},
      // A count whose seconds would wrap the 32-bit expiry.
      {"BN createUserStatistics '71582789'", 9080, "zbnabact.014"},
      {"BN createUserStatistics '99999999999'", 9080, "zbnabact.014"},
      {"BN createUserStatistics '-5'", 9080, "zbnabact.014"},
      {"BN mflowstart", 9078, "zbnabact.012"},
  };
  for (const auto& c : cases) {
    Command command(c.command);
    // Synchronous, yet run on the test's own thread: a refusal is answered at once, since there is
    // no request whose reply could be awaited.
    actions_->processCommand(&command.capsule, 1, user_);
    EXPECT_EQ(command.state.result, c.code) << c.command;
    EXPECT_TRUE(logged(c.key)) << c.command;
  }
  // 1123 characters with the verb and quotes, over kCommandBufferSize. The command is refused
  // whole and not cut to fit.
  Command tooLong("BN retainedpubdelete '" + std::string(1100, 'a') + "'");
  actions_->processCommand(&tooLong.capsule, 1, user_);
  EXPECT_EQ(tooLong.state.result, 9080);
  EXPECT_EQ(actions_->dispatcher.count(), 0u);

  // From here the dispatcher refuses requests. The synchronous caller must get 9090 for the failed
  // issue; had it waited for a reply, the result would be 9600.
  actions_->dispatcher.connected = false;
  Command notAccepted("BN retainedpubdelete 'a'");
  actions_->processCommand(&notAccepted.capsule, 1, user_);
  EXPECT_EQ(notAccepted.state.result, 9090);
  EXPECT_EQ(keys().back(), "zbnalog.010");
}

// The command arrives in UTF-8; its messages carry the command and the
// parameters in the agent's local code page (here ISO-8859-1).
TEST_F(BrokerActions, MessageInsertsAreInTheLocalCodePage) {
  const struct {
    const char* command;
    const char* key;
    std::string insert;
  } cases[] = {
      {"BN mflowst\xc3\xa4rt 'G1'", "zbnabact.008", "BN mflowst\xe4rt 'G1'"},
      {"BN mflowstart 'Gr\xc3\xbcn'", "zbnabact.005", "Gr\xfcn"},
      {"BN mflowstart 'G1' 'Fl\xc3\xbcss'", "zbnabact.004", "Fl\xfcss"},
      {"BN createUserStatistics '\xc3\xa9'", "zbnabact.014", "BN createUserStatistics '\xe9'"},
  };
  // The code page is a global that other tests share, so its value is kept here and put back after
  // the loop.
  const int32_t before = ZBN_CodepageId;
  ZBN_CodepageId = 819;
  for (const auto& c : cases) {
    Command command(c.command);
    actions_->processCommand(&command.capsule, 1, user_);
    std::string text;
    for (const auto& m : capture_.messages())
      if (m.key == c.key) text = m.text;
    ASSERT_FALSE(text.empty()) << c.key;
    // The inserts are shorter than what was typed: the two bytes c3 bc of the command must appear
    // as the single byte fc.
    EXPECT_NE(text.find(c.insert), std::string::npos) << c.key << ": " << text;
  }
  ZBN_CodepageId = before;
}

TEST_F(BrokerActions, WithoutTheBrokersUuidNothingIsSent) {
  KnownBrokerCollector unknown(name_, name_, 1, &qmgr_, 15, 60, 10, 10);
  // Emptied before isBrokerActive(), which is when the collector takes the UUID over.
  unknown.uuid.clear();
  unknown.isBrokerActive();
  TestActions actions(&unknown);
  Command command("BN retainedpubdelete 'a'");
  actions.processCommand(&command.capsule, 1, user_);
  EXPECT_EQ(command.state.result, 9081);
}

// These commands run in the agent, so even an asynchronous caller has its result when
// processCommand() returns. Of the count, the leading number is used: '15 16' gives 15, and '0x10'
// gives 0 because reading stops at the x. A missing count is passed on as 0.
TEST_F(BrokerActions, StatisticsVerbsReachTheForwarders) {
  const struct {
    const char* command;
    int operationResult;
    int code;
    const char* call;
  } cases[] = {
      {"BN resetStatistics", 611, 9611, "23 ann 0"},
      {"BN resetStatistics", 0, 0, "23 ann 0"},
      {"BN createUserStatistics", 608, 9608, "20 ann 0"},
      {"BN createUserStatistics '71582788'", 0, 0, "20 ann 71582788"},
      {"BN createUserStatistics '0'", 0, 0, "20 ann 0"},
      // The number at the start of the count, as "%d" reads it.
      {"BN createUserStatistics '15x'", 0, 0, "20 ann 15"},
      {"BN createUserStatistics ' 15'", 0, 0, "20 ann 15"},
      {"BN createUserStatistics '15 '", 0, 0, "20 ann 15"},
      {"BN createUserStatistics '15 16'", 0, 0, "20 ann 15"},
      {"BN createUserStatistics '+5'", 0, 0, "20 ann 5"},
      {"BN createUserStatistics '0x10'", 0, 0, "20 ann 0"},
      {"BN sampleUserStatistics", 609, 9609, "21 ann 0"},
      {"BN destroyUserStatistics", 0, 0, "22 ann 0"},
  };
  for (const auto& c : cases) {
    actions_->statisticsResult = c.operationResult;
    actions_->statisticsCalls.clear();
    Command command(c.command);
    actions_->processCommand(&command.capsule, 0, user_);
    EXPECT_TRUE(command.state.hasResult) << c.command;
    EXPECT_EQ(command.state.result, c.code) << c.command;
    EXPECT_EQ(actions_->statisticsCalls, std::vector<std::string>{c.call}) << c.command;
    // The agent's own outcomes are worded 'Success' and 'Failure' with a capital, unlike the
    // lower-case word taken from a broker's reply.
    EXPECT_NE(lastReport().find(c.code == 0 ? "'Success'" : "'Failure'"), std::string::npos) << c.command;
  }
}

TEST_F(BrokerActions, TheCollectorsForwardersAnswer611WithoutStatistics) {
  // The plain class, without the test's overrides, so the call goes through the collector's own
  // forwarders.
  ZBN_Broker_Actions plain(collector_.get());
  Command command("BN resetStatistics");
  plain.processCommand(&command.capsule, 1, user_);
  EXPECT_EQ(command.state.result, 9611);
}

TEST_F(BrokerActions, ASynchronousCommandGetsTheBrokersResult) {
  Command command("BN retainedpubdelete 'a/b'");
  // The call blocks until its result is there, so it needs its own thread, while the test thread
  // plays both the link and the collector. Waiting for request(0) shows that the command has been
  // issued, and join() comes before state is read.
  std::thread caller([&] { actions_->processCommand(&command.capsule, 1, user_); });
  ZBN_Qmgr_Request* request = actions_->dispatcher.request(0);
  ASSERT_NE(request, nullptr);
  reply(request, answer("success", 0));
  actions_->processCycle();
  caller.join();
  EXPECT_TRUE(command.state.hasResult);
  EXPECT_EQ(command.state.result, 0);
  EXPECT_NE(lastReport().find("ended with 'success', reason code 0"), std::string::npos) << lastReport();
}

TEST_F(BrokerActions, AnUnreadableReplyGives9086) {
  Command command("BN retainedpubdelete 'a/b'");
  std::thread caller([&] { actions_->processCommand(&command.capsule, 1, user_); });
  ZBN_Qmgr_Request* request = actions_->dispatcher.request(0);
  ASSERT_NE(request, nullptr);
  // XML that cannot be parsed must still release the waiting caller, with 9086 in place of a
  // result from the broker.
  reply(request, "<Broker><unclosed>");
  actions_->processCycle();
  caller.join();
  EXPECT_EQ(command.state.result, 9086);
  EXPECT_TRUE(logged("zbnabact.003"));
}

TEST_F(BrokerActions, NoReplyGives9600AndALateReplyIsOnlyLogged) {
  Command command("BN retainedpubdelete 'a/b'");
  actions_->processCommand(&command.capsule, 1, user_);  // 48 seconds of the fast clock
  EXPECT_EQ(command.state.result, 9600);
  ZBN_Qmgr_Request* request = actions_->dispatcher.request(0);
  ASSERT_NE(request, nullptr);
  // Cleared so that a second result, set by the late reply, would show.
  command.state.hasResult = false;
  reply(request, answer("success", 0));
  actions_->processCycle();
  EXPECT_FALSE(command.state.hasResult) << "exactly one result";
  EXPECT_EQ(keys().back(), "zbnalog.011") << "reported without a capsule";
}

// A collector that ends hands on no reply: its clean-up ends the waits of
// its callers (9600, no reply) well before their 48 seconds.
TEST_F(BrokerActions, TheCleanUpEndsTheWaitForAReplyWith9600) {
  Command command("BN retainedpubdelete 'a/b'");
  const int64_t start = agf::nowSeconds();
  std::atomic<int64_t> ended{0};
  std::thread caller([&] {
    actions_->processCommand(&command.capsule, 1, user_);
    ended = agf::nowSeconds();
  });
  // The clean-up must find a command already issued, so the test waits for the request before it
  // calls cleanup().
  ASSERT_NE(actions_->dispatcher.request(0), nullptr);
  EXPECT_EQ(actions_->cleanup(), 0);
  caller.join();
  EXPECT_EQ(command.state.result, 9600);
  // A wait that simply ran out also gives 9600, so the elapsed time is what tells the two endings
  // apart.
  EXPECT_LT(ended.load(), start + ZBN_Broker_Actions::kWaitSeconds);
  // Its reply, late, is only logged, and the request goes with it.
  reply(actions_->dispatcher.request(0), answer("success", 0));
  actions_->processCycle();
}

// Once the collector is told to end (the agent's stop), a command that comes
// is not issued: the dispatcher, which sends until the collector's clean-up
// ends it, would put it to the broker while its caller had been answered.
// It is answered once, as a command the stop gives up, without waiting.
TEST_F(BrokerActions, ACommandThatComesOnceTheCollectorEndsIsNotSent) {
  actions_->stopWaiting();
  // Both kinds of caller are answered on the capsule here, although an asynchronous broker command
  // otherwise leaves none there.
  for (int synchronous : {1, 0}) {
    Command command("BN mflowstop 'G1' 'F1'");
    int reports = 0;
    // Reports are counted from this point on, so that those of the previous round are not
    // included.
    const size_t before = capture_.messages().size();
    actions_->processCommand(&command.capsule, synchronous, user_);
    const auto messages = capture_.messages();
    for (size_t i = before; i < messages.size(); ++i) reports += messages[i].id == "ZBNA076I";
    EXPECT_EQ(command.state.result, ZBN_Broker_Actions::kGivenUpReason) << synchronous;
    EXPECT_EQ(reports, 1) << synchronous;
    EXPECT_NE(lastReport().find("ended with 'Failure', reason code 9601"), std::string::npos) << lastReport();
    EXPECT_FALSE(logged("zbnabact.007")) << "not a failed send";
  }
  EXPECT_EQ(actions_->dispatcher.count(), 0u) << "nothing was issued";
}

TEST_F(BrokerActions, AnEndedReceiverGives9601) {
  Command command("BN retainedpubdelete 'a/b'");
  std::thread caller([&] { actions_->processCommand(&command.capsule, 1, user_); });
  ZBN_Qmgr_Request* request = actions_->dispatcher.request(0);
  ASSERT_NE(request, nullptr);
  // This reason decides what processTimeout() does: with 2059 it returns 0 and the command is
  // reported as 9601 in the next cycle. Without it, as in AnOverdueCommandStaysWaiting, it returns
  // 1.
  request->setLastPutRC(2059);
  EXPECT_EQ(actions_->processTimeout(request), 0);
  actions_->processCycle();
  caller.join();
  EXPECT_EQ(command.state.result, 9601);
}

TEST_F(BrokerActions, AnOverdueCommandStaysWaiting) {
  Command command("BN retainedpubdelete 'a/b'");
  actions_->processCommand(&command.capsule, 0, user_);
  ZBN_Qmgr_Request* request = actions_->dispatcher.request(0);
  ASSERT_NE(request, nullptr);
  // With 1 the request stays with the link and is only logged as overdue, so the broker's reply
  // can still be taken below.
  EXPECT_EQ(actions_->processTimeout(request), 1);
  EXPECT_EQ(keys().back(), "zbnabact.013");
  reply(request, answer("success", 0));
  actions_->processCycle();
}

// The receiver hands a timed-out command back and touches it once more (it
// marks it inactive) before it lets go: the report does not free it before.
TEST_F(BrokerActions, AReportedCommandIsFreedOnlyOnceTheLinkLetsGoOfIt) {
  Command command("BN retainedpubdelete 'a/b'");
  actions_->processCommand(&command.capsule, 0, user_);
  ZBN_Qmgr_Request* request = actions_->dispatcher.request(0);
  ASSERT_NE(request, nullptr);
  request->setLastPutRC(2059);
  EXPECT_EQ(actions_->processTimeout(request), 0);
  // The first cycle reports the command but must keep the request, because the link still holds
  // it.
  actions_->processCycle();
  EXPECT_EQ(keys().back(), "zbnalog.011") << "reported";
  request->setActive(0);
  request->releaseFromLink();
  // With the hold gone, this second cycle can destroy the request.
  actions_->processCycle();
}

TEST_F(BrokerActions, TwoWaitingCommandsEachGetTheirOwnReply) {
  Command first("BN retainedpubdelete 'a'");
  Command second("BN allretainedpubdelete 'b'");
  Command unattended("BN retainedpubdelete 'c'");
  std::thread one([&] { actions_->processCommand(&first.capsule, 1, user_); });
  // The second caller starts only after the first request is seen, which fixes the indexes: 0 for
  // first and 1 for second.
  ZBN_Qmgr_Request* firstRequest = actions_->dispatcher.request(0);
  std::thread two([&] { actions_->processCommand(&second.capsule, 1, user_); });
  ZBN_Qmgr_Request* secondRequest = actions_->dispatcher.request(1);
  actions_->processCommand(&unattended.capsule, 0, user_);
  ZBN_Qmgr_Request* thirdRequest = actions_->dispatcher.request(2);
  ASSERT_NE(firstRequest, nullptr);
  ASSERT_NE(secondRequest, nullptr);
  ASSERT_NE(thirdRequest, nullptr);
  // The replies arrive in the reverse order of the commands and are reported in a single cycle, so
  // a caller must be matched by its request and not by its turn. The 7 of the unattended command
  // must not end up with either waiting caller.
  reply(thirdRequest, answer("success", 7));
  reply(secondRequest, answer("failure", 2003));
  reply(firstRequest, answer("success", 0));
  actions_->processCycle();
  one.join();
  two.join();
  EXPECT_EQ(first.state.result, 0);
  EXPECT_EQ(second.state.result, 2003);
  EXPECT_FALSE(unattended.state.hasResult);
}

}  // namespace
}  // namespace zbn
