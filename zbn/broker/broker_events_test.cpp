// The broker-events sub-collector: the registration's bytes, its replies and
// retries, the rows every kind of topic makes, and the order of push,
// retention and listeners.
#include "zbn/broker/broker_events.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "zbn/runtime/testing/agent_double.h"
#include "zbn/runtime/testing/private_root.h"
#include "zbn/runtime/testing/dispatcher_double.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/runtime/testing/rfh2_bytes.h"
#include "zbn/link/dispatcher.h"
#include "zbn/runtime/subscription.h"
#include "zbn/runtime/xml_reply.h"

namespace zbn {
namespace {

// Answers the broker lookup with an active broker under a fixed uuid, so the collector that SetUp
// builds needs no installed broker to be found.
class ActiveBrokerCollector : public ZBN_Broker_Collector {
 public:
  using ZBN_Broker_Collector::ZBN_Broker_Collector;

 protected:
  bool lookupBroker(DiscoveredState& state) override {
    state.active = 1;
    state.uuid = state.uuidNative = "b0000000-0000-4000-8000-000000000001";
    return true;
  }
};

// Turns a fixed-width, blank-padded column into a string by cutting the trailing blanks. In an
// all-blank column find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is the
// empty string.
std::string column(const char* data, size_t width) {
  std::string text(data, width);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Every step of a row's delivery, in order: "push TYPE", "listener N TYPE".
std::vector<std::string> gSteps;

// Replaces the surroundings of the events object: requests collect in a dispatcher double, the
// connection state is a plain member, pushes are recorded, and flow labels come from a map. A test
// can therefore inspect dispatcher.pending without a queue manager.
class TestEvents : public ZBN_Broker_Events {
 public:
  using ZBN_Broker_Events::ZBN_Broker_Events;
  testing::DispatcherDouble dispatcher;
  int connected = 1;
  std::map<std::string, std::string> flowLabels;  // "group/uuid" -> label
  std::vector<zbn_zbntbrev_data_t> pushed;

 protected:
  ZBN_Qmgr_DispatcherInterface* getDispatcher() override { return &dispatcher; }
  int isDispatcherConnected() override { return connected; }
  // Copies the row before noting the step, so a test can read it after the caller's buffer has
  // been reused.
  void pushEvent(zbn_zbntbrev_data_t* row) override {
    pushed.push_back(*row);
    gSteps.push_back("push " + column(row->brev_type, 20));
  }
  // The returned pointer refers to the string inside flowLabels and holds while that entry is
  // unchanged. An unknown flow gives null, which the cases below expect to end as an empty second
  // qualifier.
  const char* getMessageFlowLabel(const char* group, const char* uuid) override {
    auto at = flowLabels.find(std::string(group) + "/" + uuid);
    return at != flowLabels.end() ? at->second.c_str() : nullptr;
  }
};

// Records what a listener is told. The id appears in gSteps, which is shared with the pushes, so
// the order between several listeners and the push shows up in one list.
class RecordingListener : public ZBN_Broker_EventsListener {
 public:
  explicit RecordingListener(int id) : id_(id) {}
  void processEvent(zbn_zbntbrev_data_t* row, ZBN_XML_ReplyMessage*, ZBN_VX_Message*, int retained) override {
    gSteps.push_back("listener " + std::to_string(id_) + " " + column(row->brev_type, 20));
    rows.push_back(*row);
    retainedFlags.push_back(retained);
  }
  std::vector<zbn_zbntbrev_data_t> rows;
  std::vector<int> retainedFlags;

 private:
  int id_;
};

class BrokerEvents : public ::testing::Test {
 protected:
  // The XML parser is started first because the later steps work on XML. The parameter document is
  // in place before initialize(), since the agent id it carries begins the correlation id and
  // initialize() sets up the retries.
  void SetUp() override {
    gSteps.clear();
    ASSERT_EQ(ZBN_XML_ReplyMessage::initXMLParser(), 1);
    agent_.install();
    agent_.setParmsDocument("<KqiAgent version=\"610\" agentId=\"ZB1\" maximumCommandRetryCount=\"3\"/>");
    collector_ = std::make_unique<ActiveBrokerCollector>(name_, name_, 1, &dispatcher_, 15, 60, 10, 10);
    events_ = std::make_unique<TestEvents>(collector_.get());
    ASSERT_EQ(events_->initialize(), 0);
  }
  // events_ was built on a raw pointer to the collector, so it goes first. The parser is ended
  // last, once both objects that may use it are gone.
  void TearDown() override {
    events_.reset();
    collector_.reset();
    ZBN_XML_ReplyMessage::termXMLParser();
  }

  // A publication as the broker sends it: one psc folder, then the body.
  ZBN_VX_Message* publication(const std::vector<std::string>& topics, const std::string& body = "",
                              bool retained = false, const char* command = "Publish") {
    std::string folder = "<psc><Command>" + std::string(command) + "</Command>";
    // The option is added for retained publications alone; it is what the listeners later see as a
    // retained flag of 1.
    if (retained) folder += "<PubOpt>IsRetainedPub</PubOpt>";
    for (const std::string& topic : topics) folder += "<Topic>" + topic + "</Topic>";
    folder += "</psc>";
    return message(testing::publicationBytes(273, {folder}, body));
  }
  // Builds the broker's answer to a registration: a pscr folder with the completion word and a
  // reason, and no body after it.
  ZBN_VX_Message* response(const char* completion, int reason) {
    std::string folder = "<pscr><Completion>" + std::string(completion) + "</Completion><Response><Reason>" +
                         std::to_string(reason) + "</Reason></Response></pscr>";
    return message(testing::publicationBytes(273, {folder}, ""));
  }
  // Wraps raw bytes in a message on the heap with the header format set, whether or not the bytes
  // form a valid header; one test uses that to send junk. Direct callers keep the message in a
  // unique_ptr, while deliver() passes it to the subscription.
  ZBN_VX_Message* message(const std::string& bytes) {
    auto* m = new ZBN_VX_Message;
    m->setFormat(VXFMT_RF_HEADER_2);
    m->setEncoding(273);
    m->write(bytes.size(), bytes.data());
    m->setDataOffset(0);
    m->setPutDate("20261214");
    m->setPutTime("12304500");
    return m;
  }
  // Hands the messages to the registration as the receiver does, then runs a cycle.
  void deliver(std::vector<ZBN_VX_Message*> messages) {
    // The newest pending request is the live registration as long as isSubscribed() holds. A test
    // must run processCycle() before deliver(), otherwise this pointer stays null and the
    // assertion below ends the helper.
    ZBN_Qmgr_Request* subscription = events_->isSubscribed() ? events_->dispatcher.pending.back() : nullptr;
    ASSERT_NE(subscription, nullptr);
    // All replies are queued before processReply() runs once, so a single call has to work through
    // several messages in their order.
    for (ZBN_VX_Message* m : messages) subscription->addReply(m);
    events_->processReply(subscription);
    events_->processCycle();
  }
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const auto& m : capture_.messages()) out.push_back(m.key);
    return out;
  }

  // Members are built in this order and destroyed in reverse, so the private root and the message
  // capture exist before the dispatcher and collector and outlive them.
  testing::PrivateRoot root_;
  testing::MessageCapture capture_;
  testing::AgentDouble agent_;
  char name_[8] = "B";
  // This dispatcher serves the collector. Registrations go to the double inside TestEvents, so
  // tests look at events_->dispatcher and not here.
  ZBN_Qmgr_Dispatcher dispatcher_{"QMX", "ZBN.AGENT.REPLY.QUEUE", "SYSTEM.BROKER.MODEL.QUEUE"};
  std::unique_ptr<ActiveBrokerCollector> collector_;
  std::unique_ptr<TestEvents> events_;
};

// Encodes a number with the same encoding value, 273, that message() sets, so the expected header
// bytes can be put together field by field.
std::string be(uint32_t v) { return testing::encodeLong(v, 273); }

TEST_F(BrokerEvents, RegistrationAndDeregistrationBytes) {
  // The name has 20 characters and is filled with 4 blanks to the 24 bytes of a correlation id.
  EXPECT_EQ(std::string(events_->getCorrelId(), 24), "ZB1::ZBNAgent Events    ");
  const std::string reg =
      "<psc><Command>RegSub</Command><RegOpt>Local</RegOpt><RegOpt>NonPers</RegOpt><RegOpt>InformIfRet</RegOpt>"
      "<RegOpt>CorrelAsId</RegOpt><Topic>$SYS/Broker/B/#</Topic></psc>";
  // The registration text has 167 characters, and 167 % 4 is 3, so exactly one blank brings it to
  // a multiple of 4. The assertion guards the literal blank appended in the comparisons below.
  ASSERT_EQ(reg.size() % 4, 3u);
  EXPECT_EQ(events_->registrationText(), reg + " ");
  const std::string dereg = "<psc><Command>DeregSub</Command><RegOpt>CorrelAsId</RegOpt><Topic>$SYS/Broker/B/#</Topic></psc>";
  // The outer % 4 matters when the text already fits: a size divisible by 4 gives (4 - 0) % 4 = 0
  // blanks instead of 4. Here 95 characters need one.
  EXPECT_EQ(events_->deregistrationText(), dereg + std::string((4 - dereg.size() % 4) % 4, ' '));

  events_->processCycle();
  ASSERT_EQ(events_->isSubscribed(), 1);
  ASSERT_EQ(events_->dispatcher.pending.size(), 1u);
  ZBN_VX_Message* sent = events_->dispatcher.pending[0]->getRequest();
  const std::string text = reg + " ";
  // The fixed header takes 36 bytes and the length word before the folder 4, which makes the 40.
  // With the padded text of 168 bytes the structure length is 208, while the later length word
  // holds 168 alone.
  const std::string expected = "RFH " + be(2) + be(40 + static_cast<uint32_t>(text.size())) + be(273) +
                               be(0xFFFFFFFE) + "        " + be(0) + be(1208) +
                               be(static_cast<uint32_t>(text.size())) + text;
  EXPECT_EQ(std::string(sent->bufferPointer(), sent->messageLength()), expected);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent->correlationId().dataPointer()), 24), "ZB1::ZBNAgent Events    ");
  EXPECT_EQ(sent->persistence(), 0);

  events_->cleanup();
  ASSERT_EQ(events_->dispatcher.pending.size(), 2u);
  auto* deregistration = static_cast<ZBN_Qmgr_Subscription*>(events_->dispatcher.pending[1]);
  // The deregistration has to point back to the request it ends, so the two can be matched. The
  // registration stays first in the pending list.
  EXPECT_EQ(deregistration->getOriginalSubscription(), events_->dispatcher.pending[0]);
  ZBN_VX_Message* end = deregistration->getRequest();
  const std::string endText = events_->deregistrationText();
  // Cutting 40 bytes skips the fixed header and the folder's length word and leaves the padded
  // folder text.
  EXPECT_EQ(std::string(end->bufferPointer(), end->messageLength()).substr(40), endText);
  EXPECT_EQ(events_->isSubscribed(), 0);
}

// The cycle runs while disconnected and so queues nothing. Reconnecting before cleanup() shows
// that the absent registration, and not the connection, is what keeps a deregistration from being
// sent.
TEST_F(BrokerEvents, NoDeregistrationWithoutARegistration) {
  events_->connected = 0;
  events_->processCycle();
  EXPECT_EQ(events_->isSubscribed(), 0);
  events_->connected = 1;
  events_->cleanup();
  EXPECT_TRUE(events_->dispatcher.pending.empty());
}

// SetUp allows 3 retries. Two refusals raise the count to 1 and then 2, and the ok sets it back to
// 0, so a later refusal starts counting afresh. The log must show two refusals and no message
// about giving up.
TEST_F(BrokerEvents, RefusalsRegisterAgainUntilTheRetriesAreSpentAndOkResets) {
  events_->processCycle();
  deliver({response("failure", 3001)});
  EXPECT_EQ(events_->getRetryCount(), 1);
  EXPECT_EQ(events_->isSubscribed(), 0) << "a retry is left";
  // deliver() has already run a cycle, yet no new registration was made while the refused request
  // was still active. Marking it inactive lets the next cycle register again.
  events_->dispatcher.pending.back()->setActive(0);
  events_->processCycle();
  ASSERT_EQ(events_->isSubscribed(), 1);
  deliver({response("failure", 3001)});
  EXPECT_EQ(events_->getRetryCount(), 2);
  events_->dispatcher.pending.back()->setActive(0);
  events_->processCycle();
  deliver({response("ok", 0)});
  EXPECT_EQ(events_->getRetryCount(), 0);
  EXPECT_EQ(events_->isSubscribed(), 1);
  std::vector<std::string> k = keys();
  EXPECT_EQ(std::count(k.begin(), k.end(), "zbnabrev.002"), 2);
  EXPECT_EQ(std::count(k.begin(), k.end(), "zbnabrev.003"), 0);
}

TEST_F(BrokerEvents, WithoutRetriesTheFirstRefusalGivesUp) {
  // Not initialised, the retry count is 0.
  events_ = std::make_unique<TestEvents>(collector_.get());
  events_->processCycle();
  // Messages logged up to here are left out of the comparison, so the list below holds just what
  // the refusal caused.
  const size_t before = capture_.messages().size();
  deliver({response("failure", 3001)});
  std::vector<std::string> k = keys();
  EXPECT_EQ(std::vector<std::string>(k.begin() + static_cast<long>(before), k.end()),
            (std::vector<std::string>{"zbnabrev.002", "zbnabrev.003"}));
  EXPECT_NE(capture_.messages().back().text.find("9503"), std::string::npos);
  // After giving up the object still counts as subscribed. That state stops the following cycle
  // from registering, so the pending list keeps its single request.
  EXPECT_EQ(events_->isSubscribed(), 1) << "no further registration";
  events_->processCycle();
  EXPECT_EQ(events_->dispatcher.pending.size(), 1u);
}

// Sends three faulty messages in one delivery: a command other than Publish, a publication without
// a topic, and bytes too short for a header. Their keys must appear in that order, which shows
// that one bad message does not stop the next from being handled.
TEST_F(BrokerEvents, MessagesThatAreNoPublication) {
  events_->processCycle();
  deliver({publication({"$SYS/Broker/B/Topic"}, "", false, "Other"), publication({}), message("RFH junk")});
  EXPECT_EQ(keys(), (std::vector<std::string>{"zbnabrev.005", "zbnabrev.004", "zbnabrev.006"}));
  EXPECT_TRUE(events_->pushed.empty());
}

// One topic with its body and the row it must give. When row is false the topic is to be rejected
// and the fields after it are not compared. pushed is separate from row because some rows reach
// the listeners without being pushed.
struct TopicCase {
  const char* what;
  const char* topic;
  const char* body;
  bool row;
  const char* type;
  int event;
  const char* qual1;
  int desc1;
  const char* qual2;
  int desc2;
  bool pushed;
};

// The one uuid that has a label in TopicCases, registered under group G1. Other uuids in the
// cases, such as "a" or "f9", stand for flows without a known label.
const char* const kFlowUuid = "f0000000-0000-4000-8000-00000000000f";

TEST_F(BrokerEvents, TopicCases) {
  events_->flowLabels[std::string("G1/") + kFlowUuid] = "F1";
  // In the cases a create gives 1, a delete 2, a change 3 and a mixture 4. Topic bodies add 10, so
  // a create becomes 11; changes inside a MessageFlow element under Configuration add 20, so
  // create plus delete becomes 24. The description codes tell what a qualifier is: a named topic
  // gives 5 and a missing one 6, and a single flow gives 7 even when its label is unknown. Type
  // names are cut at 20 characters, as in "ClonedSubscriptionSt".
  const TopicCase cases[] = {
      {"topic with a rest, no body", "$SYS/Broker/B/Topic/a/b", "", true, "Topic", 0, "a/b", 5, "", 0, true},
      {"topic with a create", "$SYS/Broker/B/Topic/a/b",
       "<Broker><ControlGroup><DynamicSubscriptionEngine><Topic name=\"a/b\"><Create/></Topic>"
       "</DynamicSubscriptionEngine></ControlGroup></Broker>",
       true, "Topic", 11, "a/b", 5, "", 0, true},
      {"topic body without topic element adds 10", "$SYS/Broker/B/Topic/a", "<Broker><Other/></Broker>", true, "Topic",
       10, "a", 5, "", 0, true},
      {"topic alone", "$SYS/Broker/B/Topic", "", true, "Topic", 0, "", 6, "", 0, true},
      {"topic with trailing slash", "$SYS/Broker/B/Topic/", "", true, "Topic", 0, "", 5, "", 0, true},
      {"warning", "$SYS/Broker/B/warning/overflow/Queue/x/y/z", "", true, "Overfl/Queue", 2, "y/z", 5, "x", 10, true},
      {"execution-group statistics", "$SYS/Broker/B/ExecutionGroup/G/Statistics/Multicast/Summary", "", true,
       "Multicast/Summary", 0, "G", 1, "", 0, false},
      {"archive accounting", "$SYS/Broker/B/StatisticsAccounting/Archive/G/F", "", true, "StatisticsAccounting", 101,
       "G", 1, "F", 7, false},
      {"snapshot accounting", "$SYS/Broker/B/StatisticsAccounting/SnapShot/G/F", "", true, "StatisticsAccounting",
       100, "G", 1, "F", 7, false},
      {"broker stopped", "$SYS/Broker/B/Status", "<Broker><StatusChange new=\"Stopped\"/></Broker>", true, "Status", 6,
       "B", 2, "", 0, true},
      {"broker started", "$SYS/Broker/B/Status", "<Broker><StatusChange new=\"Started\"/></Broker>", true, "Status", 5,
       "B", 2, "", 0, true},
      {"one flow started", "$SYS/Broker/B/Status/ExecutionGroup/G1",
       "<Broker><ExecutionGroup><Start><MessageFlow uuid=\"f0000000-0000-4000-8000-00000000000f\"/></Start>"
       "</ExecutionGroup></Broker>",
       true, "Status", 5, "G1", 1, "F1", 7, true},
      {"two flows stopped", "$SYS/Broker/B/Status/ExecutionGroup/G1",
       "<Broker><ExecutionGroup><Stop><MessageFlow uuid=\"a\"/><MessageFlow uuid=\"b\"/></Stop></ExecutionGroup>"
       "</Broker>",
       true, "Status", 6, "G1", 1, "", 8, true},
      {"group stopped without flows", "$SYS/Broker/B/Status/ExecutionGroup/G1",
       "<Broker><ExecutionGroup><Stop><AllMessageFlows/></Stop></ExecutionGroup></Broker>", true, "Status", 6, "G1",
       1, "", 9, true},
      {"configuration, one flow created and deleted, with uuid", "$SYS/Broker/B/Configuration/ExecutionGroup/G1",
       "<Broker><ExecutionGroup><MessageFlow uuid=\"f9\"><Create/><Delete/></MessageFlow></ExecutionGroup></Broker>",
       true, "Configuration", 24, "G1", 1, "", 7, true},
      {"configuration, one flow created and deleted, without uuid", "$SYS/Broker/B/Configuration/ExecutionGroup/G1",
       "<Broker><ExecutionGroup><MessageFlow><Create/><Delete/></MessageFlow></ExecutionGroup></Broker>", true,
       "Configuration", 24, "G1", 1, "", 8, true},
      {"configuration of a known flow", "$SYS/Broker/B/Configuration/ExecutionGroup/G1",
       "<Broker><ExecutionGroup><MessageFlow uuid=\"f0000000-0000-4000-8000-00000000000f\"><Change/></MessageFlow>"
       "</ExecutionGroup></Broker>",
       true, "Configuration", 23, "G1", 1, "F1", 7, true},
      {"configuration creating a flow in a group", "$SYS/Broker/B/Configuration/ExecutionGroup/G1",
       "<Broker><ExecutionGroup><Create><MessageFlow label=\"F2\"/></Create></ExecutionGroup></Broker>", true,
       "Configuration", 1, "G1", 1, "F2", 7, true},
      {"another broker", "$SYS/Broker/C/Topic/a", "", false, "", 0, "", 0, "", 0, false},
      {"not $SYS", "$ABC/Broker/B/Topic", "", false, "", 0, "", 0, "", 0, false},
      {"not Broker", "$SYS/Brokers/B/Topic", "", false, "", 0, "", 0, "", 0, false},
      {"broker alone", "$SYS/Broker/B", "", false, "", 0, "", 0, "", 0, false},
      {"security change", "$SYS/Broker/B/Change/Security", "", true, "Security", 3, "", 0, "", 0, true},
      {"security create", "$SYS/Broker/B/Create/Security", "", true, "Security", 1, "", 0, "", 0, true},
      {"security delete", "$SYS/Broker/B/Delete/Security", "", true, "Security", 2, "", 0, "", 0, true},
      {"neighbour", "$SYS/Broker/B/Neighbour/N1",
       "<Broker><ControlGroup><DynamicSubscriptionEngine><Create/></DynamicSubscriptionEngine></ControlGroup></Broker>",
       true, "Neighbour", 1, "N1", 3, "", 0, true},
      {"neighbour without name", "$SYS/Broker/B/Neighbour", "", true, "Neighbour", 0, "", 4, "", 0, true},
      {"subscription", "$SYS/Broker/B/Subscription/a/b",
       "<Broker><ControlGroup><DynamicSubscriptionEngine><Topic><Delete/></Topic></DynamicSubscriptionEngine>"
       "</ControlGroup></Broker>",
       true, "Subscription", 2, "a/b", 5, "", 0, true},
      {"subscription without topic", "$SYS/Broker/B/Subscription", "", true, "Subscription", 0, "", 12, "", 0, true},
      {"cloned subscription state", "$SYS/Broker/B/ClonedSubscriptionState/N1",
       "<Broker><ControlGroup><DynamicSubscriptionEngine><Topic name=\"t/1\"><Change/></Topic>"
       "</DynamicSubscriptionEngine></ControlGroup></Broker>",
       true, "ClonedSubscriptionSt", 3, "t/1", 5, "N1", 11, true},
      {"pubsub config mixed", "$SYS/Broker/B/PubSubConfig",
       "<Broker><ControlGroup><DynamicSubscriptionEngine><Create/><Change/></DynamicSubscriptionEngine>"
       "</ControlGroup></Broker>",
       true, "PubSubConfig", 4, "", 0, "", 0, true},
      {"unknown kind", "$SYS/Broker/B/Something/x", "", true, "Something", 0, "x", 0, "", 0, true},
  };
  for (const TopicCase& c : cases) {
    // A new listener per case keeps rows of earlier cases out. It lives on the stack of this pass,
    // so it must be removed before the pass ends, or events_ would keep a dangling pointer.
    RecordingListener listener(1);
    events_->addEventsListener(&listener);
    events_->pushed.clear();
    // The message is declared before the parsed reply built on it, so it is destroyed after that
    // reply.
    std::unique_ptr<ZBN_VX_Message> m(publication({c.topic}, c.body));
    ZBN_XML_ReplyMessage parsed(m.get(), XMLPublication);
    ASSERT_EQ(parsed.getStatus(), 0) << c.what;
    // Calls the row builder directly, without a registration or a cycle, so a case tests the topic
    // and body alone.
    events_->createBrokerEvent(c.topic, &parsed, m.get(), 0);
    events_->removeEventsListener(&listener);
    if (!c.row) {
      EXPECT_TRUE(listener.rows.empty()) << c.what;
      EXPECT_TRUE(events_->pushed.empty()) << c.what;
      continue;
    }
    // The size is asserted, not just expected, because the next line reads rows[0].
    ASSERT_EQ(listener.rows.size(), 1u) << c.what;
    const zbn_zbntbrev_data_t& row = listener.rows[0];
    EXPECT_EQ(column(row.brev_type, 20), c.type) << c.what;
    EXPECT_EQ(row.brev_evnt, c.event) << c.what;
    EXPECT_EQ(column(row.brev_qual1, 256), c.qual1) << c.what;
    // The second column for the first qualifier must carry the same text as the first one.
    EXPECT_EQ(column(row.ubrev_qul1, 256), c.qual1) << c.what;
    EXPECT_EQ(row.brev_desc1, c.desc1) << c.what;
    EXPECT_EQ(column(row.brev_qual2, 256), c.qual2) << c.what;
    EXPECT_EQ(row.brev_desc2, c.desc2) << c.what;
    // Statistics and accounting rows reach the listener but are not pushed, so the two counts are
    // checked separately.
    EXPECT_EQ(events_->pushed.size(), c.pushed ? 1u : 0u) << c.what;
    EXPECT_EQ(column(row.broker, 256), "B") << c.what;
    EXPECT_EQ(column(row.brev_dttm, 16).size(), 16u) << c.what;
  }
}

// A rejection ends with zbnabrev.014, preceded by the key of the level that failed: 011 for the
// first, 012 for the second, 013 for another broker's name. A topic that stops after the broker
// name passes those three and logs 014 alone.
TEST_F(BrokerEvents, RejectedTopicsLogTheirChecks) {
  const struct {
    const char* topic;
    std::vector<std::string> keys;
  } cases[] = {
      {"$SYS/Broker/C/Topic/a", {"zbnabrev.013", "zbnabrev.014"}},
      {"$SYS/Broker/B", {"zbnabrev.014"}},
      {"X/Broker/B/Topic", {"zbnabrev.011", "zbnabrev.014"}},
      {"$SYS/X/B/Topic", {"zbnabrev.012", "zbnabrev.014"}},
  };
  for (const auto& c : cases) {
    const size_t before = capture_.messages().size();
    // Reply and message are null, so the rejection has to be decided from the topic text.
    events_->createBrokerEvent(c.topic, nullptr, nullptr, 0);
    std::vector<std::string> k = keys();
    EXPECT_EQ(std::vector<std::string>(k.begin() + static_cast<long>(before), k.end()), c.keys) << c.topic;
  }
  // The prefix has 20 characters, so the topic is 1120 long. Its levels are all correct, and
  // length is what gets it rejected, with a single message.
  const std::string longTopic = "$SYS/Broker/B/Topic/" + std::string(1100, 'a');
  const size_t before = capture_.messages().size();
  events_->createBrokerEvent(longTopic.c_str(), nullptr, nullptr, 0);
  EXPECT_EQ(keys().back(), "zbnabrev.014");
  EXPECT_EQ(capture_.messages().size(), before + 1);
  EXPECT_TRUE(events_->pushed.empty());
}

TEST_F(BrokerEvents, ThreeTopicsEachPushedRetainedAndListenedBeforeTheNext) {
  RecordingListener first(1), second(2), third(3);
  events_->addEventsListener(&first);
  events_->addEventsListener(&second);
  events_->addEventsListener(&third);
  // New listeners go to the front. Adding 1, 2 and 3 gives the order 3, 2, 1; removing 2 leaves 3,
  // 1, and adding it again gives 2, 3, 1, the order expected for each topic below.
  events_->removeEventsListener(&second);
  events_->addEventsListener(&second);
  events_->processCycle();
  deliver({publication({"$SYS/Broker/B/Topic/a", "$SYS/Broker/B/Subscription/b", "$SYS/Broker/B/Neighbour/n"}, "",
                       true)});
  EXPECT_EQ(gSteps, (std::vector<std::string>{"push Topic", "listener 2 Topic", "listener 3 Topic",
                                              "listener 1 Topic", "push Subscription", "listener 2 Subscription",
                                              "listener 3 Subscription", "listener 1 Subscription",
                                              "push Neighbour", "listener 2 Neighbour", "listener 3 Neighbour",
                                              "listener 1 Neighbour"}));
  EXPECT_EQ(first.retainedFlags, (std::vector<int>{1, 1, 1}));
  zbn_zbntbrev_data_t row;
  // The two positions belong to the caller and are handed to each getNextBrokerEvent() call by
  // address. Starting from -1 and 0 the walk gives the retained rows oldest first and returns 0 at
  // the end.
  int first_ = -1, current = 0;
  std::vector<std::string> retained;
  while (collector_->getNextBrokerEvent(&row, &first_, &current) != 0) retained.push_back(column(row.brev_type, 20));
  EXPECT_EQ(retained, (std::vector<std::string>{"Topic", "Subscription", "Neighbour"}));
  // The listeners are locals, while events_ lives until TearDown, so they are taken off before
  // they go out of scope.
  events_->removeEventsListener(&first);
  events_->removeEventsListener(&second);
  events_->removeEventsListener(&third);
}

// Arbitrary topics and bodies through the row builder: bounded, with a fixed
// seed; nothing may crash or overrun, and every row's codes stay in range.
TEST_F(BrokerEvents, FuzzTopicsAndBodies) {
  std::mt19937 random(43);
  // The slashes and the empty word make empty levels, doubled separators and trailing slashes,
  // besides valid names in the wrong place.
  const std::vector<std::string> words = {"$SYS", "Broker", "B", "C", "Topic", "warning", "Status", "Configuration",
                                          "ExecutionGroup", "StatisticsAccounting", "Security", "Neighbour", "/",
                                          "//", "Subscription", "ClonedSubscriptionState", "PubSubConfig", "x", ""};
  const std::vector<std::string> bodies = {
      "", "<Broker/>", "<Broker><StatusChange new=\"Stopped\"/></Broker>",
      "<Broker><ExecutionGroup><Start><MessageFlow uuid=\"u\"/></Start><Stop/></ExecutionGroup></Broker>",
      "<Broker><ExecutionGroup><MessageFlow uuid=\"u\"><Create/><Change/><Delete/></MessageFlow></ExecutionGroup></Broker>",
      "<Broker><ControlGroup><DynamicSubscriptionEngine><Topic name=\"a\"><Create/></Topic><Topic/>"
      "</DynamicSubscriptionEngine></ControlGroup></Broker>"};
  RecordingListener listener(1);
  events_->addEventsListener(&listener);
  for (int i = 0; i < 300; ++i) {
    // Even passes start with a valid prefix, so they get beyond the first checks and reach the
    // code for the kinds. Odd passes are left to chance and mostly exercise rejection.
    std::string topic = i % 2 == 0 ? "$SYS/Broker/B/" : "";
    const size_t parts = random() % 9;
    for (size_t j = 0; j < parts; ++j) topic += words[random() % words.size()] + (random() % 2 ? "/" : "");
    // Passes 0, 100 and 200 add up to 1199 more characters, to reach lengths around and above what
    // the builder accepts.
    if (i % 100 == 0) topic += std::string(random() % 1200, 'a');
    // The publication's own topic stays "t"; the random topic goes straight to
    // createBrokerEvent(), so it does not have to survive the XML of the folder.
    std::unique_ptr<ZBN_VX_Message> m(publication({"t"}, bodies[random() % bodies.size()]));
    ZBN_XML_ReplyMessage parsed(m.get(), XMLPublication);
    events_->createBrokerEvent(topic.c_str(), &parsed, m.get(), 0);
  }
  events_->removeEventsListener(&listener);
  for (const zbn_zbntbrev_data_t& row : listener.rows) {
    // The bounds are the largest codes in the cases above: 101 for archive accounting, and 12 for
    // a subscription without a topic.
    ASSERT_TRUE(row.brev_evnt >= 0 && row.brev_evnt <= 101) << row.brev_evnt;
    ASSERT_TRUE(row.brev_desc1 >= 0 && row.brev_desc1 <= 12);
    ASSERT_TRUE(row.brev_desc2 >= 0 && row.brev_desc2 <= 12);
  }
  // Without at least one row the range checks above would pass without having tested anything.
  EXPECT_FALSE(listener.rows.empty());
}

}  // namespace
}  // namespace zbn
