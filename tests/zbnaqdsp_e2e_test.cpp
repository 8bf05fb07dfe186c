// The broker agent's dispatcher and receiver threads against a stand-in queue
// manager, in process and through zbnaqmux: commands and their replies,
// time-outs, registrations and publications, the retain flag, alternate users,
// the queue manager ended and started again. The broker's side is test code:
// it reads the administration and control queues and answers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clock/clock.h"
#include "vx/ivx.h"
#include "vx/testing/vx_test_fixture.h"
#include "zbn/runtime/testing/agent_double.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/runtime/testing/rfh2_bytes.h"
#include "zbn/runtime/broker_command.h"
#include "zbn/runtime/retired_requests.h"
#include "zbn/link/dispatcher.h"
#include "zbn/link/qmgr_connection.h"
#include "zbn/link/receiver.h"
#include "zbn/runtime/subscription.h"
#include "zbn/runtime/xml_reply.h"
#include "zbnaq_way.h"

namespace zbn {
namespace {

using testing::AgentDouble;
using testing::MessageCapture;
using testing::publicationBytes;
using namespace std::chrono_literals;

constexpr const char* kQM = "ZBN.DSP.QM";
constexpr const char* kAdmin = "SYSTEM.BROKER.ADMIN.QUEUE";
constexpr const char* kControl = "SYSTEM.BROKER.CONTROL.QUEUE";
constexpr const char* kReply = "ZBN.AGENT.REPLY.QUEUE";
constexpr const char* kModel = "SYSTEM.DEFAULT.MODEL.QUEUE";
constexpr const char* kMarker = "<Marker/>";
constexpr auto kPatience = 30s;  // real time for anything another thread or process must do

std::string text(const IvxMsg& m) { return std::string(m.bufferPointer(), m.messageLength()); }

bool waitUntil(const std::function<bool()>& condition, std::chrono::steady_clock::duration limit = kPatience) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// What the broker's side saw of one message on its administration or control queue.
struct Seen {
  std::string queue;
  std::string format;
  VXLONG type;
  VXLONG report;
  VXLONG ccsid;
  std::string replyTo;
  std::string userId;
  IvxBin messageId;
  IvxBin correlId;
  std::string data;
};

// The broker's side: reads both queues on a connection of its own; answers
// commands (unless silent) and registrations (with an "ok" response).
class TestBroker {
 public:
  TestBroker() : thread_([this] { serve(); }) {}
  ~TestBroker() {
    stop_ = true;
    thread_.join();
  }
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  std::vector<Seen> seenOn(const std::string& queue) {
    std::vector<Seen> out;
    for (const Seen& s : seen())
      if (s.queue == queue) out.push_back(s);
    return out;
  }
  // Whether the marker message (putMarker) was read from the queue.
  bool sawMarker(const std::string& queue) {
    for (const Seen& s : seenOn(queue))
      if (s.data == kMarker) return true;
    return false;
  }
  std::atomic<bool> silent{false};

 private:
  void serve() {
    std::unique_ptr<IvxMgr> qmgr;
    std::unique_ptr<IvxQue> admin, control;
    while (!stop_) {
      if (!qmgr) {
        auto connecting = std::make_unique<IvxMgr>(kQM);
        if (!connecting->connect()) {
          std::this_thread::sleep_for(20ms);
          continue;
        }
        qmgr = std::move(connecting);
        admin = openInput(*qmgr, kAdmin);
        control = openInput(*qmgr, kControl);
      }
      bool broken = false;
      for (IvxQue* q : {admin.get(), control.get()}) {
        IvxMsg m;
        IvxGmo3 gmo;
        gmo.setOptions(VXGMO_WAIT | VXGMO_NO_SYNCPOINT);
        gmo.setWaitInterval(500);  // on the queue manager's scaled clock
        if (!q->get(m, gmo)) {
          broken = q->reasonCode() != VXRC_NO_MSG_AVAILABLE;
          if (broken) break;
          continue;
        }
        const std::string queue = q == admin.get() ? kAdmin : kControl;
        record(queue, m);
        if (queue == kAdmin && !silent)
          answer(*qmgr, m, "<Broker><OverallCompletionCode result=\"success\"/></Broker>", "xml     ", 1208);
        if (queue == kControl && m.messageType() == VXMT_REQUEST)
          answer(*qmgr, m,
                 publicationBytes(VXENC_NATIVE, {"<pscr><Completion>ok</Completion><Response><Reason>0</Reason>"
                                                 "</Response></pscr>"},
                                  ""),
                 VXFMT_RF_HEADER_2, 1208, m.correlationId());
      }
      if (broken) {  // the queue manager went away: connect again once it is back
        admin.reset();
        control.reset();
        qmgr->disconnect();
        qmgr.reset();
      }
    }
  }
  static std::unique_ptr<IvxQue> openInput(IvxMgr& qmgr, const char* name) {
    auto q = std::make_unique<IvxQue>(name);
    q->setConnectionReference(qmgr);
    q->setOpenOptions(VXOO_INPUT_SHARED);
    q->open();
    return q;
  }
  void record(const std::string& queue, const IvxMsg& m) {
    Seen s{queue,       m.format().text(), m.messageType(), m.report(),  m.characterSet(), m.replyToQueueName().text(),
           m.userId().text(), m.messageId(), m.correlationId(), text(m)};
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(s);
  }
  // A reply to the message's reply-to queue; correlation id: the message id, or the one given.
  static void answer(IvxMgr& qmgr, const IvxMsg& request, const std::string& body, const char* format, VXLONG ccsid,
                     const IvxBin& correlId = IvxBin()) {
    IvxQue to(request.replyToQueueName().text().c_str());
    to.setConnectionReference(qmgr);
    to.setOpenOptions(VXOO_OUTPUT);
    if (!to.open()) return;
    IvxMsg reply;
    reply.setFormat(format);
    reply.setCharacterSet(ccsid);
    reply.setCorrelationId(correlId.dataLength() != 0 ? correlId : request.messageId());
    reply.write(body.size(), body.data());
    to.put(reply);
    to.close();
  }

  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::thread thread_;
};

// The issuers' side: records the calls; a timed-out command is kept
// (re-armed) as often as keepTimeouts says.
class Handler : public ZBN_Qmgr_ReplyHandler {
 public:
  void processReply(ZBN_Qmgr_Request* request) override {
    std::lock_guard<std::mutex> lock(mutex_);
    replies.push_back(request);
    changed_.notify_all();
  }
  int processTimeout(ZBN_Qmgr_Request* request) override {
    std::lock_guard<std::mutex> lock(mutex_);
    timeouts.push_back(request);
    timeoutRCs.push_back(request->getLastPutRC());
    changed_.notify_all();
    if (keepTimeouts > 0) {
      --keepTimeouts;
      return 1;
    }
    return 0;
  }
  bool waitFor(const std::function<bool()>& condition) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kPatience, condition);
  }
  size_t replyCount(ZBN_Qmgr_Request* request) {
    std::lock_guard<std::mutex> lock(mutex_);
    return count(replies, request);
  }
  size_t timeoutCount(ZBN_Qmgr_Request* request) {
    std::lock_guard<std::mutex> lock(mutex_);
    return count(timeouts, request);
  }
  // For the conditions of waitFor, which run with the mutex held.
  static size_t count(const std::vector<ZBN_Qmgr_Request*>& calls, ZBN_Qmgr_Request* request) {
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), request));
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ZBN_Qmgr_Request*> replies;
  std::vector<ZBN_Qmgr_Request*> timeouts;
  std::vector<int> timeoutRCs;
  int keepTimeouts = 0;
};


class Dispatching : public ::testing::TestWithParam<Way> {
 protected:
  static void SetUpTestSuite() {
    // As the agent's signal policy does: a write to a gone child fails with EPIPE.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    installation_ = new vx::test::Installation;
    installation_->createAndStart(kQM);
    vx::test::RunResult r = installation_->run(
        "runvxsc", {kQM}, std::string("DEFINE QLOCAL(") + kAdmin + ")\nDEFINE QLOCAL(" + kControl + ")\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_EQ(ZBN_XML_ReplyMessage::initXMLParser(), 1);
  }
  static void TearDownTestSuite() {
    ZBN_XML_ReplyMessage::termXMLParser();
    delete installation_;
    installation_ = nullptr;
  }
  void SetUp() override {
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    setenv("PATH", (std::string(VX_BIN_DIR) + ":" + savedPath_).c_str(), 1);
    agent_.install();
    agent_.qmProcessAvailable = GetParam().inProcess ? 1 : 0;
  }
  void TearDown() override {
    stopDispatcher();
    for (ZBN_Qmgr_Request* r : requests_) delete r;
    agent_.uninstall();
    setenv("PATH", savedPath_.c_str(), 1);
  }

  // Starts the dispatcher and waits until its receiver reads the reply queue.
  void startDispatcher(const char* qmgr = kQM, const char* replyQueue = kReply) {
    dispatcher_ = std::make_unique<ZBN_Qmgr_Dispatcher>(qmgr, replyQueue, kModel);
    ASSERT_EQ(dispatcher_->getDispatcherStatus(), 0);
    dispatcher_->start();
    ASSERT_TRUE(waitUntil([&] { return dispatcher_->isConnected() && dispatcher_->getReceiver()->isReceiving(); }));
  }
  void stopDispatcher() {
    if (!dispatcher_) return;
    dispatcher_->termDispatcher(1);
    dispatcher_->waitForThreadToFinish();
    dispatcher_.reset();
  }
  ZBN_Qmgr_VXSICommand* command(int timeout, const char* xml = "<Broker><ReportBroker/></Broker>") {
    std::string text = xml;
    ZBN_Qmgr_VXSICommand* c =
        ZBN_Qmgr_VXSICommand::buildCommand(text.data(), dispatcher_.get(), &handler_, timeout, 0);
    requests_.push_back(c);
    return c;
  }
  ZBN_Qmgr_Subscription* subscription(const std::string& correlId, ZBN_Qmgr_Subscription* original = nullptr) {
    auto* m = new ZBN_VX_Message;
    const std::string bytes = publicationBytes(
        VXENC_NATIVE,
        {std::string("<psc><Command>") + (original != nullptr ? "DeregSub" : "RegSub") +
         "</Command><RegOpt>CorrelAsId</RegOpt><Topic>$SYS/Broker/B1/Status</Topic></psc>"},
        "");
    m->write(bytes.size(), bytes.data());
    m->setCorrelationId(IvxBin(correlId.data(), correlId.size()));
    m->setPersistence(0);
    auto* s = new ZBN_Qmgr_Subscription(m, dispatcher_.get(), &handler_, original);
    requests_.push_back(s);
    return s;
  }
  // A message put straight to the agent's reply queue, as the broker puts publications.
  void putToReplyQueue(const std::string& bytes, const IvxBin& correlId, VXLONG encoding = VXENC_NATIVE,
                       const char* format = VXFMT_RF_HEADER_2) {
    IvxMgr qmgr(kQM);
    ASSERT_TRUE(qmgr.connect());
    IvxQue to(dispatcher_->getReceiver()->getActualReplyQName().c_str());
    to.setConnectionReference(qmgr);
    to.setOpenOptions(VXOO_OUTPUT);
    ASSERT_TRUE(to.open()) << to.reasonCode();
    IvxMsg m;
    m.setFormat(format);
    m.setEncoding(encoding);
    m.setCharacterSet(1208);
    m.setCorrelationId(correlId);
    m.write(bytes.size(), bytes.data());
    ASSERT_TRUE(to.put(m)) << to.reasonCode();
    to.close();
    qmgr.disconnect();
  }
  // A datagram the broker's side reads after everything put before it.
  static void putMarker(const char* queue) {
    IvxMgr qmgr(kQM);
    ASSERT_TRUE(qmgr.connect());
    IvxQue to(queue);
    to.setConnectionReference(qmgr);
    to.setOpenOptions(VXOO_OUTPUT);
    ASSERT_TRUE(to.open());
    IvxMsg marker;
    marker.write(std::strlen(kMarker), kMarker);
    ASSERT_TRUE(to.put(marker));
    to.close();
    qmgr.disconnect();
  }
  static std::string publication(VXLONG encoding, const std::string& topic) {
    return publicationBytes(encoding, {"<psc><Command>Publish</Command><Topic>" + topic + "</Topic></psc>"},
                            "<Broker><StatusChange new=\"Started\"/></Broker>");
  }
  static IvxBin id(const std::string& s) { return IvxBin(s.data(), s.size()); }
  std::vector<std::string> keys() const {
    std::vector<std::string> k;
    for (const auto& m : log_.messages()) k.push_back(m.key);
    return k;
  }
  size_t count(const std::string& key) const {
    const std::vector<std::string> k = keys();
    return static_cast<size_t>(std::count(k.begin(), k.end(), key));
  }

  static vx::test::Installation* installation_;
  std::string savedPath_;
  MessageCapture log_;
  AgentDouble agent_;
  Handler handler_;
  std::unique_ptr<ZBN_Qmgr_Dispatcher> dispatcher_;
  std::vector<ZBN_Qmgr_Request*> requests_;
};
vx::test::Installation* Dispatching::installation_ = nullptr;

TEST_P(Dispatching, CommandsGoOutCompletedAndTheirRepliesAreMatched) {
  TestBroker broker;
  startDispatcher();
  const std::string replyQ = dispatcher_->getReceiver()->getActualReplyQName();
  EXPECT_EQ(replyQ.rfind(kReply, 0), 0u) << replyQ;
  std::vector<ZBN_Qmgr_VXSICommand*> commands;
  for (int i = 0; i < 3; ++i) {
    commands.push_back(command(6000));
    ASSERT_EQ(commands.back()->issueRequest(), 1);
  }
  ASSERT_TRUE(handler_.waitFor([&] { return handler_.replies.size() == 3; }));
  for (ZBN_Qmgr_VXSICommand* c : commands) {
    EXPECT_EQ(handler_.replyCount(c), 1u);
    EXPECT_EQ(c->isActive(), 0);
    EXPECT_EQ(c->getLastPutRC(), 0);
    std::unique_ptr<ZBN_VX_Message> reply(c->getNextReply());
    ASSERT_NE(reply, nullptr);
    EXPECT_TRUE(reply->correlationId() == c->getRequest()->messageId());
  }
  const std::vector<Seen> seen = broker.seenOn(kAdmin);
  ASSERT_EQ(seen.size(), 3u);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.format, "xml     ");
    EXPECT_EQ(s.ccsid, 1208);
    EXPECT_EQ(s.type, VXMT_REQUEST);
    EXPECT_EQ(s.replyTo, replyQ);
    EXPECT_TRUE(s.correlId == id(std::string(24, '\0')));
    EXPECT_EQ(s.data, "<Broker><ReportBroker/></Broker>");
  }
  EXPECT_EQ(count("zbnaqrcv.005"), 0u) << "nothing unmatched";
}

TEST_P(Dispatching, TimedOutCommandsAreKeptOrDroppedAndALateReplyIsUnmatched) {
  TestBroker broker;
  broker.silent = true;
  startDispatcher();
  handler_.keepTimeouts = 1;
  ZBN_Qmgr_VXSICommand* kept = command(2);
  ASSERT_EQ(kept->issueRequest(), 1);
  ASSERT_TRUE(handler_.waitFor([&] { return handler_.timeouts.size() == 2; }));
  EXPECT_EQ(handler_.timeoutCount(kept), 2u) << "kept once with a fresh time-out, then dropped";
  EXPECT_TRUE(waitUntil([&] { return kept->isActive() == 0; })) << "marked inactive once its handler returned";
  EXPECT_EQ(count("zbnaqrcv.007"), 2u);

  // The broker answers after all: nothing waits for it any more.
  putToReplyQueue("<Broker/>", kept->getRequest()->messageId(), VXENC_NATIVE, "xml     ");
  ASSERT_TRUE(log_.waitForMessages(3));
  EXPECT_EQ(count("zbnaqrcv.005"), 1u);
  EXPECT_EQ(handler_.replyCount(kept), 0u);
}

// A stop's wake-up datagram can stay on a permanent reply queue (the
// receiver had ended its get before it came); the next pass reads it first,
// and the replies after it must still reach their commands.
TEST_P(Dispatching, AWakeUpLeftOnAPermanentReplyQueueKeepsNoReplyFromItsCommand) {
  const std::string permanent = std::string("ZBN.KEPT.REPLY.") + (GetParam().inProcess ? "IN" : "MUX");
  ASSERT_EQ(installation_->run("runvxsc", {kQM}, "DEFINE QLOCAL(" + permanent + ")\n").exitCode, 0);
  {
    IvxMgr qmgr(kQM);
    ASSERT_TRUE(qmgr.connect());
    IvxQue to(permanent.c_str());
    to.setConnectionReference(qmgr);
    to.setOpenOptions(VXOO_OUTPUT);
    ASSERT_TRUE(to.open());
    IvxMsg wake;
    wake.setMessageType(VXMT_DATAGRAM);
    wake.setCorrelationId(id("ZBNAgent receiver stop  "));
    ASSERT_TRUE(to.put(wake));
  }
  TestBroker broker;
  startDispatcher(kQM, permanent.c_str());
  ZBN_Qmgr_VXSICommand* c = command(6000);
  ASSERT_EQ(c->issueRequest(), 1);
  ASSERT_TRUE(handler_.waitFor([&] { return handler_.replies.size() == 1; })) << "the reply after the wake-up";
  EXPECT_EQ(handler_.replyCount(c), 1u);
  EXPECT_EQ(count("zbnaqrcv.005"), 0u) << "nothing unmatched";
}

TEST_P(Dispatching, ARegistrationFilesItsResponseAndPublicationsInBothEncodings) {
  TestBroker broker;
  startDispatcher();
  const std::string correl(24, 'R');
  ZBN_Qmgr_Subscription* registration = subscription(correl);
  ASSERT_EQ(registration->issueRequest(), 1);
  ASSERT_TRUE(handler_.waitFor([&] { return handler_.replies.size() == 1; })) << "the broker's response";
  const std::vector<Seen> seen = broker.seenOn(kControl);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].format, VXFMT_RF_HEADER_2);
  EXPECT_EQ(seen[0].type, VXMT_REQUEST);
  EXPECT_EQ(seen[0].report, 64);
  EXPECT_TRUE(seen[0].correlId == id(correl));
  EXPECT_EQ(seen[0].replyTo, dispatcher_->getReceiver()->getActualReplyQName());

  for (VXLONG encoding : {273, 546}) putToReplyQueue(publication(encoding, "$SYS/Broker/B1/Status"), id(correl), encoding);
  ASSERT_TRUE(handler_.waitFor([&] { return handler_.replies.size() == 3; }));
  EXPECT_EQ(registration->isActive(), 1) << "a registration stays";
  std::unique_ptr<ZBN_VX_Message> response(registration->getNextReply());
  ZBN_XML_ReplyMessage parsedResponse(response.get(), XMLPublication);
  EXPECT_STREQ(parsedResponse.getOverallCompletionResult(), "ok");
  for (int i = 0; i < 2; ++i) {
    std::unique_ptr<ZBN_VX_Message> got(registration->getNextReply());
    ASSERT_NE(got, nullptr);
    ZBN_XML_ReplyMessage parsed(got.get(), XMLPublication);
    EXPECT_EQ(parsed.getStatus(), 0) << "publication " << i;
    EXPECT_NE(parsed.getXMLHandle(), nullptr) << "publication " << i;
  }
}

TEST_P(Dispatching, ADeregistrationIsOfferedFirstAndCompletesBothEntriesOnce) {
  TestBroker broker;
  startDispatcher();
  const std::string correl(24, 'D');
  ZBN_Qmgr_Subscription* registration = subscription(correl);
  ASSERT_EQ(registration->issueRequest(), 1);
  ASSERT_TRUE(handler_.waitFor([&] { return handler_.replies.size() == 1; }));
  ZBN_Qmgr_Subscription* deregistration = subscription(correl, registration);
  ASSERT_EQ(deregistration->issueRequest(), 1);
  ASSERT_TRUE(waitUntil([&] { return broker.seenOn(kControl).size() == 2; }));
  const Seen sent = broker.seenOn(kControl)[1];
  EXPECT_EQ(sent.type, VXMT_DATAGRAM);
  EXPECT_EQ(sent.report, 64);

  // A publication with the shared identifier goes to the deregistration and is discarded.
  putToReplyQueue(publication(VXENC_NATIVE, "$SYS/Broker/B1/Status"), id(correl));
  // The deregistration's response completes both.
  putToReplyQueue(publicationBytes(VXENC_NATIVE,
                                   {"<pscr><Completion>ok</Completion><Response><Reason>0</Reason></Response></pscr>"},
                                   ""),
                  id(correl));
  ASSERT_TRUE(handler_.waitFor([&] { return handler_.replies.size() == 2; }));
  EXPECT_EQ(handler_.replyCount(deregistration), 1u);
  EXPECT_EQ(handler_.replyCount(registration), 1u) << "only its own response; the publication was discarded";
  EXPECT_EQ(registration->isActive(), 0);
  EXPECT_EQ(deregistration->isActive(), 0);
  EXPECT_TRUE(waitUntil([&] { return registration->isHeldByLink() == 0 && deregistration->isHeldByLink() == 0; }))
      << "the link lets go of both once the deregistration is complete";
  EXPECT_EQ(count("zbnaqrcv.005"), 0u);

  // Neither is listed any more: the next publication matches nothing.
  putToReplyQueue(publication(VXENC_NATIVE, "$SYS/Broker/B1/Status"), id(correl));
  ASSERT_TRUE(waitUntil([&] { return count("zbnaqrcv.005") == 1; }));
  EXPECT_EQ(handler_.replies.size(), 2u);
}

TEST_P(Dispatching, ADeregistrationAnsweredWithAFailureIsCompleteAndLogged) {
  TestBroker broker;
  startDispatcher();
  const std::string correl(24, 'F');
  ZBN_Qmgr_Subscription* registration = subscription(correl);
  ASSERT_EQ(registration->issueRequest(), 1);
  ASSERT_TRUE(handler_.waitFor([&] { return handler_.replies.size() == 1; }));
  ZBN_Qmgr_Subscription* deregistration = subscription(correl, registration);
  ASSERT_EQ(deregistration->issueRequest(), 1);
  ASSERT_TRUE(waitUntil([&] { return broker.seenOn(kControl).size() == 2; }));
  putToReplyQueue(
      publicationBytes(VXENC_NATIVE,
                       {"<pscr><Completion>error</Completion><Response><Reason>3008</Reason></Response></pscr>"}, ""),
      id(correl));
  ASSERT_TRUE(handler_.waitFor([&] { return handler_.replies.size() == 2; }));
  EXPECT_EQ(handler_.replyCount(deregistration), 1u);
  ASSERT_EQ(count("zbnaqrcv.008"), 1u);
  for (const auto& m : log_.messages()) {
    if (m.key == "zbnaqrcv.008") {
      EXPECT_NE(m.text.find("3008"), std::string::npos) << m.text;
    }
  }
}

// The output-open count of a queue, as the queue manager keeps it.
VXLONG openOutputCount(const char* queue) {
  IvxMgr qmgr(kQM);
  if (!qmgr.connect()) return -1;
  VXOD od = VXOD_DEFAULT;
  std::memset(od.ObjectName, ' ', sizeof od.ObjectName);
  std::memcpy(od.ObjectName, queue, std::strlen(queue));
  char name[48];
  std::memset(name, ' ', sizeof name);
  std::memcpy(name, kQM, std::strlen(kQM));
  VXHCONN hconn = 0;
  VXLONG cc = 0, rc = 0;
  VXCONN(name, &hconn, &cc, &rc);
  VXHOBJ hobj = 0;
  VXOPEN(hconn, &od, VXOO_INQUIRE, &hobj, &cc, &rc);
  VXLONG selector = VXIA_OPEN_OUTPUT_COUNT, value = -1;
  VXINQ(hconn, hobj, 1, &selector, 1, &value, 0, nullptr, &cc, &rc);
  VXCLOSE(hconn, &hobj, 0, &cc, &rc);
  VXDISC(&hconn, &cc, &rc);
  return value;
}

TEST_P(Dispatching, WithoutRetainTheBrokerQueuesCloseAfterEachBatch) {
  TestBroker broker;
  startDispatcher();
  EXPECT_EQ(openOutputCount(kAdmin), 1);
  EXPECT_EQ(openOutputCount(kControl), 1);
  dispatcher_->retainBrokerResources(0);
  ASSERT_TRUE(waitUntil([&] { return openOutputCount(kAdmin) == 0 && openOutputCount(kControl) == 0; }));

  ZBN_Qmgr_VXSICommand* c = command(6000);
  ASSERT_EQ(c->issueRequest(), 1);
  ASSERT_TRUE(handler_.waitFor([&] { return handler_.replies.size() == 1; })) << "opened again for the command";
  EXPECT_TRUE(waitUntil([&] { return openOutputCount(kAdmin) == 0; }));

  dispatcher_->retainBrokerResources(1);
  ZBN_Qmgr_VXSICommand* second = command(6000);
  ASSERT_EQ(second->issueRequest(), 1);
  ASSERT_TRUE(handler_.waitFor([&] { return handler_.replies.size() == 2; }));
  EXPECT_EQ(openOutputCount(kAdmin), 1) << "kept open with the retain flag";
}

TEST_P(Dispatching, AnAlternateUserGoesOutWithPut1AndAnUnauthorisedOneIsRefused) {
  TestBroker broker;
  startDispatcher();
  ZBN_Qmgr_VXSICommand* allowed = command(6000);
  char root[] = "root";
  allowed->setAlternateUserId(root);
  ASSERT_EQ(allowed->issueRequest(), 1);
  ASSERT_TRUE(handler_.waitFor([&] { return handler_.replies.size() == 1; }));
  EXPECT_EQ(broker.seenOn(kAdmin).at(0).userId, "root");

  ZBN_Qmgr_VXSICommand* refused = command(2);
  char nobody[] = "nobody";
  refused->setAlternateUserId(nobody);
  ASSERT_EQ(refused->issueRequest(), 1);
  ASSERT_TRUE(handler_.waitFor([&] { return handler_.timeouts.size() == 1; })) << "ends through its time-out";
  EXPECT_EQ(handler_.timeoutRCs.at(0), VXRC_NOT_AUTHORIZED);
  EXPECT_EQ(count("zbnaqdsp.008"), 1u);
  EXPECT_EQ(broker.seenOn(kAdmin).size(), 1u);
}

TEST_P(Dispatching, ASteadyPublicationStreamDoesNotKeepACommandFromTimingOut) {
  TestBroker broker;
  broker.silent = true;
  startDispatcher();
  const std::string correl(24, 'S');
  ZBN_Qmgr_Subscription* registration = subscription(correl);
  ASSERT_EQ(registration->issueRequest(), 1);
  ASSERT_TRUE(handler_.waitFor([&] { return handler_.replies.size() == 1; }));

  // The stream runs on its own connection until the command has timed out.
  std::atomic<bool> streaming{true};
  std::atomic<int> sent{0};
  const std::string replyQ = dispatcher_->getReceiver()->getActualReplyQName();
  std::thread stream([&] {
    IvxMgr qmgr(kQM);
    if (!qmgr.connect()) return;
    IvxQue to(replyQ.c_str());
    to.setConnectionReference(qmgr);
    to.setOpenOptions(VXOO_OUTPUT);
    if (!to.open()) return;
    const std::string bytes = publication(VXENC_NATIVE, "$SYS/Broker/B1/Status");
    while (streaming) {
      for (int i = 0; i < 20; ++i) {
        IvxMsg m;
        m.setFormat(VXFMT_RF_HEADER_2);
        m.setCharacterSet(1208);
        m.setCorrelationId(id(correl));
        m.write(bytes.size(), bytes.data());
        to.put(m);
        ++sent;
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  ASSERT_TRUE(waitUntil([&] { return sent.load() > 100; }));
  ZBN_Qmgr_VXSICommand* c = command(3);
  ASSERT_EQ(c->issueRequest(), 1);
  const bool timedOut = handler_.waitFor([&] { return handler_.timeouts.size() == 1; });
  const bool stillStreaming = sent.load() > 0;
  streaming = false;
  stream.join();
  EXPECT_TRUE(timedOut && stillStreaming);
  EXPECT_GT(handler_.replyCount(registration), 1u) << "publications were filed meanwhile";
}

TEST_P(Dispatching, TheQueueManagerEndsAndComesBack) {
  TestBroker broker;
  broker.silent = true;
  startDispatcher();
  const std::string correl(24, 'Q');
  ZBN_Qmgr_Subscription* registration = subscription(correl);
  ASSERT_EQ(registration->issueRequest(), 1);
  ASSERT_TRUE(waitUntil([&] { return broker.seenOn(kControl).size() == 1; }));
  ZBN_Qmgr_VXSICommand* outstanding = command(6000);
  ASSERT_EQ(outstanding->issueRequest(), 1);
  ASSERT_TRUE(waitUntil([&] { return broker.seenOn(kAdmin).size() == 1; }));

  ASSERT_TRUE(handler_.waitFor([&] { return Handler::count(handler_.replies, registration) == 1; })) << "the broker's response";

  ASSERT_EQ(installation_->run("endvxm", {"-p", kQM}).exitCode, 0);
  ASSERT_TRUE(handler_.waitFor([&] { return handler_.timeouts.size() == 1; }));
  EXPECT_EQ(handler_.timeoutRCs.at(0), VXRC_Q_MGR_NOT_AVAILABLE);
  EXPECT_TRUE(waitUntil([&] { return outstanding->isActive() == 0; }));
  ASSERT_TRUE(waitUntil([&] { return count("zbnaqdsp.004") >= 2; })) << "connect attempts while it is down";

  ASSERT_EQ(installation_->run("strvxm", {kQM}).exitCode, 0);
  ASSERT_TRUE(waitUntil([&] { return broker.seenOn(kControl).size() == 2; })) << "the registration went out again";
  ASSERT_TRUE(handler_.waitFor([&] { return Handler::count(handler_.replies, registration) == 2; })) << "and was answered";
  const std::string secondReplyQ = dispatcher_->getReceiver()->getActualReplyQName();
  const Seen again = broker.seenOn(kControl)[1];
  EXPECT_EQ(again.replyTo, secondReplyQ);
  EXPECT_TRUE(again.correlId == id(correl));
  EXPECT_EQ(again.type, VXMT_REQUEST);

  // Listed once: a publication reaches the handler once.
  putToReplyQueue(publication(VXENC_NATIVE, "$SYS/Broker/B1/Status"), id(correl));
  ASSERT_TRUE(handler_.waitFor([&] { return Handler::count(handler_.replies, registration) == 3; }));
  EXPECT_EQ(count("zbnaqrcv.005"), 0u);
  EXPECT_EQ(broker.seenOn(kControl).size(), 2u);
  EXPECT_EQ(handler_.timeouts.size(), 1u);
}

pid_t pidIn(const std::string& pidFile) {
  std::ifstream in(pidFile);
  long pid = 0;
  in >> pid;
  return static_cast<pid_t>(pid);
}

// A stop for good with requests accepted and not yet sent (the queue manager
// holds the dispatcher in a put): the deregistration goes out before the
// dispatcher ends, the commands are not sent (nobody would read their
// answers) and each is given up to its handler once (2059).
TEST_P(Dispatching, AStopForGoodSendsTheDeregistrationAndGivesTheUnsentCommandsUp) {
  TestBroker broker;
  broker.silent = true;
  startDispatcher();
  const std::string correl(24, 'S');
  ZBN_Qmgr_Subscription* registration = subscription(correl);
  ASSERT_EQ(registration->issueRequest(), 1);
  ASSERT_TRUE(handler_.waitFor([&] { return Handler::count(handler_.replies, registration) == 1; }));

  vx::test::StoppedProcesses stopped({pidIn(installation_->files(kQM).pidFile)});
  ASSERT_TRUE(stopped.inForce());
  ZBN_Qmgr_VXSICommand* held = command(6000, "<Broker><Held/></Broker>");
  ASSERT_EQ(held->issueRequest(), 1);
  ZBN_Qmgr_VXSICommand* unsent = command(6000, "<Broker><Unsent/></Broker>");
  ASSERT_EQ(unsent->issueRequest(), 1);
  ZBN_Qmgr_Subscription* deregistration = subscription(correl, registration);
  ASSERT_EQ(deregistration->issueRequest(), 1);
  dispatcher_->termDispatcher(1);
  stopped.resume();
  dispatcher_->waitForThreadToFinish();

  // Everything put before the marker has been read once the broker saw it.
  putMarker(kAdmin);
  ASSERT_TRUE(waitUntil([&] { return broker.sawMarker(kAdmin); }));
  size_t unsentSeen = 0;
  for (const Seen& s : broker.seenOn(kAdmin)) unsentSeen += s.data.find("<Unsent/>") != std::string::npos ? 1 : 0;
  EXPECT_EQ(unsentSeen, 0u) << "a command sent at the stop, whose answer nobody reads";
  // The marker orders the administration queue only: the control queue is read on its own.
  ASSERT_TRUE(waitUntil([&] { return broker.seenOn(kControl).size() == 2; })) << "the deregistration went out";
  EXPECT_EQ(broker.seenOn(kControl)[1].type, VXMT_DATAGRAM);

  std::lock_guard<std::mutex> lock(handler_.mutex_);
  for (ZBN_Qmgr_VXSICommand* c : {held, unsent}) {
    EXPECT_EQ(Handler::count(handler_.timeouts, c), 1u) << "answered once";
    EXPECT_EQ(Handler::count(handler_.replies, c), 0u);
    EXPECT_EQ(c->isActive(), 0);
  }
  for (size_t i = 0; i < handler_.timeouts.size(); ++i)
    if (handler_.timeouts[i] == unsent) {
      EXPECT_EQ(handler_.timeoutRCs[i], 2059);
    }
}

// zbnaqmux stopped (SIGSTOP) while the receiver waits in its get: the agent's
// stop ends the dispatcher in a bounded time (the exchanges on both pairs
// are cut short, the stopped child is killed and reaped) and the command
// that waited for its answer is given up once.
TEST_P(Dispatching, AStoppedChildDoesNotHoldTheAgentsStop) {
  if (GetParam().inProcess) GTEST_SKIP() << "no child in process";
  TestBroker broker;
  broker.silent = true;
  startDispatcher();
  ZBN_Qmgr_VXSICommand* held = command(6000, "<Broker><Held/></Broker>");
  ASSERT_EQ(held->issueRequest(), 1);
  ASSERT_TRUE(waitUntil([&] { return !broker.seenOn(kAdmin).empty(); }));
  const pid_t child = dispatcher_->getConnection()->getChildPid();
  ASSERT_GT(child, 0);
  vx::test::StoppedProcesses stopped({child});
  ASSERT_TRUE(stopped.inForce());

  agent_.shutdown = 1;
  dispatcher_->termDispatcher(1);
  std::atomic<bool> ended{false};
  std::thread waiter([&] {
    dispatcher_->waitForThreadToFinish();
    ended = true;
  });
  // The stop's grace, then the ten seconds the end of a child takes before its kill.
  const bool inTime = waitUntil([&] { return ended.load(); }, 10s + kPatience);
  stopped.resume();  // a dispatcher still waiting gets its answers now
  waiter.join();
  ASSERT_TRUE(inTime) << "the stop waited for the stopped child";
  errno = 0;
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD) << "the child was reaped";
  std::lock_guard<std::mutex> lock(handler_.mutex_);
  EXPECT_EQ(Handler::count(handler_.timeouts, held), 1u) << "answered once";
  EXPECT_EQ(Handler::count(handler_.replies, held), 0u);
}

// The receiver's pair breaks (zbnaqmux ends in the middle of a get's answer,
// as a pair broken by an exchange's bound is left): the pass ends, its
// command is given up once, and the dispatcher connects again through a
// fresh child.
TEST_P(Dispatching, ABrokenPairEndsThePassAndAFreshChildTakesOver) {
  if (GetParam().inProcess) GTEST_SKIP() << "no child in process";
  TestBroker broker;
  setenv("ZBNAQMUX_TEST", "die:5", 1);
  startDispatcher();
  unsetenv("ZBNAQMUX_TEST");
  const pid_t first = dispatcher_->getConnection()->getChildPid();
  ZBN_Qmgr_VXSICommand* lost = command(6000, "<Broker><Lost/></Broker>");
  ASSERT_EQ(lost->issueRequest(), 1);
  ASSERT_TRUE(handler_.waitFor([&] { return Handler::count(handler_.timeouts, lost) == 1; }))
      << "the pass did not end on the broken pair";
  // The old pass stopped receiving before it gave its command up: this is the next one.
  ASSERT_TRUE(waitUntil([&] { return dispatcher_->isConnected() && dispatcher_->getReceiver()->isReceiving(); }));
  ZBN_Qmgr_VXSICommand* next = command(6000);
  ASSERT_EQ(next->issueRequest(), 1);
  ASSERT_TRUE(handler_.waitFor([&] { return Handler::count(handler_.replies, next) == 1; }));
  // Read once the reply came: the connect that set it went before.
  EXPECT_NE(dispatcher_->getConnection()->getChildPid(), first);
  std::lock_guard<std::mutex> lock(handler_.mutex_);
  EXPECT_EQ(Handler::count(handler_.timeouts, lost), 1u) << "answered once";
  EXPECT_EQ(Handler::count(handler_.replies, lost), 0u);
  EXPECT_LE(count("zbnaqrcv.006"), 1u) << "the broken pair is not read again and again";
}

// A registration still waiting to be sent that is handed over again (as the
// receiver's next pass hands over its registrations, made inactive, after a
// lost connection) goes out once.
TEST_P(Dispatching, ARegistrationHandedOverAgainWhileWaitingGoesOutOnce) {
  TestBroker broker;
  startDispatcher();
  const std::string correl(24, 'T');
  ZBN_Qmgr_Subscription* registration = subscription(correl);
  {
    vx::test::StoppedProcesses stopped({pidIn(installation_->files(kQM).pidFile)});
    ASSERT_TRUE(stopped.inForce());
    ASSERT_EQ(command(6000)->issueRequest(), 1);
    ASSERT_EQ(registration->issueRequest(), 1);
    registration->setActive(0);
    ASSERT_EQ(registration->issueRequest(), 1);
  }
  ASSERT_TRUE(handler_.waitFor([&] { return Handler::count(handler_.replies, registration) >= 1; }));
  putMarker(kControl);
  ASSERT_TRUE(waitUntil([&] { return broker.sawMarker(kControl); }));
  size_t sent = 0;
  for (const Seen& s : broker.seenOn(kControl)) sent += s.correlId == id(correl) ? 1 : 0;
  EXPECT_EQ(sent, 1u);
}

// An owner as the collectors are: its handler files what the link hands back
// under the owner's lock, and the owner's thread, never pausing, takes the
// handed-back requests (retiring them until the link lets go), frees every
// request neither held by the link nor handed back (as a full load drops the
// refresh requests), and keeps 16 commands issued. Replies and time-outs
// (time-out 0 or 1 second on the fast clock, the broker silent now and then)
// arrive all the while. A request freed while the receiver still touches it
// is a sanitizer report.
class Owner : public ZBN_Qmgr_ReplyHandler {
 public:
  void processReply(ZBN_Qmgr_Request* request) override {
    std::lock_guard<std::mutex> lock(mutex);
    arrived.push_back(request);
  }
  int processTimeout(ZBN_Qmgr_Request* request) override {
    processReply(request);
    return 0;
  }
  std::mutex mutex;
  std::vector<ZBN_Qmgr_Request*> arrived;  // under mutex
};

TEST_P(Dispatching, AnOwnerFreesARequestOnlyOnceTheLinkLetsGoOfIt) {
  constexpr size_t kHandedBack = 600;
  constexpr size_t kIssued = 16;
  TestBroker broker;
  startDispatcher();
  Owner owner;
  std::vector<ZBN_Qmgr_Request*> live;
  ZBN_RetiredRequests retired;
  size_t handedBack = 0;
  size_t freedUnanswered = 0;
  auto lastProgress = std::chrono::steady_clock::now();
  while (handedBack < kHandedBack) {
    ASSERT_LT(std::chrono::steady_clock::now() - lastProgress, kPatience) << handedBack << " handed back";
    {
      std::lock_guard<std::mutex> lock(owner.mutex);
      for (ZBN_Qmgr_Request* request : owner.arrived) {
        live.erase(std::remove(live.begin(), live.end(), request), live.end());
        retired.add(request);
        ++handedBack;
        lastProgress = std::chrono::steady_clock::now();
      }
      owner.arrived.clear();
      // The refresh: what nobody else holds is freed at once.
      for (auto it = live.begin(); it != live.end();) {
        if ((*it)->isHeldByLink() == 0) {
          delete *it;
          it = live.erase(it);
          ++freedUnanswered;
        } else {
          ++it;
        }
      }
    }
    retired.destroyReleased();
    broker.silent = (handedBack / 100) % 3 == 2;
    while (live.size() < kIssued) {
      std::string text = "<Broker><ReportBroker/></Broker>";
      ZBN_Qmgr_VXSICommand* c = ZBN_Qmgr_VXSICommand::buildCommand(text.data(), dispatcher_.get(), &owner,
                                                                   static_cast<int>(live.size() % 2), 0);
      ASSERT_NE(c, nullptr);
      if (c->issueRequest() == 0) {
        delete c;
        FAIL() << "the dispatcher refused a command";
      }
      live.push_back(c);
    }
  }
  stopDispatcher();
  // Every request the link had is handed back and let go of once it ends.
  for (ZBN_Qmgr_Request* request : owner.arrived) {
    live.erase(std::remove(live.begin(), live.end(), request), live.end());
    retired.add(request);
  }
  owner.arrived.clear();
  for (ZBN_Qmgr_Request* request : live) {
    EXPECT_EQ(request->isHeldByLink(), 0);
    delete request;
  }
  retired.destroyReleased();
  EXPECT_EQ(retired.size(), 0u) << "a request the link never let go of";
  EXPECT_EQ(freedUnanswered, 0u) << "every accepted command is handed back";
}

INSTANTIATE_TEST_SUITE_P(Ways, Dispatching, ::testing::Values(Way{"InProcess", true}, Way{"ThroughZbnaqmux", false}),
                         WayName);

// No queue manager of that name: connect attempts every 60 clock seconds,
// and a stop for good ends the wait at once.
TEST(DispatcherConnect, StopForGoodDuringAConnectWaitEndsTheThread) {
  vx::test::Installation installation;
  MessageCapture log;
  AgentDouble agent;
  agent.install();
  ZBN_Qmgr_Dispatcher dispatcher("NO.SUCH.QM", kReply, kModel);
  dispatcher.start();
  ASSERT_TRUE(log.waitForMessages(1));
  EXPECT_EQ(log.messages()[0].key, "zbnaqdsp.004");
  EXPECT_EQ(dispatcher.isConnected(), 0);
  const time_t before = agf::nowSeconds();
  dispatcher.termDispatcher(1);
  dispatcher.waitForThreadToFinish();
  EXPECT_LT(agf::nowSeconds() - before, 60) << "ended before the next attempt was due";
  for (const auto& m : log.messages()) EXPECT_EQ(m.key, "zbnaqdsp.004");
  agent.uninstall();
}

}  // namespace
}  // namespace zbn
