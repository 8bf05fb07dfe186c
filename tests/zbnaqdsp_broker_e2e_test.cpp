// The broker agent's dispatcher and receiver against the broker stand-in itself
// (qfnbroker), in process and through zbnaqmux: the agent's own command and
// registration texts go out, the broker's replies and publications come back
// matched to their requests and read by the agent's XML layer along the paths
// the collectors read.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testing/broker_test_fixture.h"
#include "zbn/runtime/testing/agent_double.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/runtime/testing/rfh2_bytes.h"
#include "zbn/runtime/broker_command.h"
#include "zbn/link/dispatcher.h"
#include "zbn/link/receiver.h"
#include "zbn/runtime/subscription.h"
#include "zbn/runtime/xml_reply.h"
#include "zbnaq_way.h"

namespace zbn {
namespace {

using namespace std::chrono_literals;
using broker::test::BrokerInstallation;

constexpr const char* kQM = "QM1";
constexpr const char* kReply = "ZBN.AGENT.REPLY.QUEUE";
constexpr const char* kModel = "SYSTEM.DEFAULT.MODEL.QUEUE";
// Measured on the steady clock, so the limit is real time whatever the agent's own clock does.
constexpr auto kPatience = 30s;  // real time for anything another process must do

const std::string kEG1 = "e1000000-0000-4000-8000-000000000001";
const std::string kF1 = "f1000000-0000-4000-8000-000000000001";
// Built from kEG1 and kF1, which must stay defined above it: globals of one source file are
// initialised in order. The tests rely on the details: the log size 2048, two flows, and F1 listed
// first and started.
const std::string kDeployment = "group EG1 " + kEG1 + "\n  traceLogFileSize=2048\nflow F1 " + kF1 +
                                "\n  state=started\nnode IN\n  class=ComOrvVXInputNode\n  queueName=IN.Q\n"
                                "flow F2 f1000000-0000-4000-8000-000000000002\n  state=stopped\n";

// Collects the requests handed back by the receiver.
class Handler : public ZBN_Qmgr_ReplyHandler {
 public:
  // Keeps only the pointer; the fixture owns the request. A request is entered once per call, so a
  // registration can stand in the list several times.
  void processReply(ZBN_Qmgr_Request* request) override {
    std::lock_guard<std::mutex> lock(mutex_);
    replies.push_back(request);
    changed_.notify_all();
  }
  // A nonzero answer keeps the timed-out request waiting, so a slow reply is bounded by waitFor
  // alone.
  int processTimeout(ZBN_Qmgr_Request*) override { return 1; }
  // The condition runs with mutex_ held. It must read replies directly, because count() would lock
  // the same mutex again. The result is false if the condition still fails after kPatience.
  bool waitFor(const std::function<bool()>& condition) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kPatience, condition);
  }
  size_t count(ZBN_Qmgr_Request* r) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count(replies.begin(), replies.end(), r));
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ZBN_Qmgr_Request*> replies;
};


// Each test gets its own queue manager, broker and connected dispatcher. The parameter decides
// only how the dispatcher reaches the queue manager.
class AgainstTheStandInBroker : public ::testing::TestWithParam<Way> {
 protected:
  static void SetUpTestSuite() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    // Threads started later inherit this mask, so a write to a pipe whose reader has gone returns
    // an error instead of ending the test process.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    ASSERT_EQ(ZBN_XML_ReplyMessage::initXMLParser(), 1);
  }
  static void TearDownTestSuite() { ZBN_XML_ReplyMessage::termXMLParser(); }

  void SetUp() override {
    const char* path = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    savedPath_ = path != nullptr ? path : "";
    setenv("PATH", (std::string(VX_BIN_DIR) + ":" + savedPath_).c_str(), 1);
    installation_.createAndStart(kQM);
    installation_.createBroker("BRK1", kQM, kDeployment);
    vx::test::RunResult started = installation_.start("BRK1");
    ASSERT_EQ(started.exitCode, 0) << started.output << installation_.brokerLog("BRK1");
    // Creating the broker takes no uuid from the test, so it is read back here for the commands
    // and the comparisons.
    uuid_ = broker::readValue(installation_.files("BRK1").values, "BrokerUUID").value_or("");
    agent_.install();
    // Set before the dispatcher exists, so that it cannot start out on the other way.
    agent_.qmProcessAvailable = GetParam().inProcess ? 1 : 0;
    dispatcher_ = std::make_unique<ZBN_Qmgr_Dispatcher>(kQM, kReply, kModel);
    ASSERT_EQ(dispatcher_->getDispatcherStatus(), 0);
    dispatcher_->start();
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Both conditions are needed: a connected dispatcher may not yet have a receiver reading the
    // reply queue. The receiver is asked only once isConnected() holds.
    while (!(dispatcher_->isConnected() && dispatcher_->getReceiver()->isReceiving()))
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the dispatcher did not connect";
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when there may be no dispatcher yet.
    if (dispatcher_) {
      dispatcher_->termDispatcher(1);
      // The link's threads work with the raw request pointers and with the agent double, so they
      // must have ended before the requests are deleted and the double is uninstalled.
      dispatcher_->waitForThreadToFinish();
      dispatcher_.reset();
    }
    for (ZBN_Qmgr_Request* r : requests_) delete r;
    agent_.uninstall();
    setenv("PATH", savedPath_.c_str(), 1);
  }

  // Leaves the element open: the body given to ask() must end with the closing Broker tag.
  std::string brokerElement() const {
    return "<Broker uuid=\"" + uuid_ + "\" label=\"BRK1\" version=\"1\">";
  }
  // Issues a command and waits for its reply.
  std::unique_ptr<ZBN_VX_Message> ask(const std::string& body) {
    std::string text = brokerElement() + body;
    ZBN_Qmgr_VXSICommand* c = ZBN_Qmgr_VXSICommand::buildCommand(text.data(), dispatcher_.get(), &handler_, 60, 0);
    // Listed before it is issued, so that TearDown frees it even when an expectation below fails.
    requests_.push_back(c);
    EXPECT_EQ(c->issueRequest(), 1);
    // Looks for this very command, since a registration's publications arrive at the same handler
    // and must not end the wait. EXPECT is used because ASSERT cannot return from a function with
    // a result.
    EXPECT_TRUE(handler_.waitFor([&] { return std::count(handler_.replies.begin(), handler_.replies.end(), c) > 0; })) << text;
    // The caller owns the message and must check it for null.
    return std::unique_ptr<ZBN_VX_Message>(c->getNextReply());
  }

  BrokerInstallation installation_;
  std::string savedPath_, uuid_;
  testing::MessageCapture log_;
  testing::AgentDouble agent_;
  Handler handler_;
  std::unique_ptr<ZBN_Qmgr_Dispatcher> dispatcher_;
  std::vector<ZBN_Qmgr_Request*> requests_;
};


TEST_P(AgainstTheStandInBroker, ReportCommandsAreAnsweredAlongThePathsTheCollectorsRead) {
  std::unique_ptr<ZBN_VX_Message> reply = ask("<Report><BrokerControl></BrokerControl></Report></Broker>");
  ASSERT_NE(reply, nullptr);
  {
    // The reader is built on the raw message pointer, so each one lives in an inner block that
    // ends before reply is assigned again.
    ZBN_XML_ReplyMessage r(reply.get(), XMLCommandReply);
    ASSERT_EQ(r.getStatus(), 0);
    EXPECT_STREQ(r.getOverallCompletionResult(), "success");
    EXPECT_EQ(r.getOverallCompletionReason(), 0);
    // Paths start below the root Broker element, so a bare "@uuid" is the root's own attribute.
    EXPECT_STREQ(r.getXMLField("@uuid"), uuid_.c_str());
    EXPECT_STREQ(r.getXMLField("@label"), "BRK1");
    EXPECT_EQ(r.getXMLIntField("@version"), 1u);
    EXPECT_STREQ(r.getXMLField("ReportResponse.BrokerControl.@traceLevel"), "none");
  }
  // Two Report elements in one command, which the broker answers with two ReportResponse elements.
  reply = ask("<ExecutionGroup uuid=\"" + kEG1 +
              "\"><Report recursive=\"no\"><TraceLog/><UserTraceLog/><EventLog/></Report><Report recursive=\"no\">"
              "<AllMessageFlows/></Report></ExecutionGroup></Broker>");
  ASSERT_NE(reply, nullptr);
  {
    ZBN_XML_ReplyMessage r(reply.get(), XMLCommandReply);
    ASSERT_EQ(r.getStatus(), 0);
    EXPECT_STREQ(r.getXMLField("ExecutionGroup.@uuid"), kEG1.c_str());
    EXPECT_EQ(r.getXMLIntField("ExecutionGroup.ReportResponse.TraceLog.@fileSize"), 2048u);
    // Requested as EventLog but answered as EventTraceLog; only the attribute's presence is
    // checked.
    EXPECT_NE(r.getXMLField("ExecutionGroup.ReportResponse.EventTraceLog.@fileMode"), nullptr);
    // The flows stand in the second ReportResponse, as the collector walks them.
    EXPECT_EQ(r.getArrayLength(nullptr, "ExecutionGroup.ReportResponse"), 2);
    CZBXNode* flows = nullptr;
    // The index counts from zero, so 1 picks the second response. Later paths given with this
    // handle start at that element.
    r.getArrayHandle(nullptr, "ExecutionGroup.ReportResponse", 1, &flows);
    ASSERT_NE(flows, nullptr);
    EXPECT_EQ(r.getArrayLength(&flows, "MessageFlow"), 2);
    EXPECT_STREQ(r.getArrayField("MessageFlow.@label", &flows), "F1");
    // kDeployment sets no commit count; 1 is what the broker reports for such a flow.
    EXPECT_EQ(r.getArrayIntField("MessageFlow.@commitCount", &flows), 1u);
  }
  reply = ask("<ExecutionGroup uuid=\"" + kEG1 + "\"><Status><AllMessageFlows/></Status></ExecutionGroup></Broker>");
  ASSERT_NE(reply, nullptr);
  {
    ZBN_XML_ReplyMessage r(reply.get(), XMLCommandReply);
    // A path without an index reads the first match, here F1, which is deployed as started; F2 is
    // stopped.
    EXPECT_STREQ(r.getXMLField("ExecutionGroup.StatusResponse.MessageFlow.@status"), "Started");
    EXPECT_EQ(r.getArrayLength(nullptr, "ExecutionGroup.StatusResponse.MessageFlow"), 2);
  }
  // Covers the whole log since the fixture was built, so a message logged while connecting fails
  // the test too.
  EXPECT_EQ(log_.messages().size(), 0u) << "nothing unmatched or refused";
}

TEST_P(AgainstTheStandInBroker, ARegistrationGetsTheRetainedStatusAndAFlowsStopEvent) {
  // The registration exactly as the broker events sub-collector sends it.
  std::string text = std::string("<psc><Command>RegSub</Command><RegOpt>Local</RegOpt><RegOpt>NonPers</RegOpt>") +
                     "<RegOpt>InformIfRet</RegOpt><RegOpt>CorrelAsId</RegOpt><Topic>$SYS/Broker/BRK1/#</Topic></psc>";
  while (text.size() % 4 != 0) text += ' ';
  // The header's folders need a length divisible by four, hence the padding above: this text has
  // 170 characters and gets two blanks, making 172.
  const std::string bytes = testing::publicationBytes(273, {text}, "");
  auto* m = new ZBN_VX_Message;
  m->write(bytes.size(), bytes.data());
  // Exactly 24 bytes, the fixed length of a correlation identifier, trailing blanks included. With
  // CorrelAsId the publications carry it too, and by it the receiver finds this registration.
  const std::string correl = "ZBNA::ZBNAgent Events   ";
  m->setCorrelationId(IvxBin(correl.data(), correl.size()));
  m->setPersistence(0);
  // The null last argument means there is no earlier registration to cancel; a deregistration
  // passes the original there.
  auto* registration = new ZBN_Qmgr_Subscription(m, dispatcher_.get(), &handler_, nullptr);
  requests_.push_back(registration);
  ASSERT_EQ(registration->issueRequest(), 1);
  // The response, then the broker's retained Status.
  ASSERT_TRUE(handler_.waitFor([&] { return registration->getReplyCount() >= 2; }));
  {
    // Replies come out in order of arrival and leave the queue as they are taken.
    std::unique_ptr<ZBN_VX_Message> response(registration->getNextReply());
    ZBN_XML_ReplyMessage r(response.get(), XMLPublication);
    EXPECT_STREQ(r.getOverallCompletionResult(), "ok");
    EXPECT_EQ(r.getOverallCompletionReason(), 0);
    std::unique_ptr<ZBN_VX_Message> status(registration->getNextReply());
    ZBN_XML_ReplyMessage p(status.get(), XMLPublication);
    ASSERT_EQ(p.getStatus(), 0);
    EXPECT_STREQ(p.getPublishField("Command", nullptr), "Publish");
    EXPECT_STREQ(p.getPublishField("Topic", nullptr), "$SYS/Broker/BRK1/Status");
    // Marks a publication that was already held when the registration came, not a fresh change.
    EXPECT_STREQ(p.getPublishField("PubOpt", nullptr), "IsRetainedPub");
    EXPECT_STREQ(p.getXMLField("StatusChange.@new"), "Started");
  }
  // The take-action text for stopping a flow, three blanks included.
  std::unique_ptr<ZBN_VX_Message> reply = ask("<ExecutionGroup uuid=\"" + kEG1 + "\">   <Stop><MessageFlow uuid=\"" +
                                              kF1 + "\"/></Stop></ExecutionGroup></Broker>");
  ASSERT_NE(reply, nullptr);
  {
    ZBN_XML_ReplyMessage r(reply.get(), XMLCommandReply);
    EXPECT_STREQ(r.getOverallCompletionResult(), "success");
  }
  // The response and the retained Status were taken out above, so a count of one is the new event.
  // The reply to the stop command is filed with that command and does not count here.
  ASSERT_TRUE(handler_.waitFor([&] { return registration->getReplyCount() >= 1; }));
  std::unique_ptr<ZBN_VX_Message> event(registration->getNextReply());
  ZBN_XML_ReplyMessage e(event.get(), XMLPublication);
  ASSERT_EQ(e.getStatus(), 0);
  // The registered topic ends in "#", which covers all levels below BRK1, so this deeper topic
  // matches as well as the plain Status one. It names the group by label, the body by uuid.
  EXPECT_STREQ(e.getPublishField("Topic", nullptr), "$SYS/Broker/BRK1/Status/ExecutionGroup/EG1");
  EXPECT_STREQ(e.getXMLField("ExecutionGroup.@uuid"), kEG1.c_str());
  EXPECT_STREQ(e.getXMLField("ExecutionGroup.Stop.MessageFlow.@uuid"), kF1.c_str());
  // The put date has the form YYYYMMDD; its value changes daily, so only the length is checked.
  EXPECT_EQ(event->putDate().text().size(), 8u);
}

// Runs each test once per way. The names become test name suffixes, where only letters, digits and
// underscores are allowed.
INSTANTIATE_TEST_SUITE_P(Ways, AgainstTheStandInBroker,
                         ::testing::Values(Way{"InProcess", true}, Way{"ThroughZbnaqmux", false}), WayName);

}  // namespace
}  // namespace zbn
