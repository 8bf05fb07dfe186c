// The resource request base (command-text headers, error messages, reply-set
// accounting, put failures), the capability levels, and the application's
// reply matching and handling of lost or quiesced queue managers.
#include "zgt/agent/vx_resource_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "agf/ras1.h"
#include "vx/vxpcf.h"
#include "zgt/agent/testing/private_audit_file.h"
#include "rw/collstr.h"
#include "zgt/agent/agent_vx_log.h"
#include "zgt/agent/pcf_message.h"
#include "zgt/agent/vx_application.h"
#include "zgt/agent/vx_connected_qmgr.h"
#include "zgt/agent/vx_records.h"
#include "zgt/framework/configured_system.h"
#include "zgt/framework/pending_requests.h"

namespace zgt {
namespace {

// A command-text header: id, count, return and reason at their positions.
std::string header(int count, const char* returnCode, const char* reason, const char* id = "VXSN205I") {
  char text[64];
  std::snprintf(text, sizeof text, "%-8s         %8d         %-8s         %-8s", id, count, returnCode, reason);
  return text;
}

std::string errorText(const char* id, const char* reasonHex = "00000000") {
  std::string text = std::string(id) + std::string(38, ' ') + reasonHex;
  return text;
}

// Handles replies as the agent's requests do: headers until one is seen,
// then error messages; completes at the end of the last set.
class TextRequest : public CMAgentVXResourceRequest {
 public:
  TextRequest(CMAgentResourceRequestSet* set, CMAgentApplication* application)
      : CMAgentVXResourceRequest("Q1", CMResourceType(1, 5), 1, "", GetResource, set, application, CMAttributeSet(),
                                 nullptr) {}
  void reply(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const int length = static_cast<int>(text.size());
    if (headerReceived() == 0) {
      setReturnCode(processTextHeaderMessage(bytes, length));
    } else if (length > 7) {
      processErrorMessage(bytes, length);
    }
    if (countReplyOfSet()) setRequestComplete();
  }
};

// Reads replies through readReply as every request does; a PCF reply that
// comes through is taken as a result row.
class ReplyReader : public CMAgentVXResourceRequest {
 public:
  ReplyReader(CMAgentResourceRequestSet* set, CMAgentApplication* application)
      : CMAgentVXResourceRequest("Q1", CMResourceType(1, 5), 1, "", GetResource, set, application, CMAttributeSet(),
                                 nullptr) {}
  bool read(VXMessage& reply, int pcf, bool& accepted) {
    CMAttributeSet row;
    return readReply(reply, pcf, row, accepted);
  }

 protected:
  bool readPCFReply(PCFMessage&, CMAttributeSet&) override { return true; }
};

// Reads each reply through readReply as the agent's requests do; before it
// reads a reply or takes a failure, onReply or onFailure runs on the
// completing thread (a test holds that thread there).
class HeldReader : public CMAgentVXResourceRequest {
 public:
  HeldReader(CMAgentResourceRequestSet* set, CMAgentApplication* application)
      : CMAgentVXResourceRequest("Q1", CMResourceType(1, 5), 1, "", GetResource, set, application, CMAttributeSet(),
                                 nullptr) {}
  void processVXReply(VXMessage* reply, int returnCode, int reasonCode) override {
    if (returnCode != 0 || reply == nullptr) {
      if (onFailure) onFailure();
      CMAgentVXResourceRequest::processVXReply(reply, returnCode, reasonCode);
      return;
    }
    if (onReply) onReply();
    CMAttributeSet row;
    bool accepted = false;
    if (readReply(*reply, 0, row, accepted)) setRequestComplete();
  }
  std::function<void()> onReply, onFailure;
};

// Holds the calling thread, once it says so in `held`, until letGo (or a
// bound far beyond any test's need) passes.
std::function<void()> holdHere(std::atomic<bool>& held, const std::atomic<bool>& letGo) {
  return [&held, &letGo] {
    held = true;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!letGo && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
  };
}

// Polls until the condition holds, within the same bound.
bool within(const std::function<bool()>& condition) {
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > bound) return false;
    std::this_thread::yield();
  }
  return true;
}

class VXResourceRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Logger = &log_;
    application_.defineNewConnection(*new CMDirectConnectedCfgSys("QM1", 0));
    set_ = new CMAgentResourceRequestSet(7, CMAgentRequest::GetResourceRequestSet, "QM1", &application_);
    application_.definePendingRequest(*set_);
  }
  void TearDown() override { Logger = nullptr; }
  TextRequest& newRequest() {
    auto* request = new TextRequest(set_, &application_);
    set_->processResourceRequest(*request);
    return *request;
  }

  CMAgentVXLog log_;
  CMAgentVXApplication application_;
  CMAgentResourceRequestSet* set_ = nullptr;
};

TEST_F(VXResourceRequestTest, HeaderCountCompletesTheSetAtItsLastMessage) {
  TextRequest& request = newRequest();
  request.reply(header(3, "00000000", "00000000"));
  EXPECT_EQ(request.headerReceived(), 1);
  EXPECT_EQ(request.expectedMessages(), 3);
  request.reply("AVX8405: Display details.");
  EXPECT_EQ(request.isDone(), 0);
  request.reply("QUEUE(Q1)");
  EXPECT_EQ(request.isDone(), 1);
  EXPECT_EQ(request.getReturnCode(), 0);
}

TEST_F(VXResourceRequestTest, ReasonFourAnnouncesAnotherSetAndTheCountersStartAgain) {
  TextRequest& request = newRequest();
  request.reply(header(2, "00000000", "00000004"));
  EXPECT_EQ(request.moreSetsFollow(), 1);
  request.reply("first set's second message");
  EXPECT_EQ(request.isDone(), 0);
  EXPECT_EQ(request.headerReceived(), 0) << "counters reset: the next message must be a header";
  EXPECT_EQ(request.receivedMessages(), 0);
  request.reply(header(2, "00000000", "00000000"));
  request.reply("second set's second message");
  EXPECT_EQ(request.isDone(), 1);
}

TEST_F(VXResourceRequestTest, FailedHeaderGives712LogsItAndStillCountsTheSet) {
  agf::TraceCapture capture;
  TextRequest& request = newRequest();
  request.reply(header(2, "00000008", "00000000"));
  EXPECT_EQ(request.getReturnCode(), 712);
  EXPECT_TRUE(capture.contains("ZGTRCA010I VXSeries message: VXSN205I")) << capture.text();
  EXPECT_TRUE(capture.contains("Queue Manager: QM1")) << capture.text();
  EXPECT_EQ(request.isDone(), 0);
  request.reply("VXSM094I Object not found.");
  EXPECT_EQ(request.isDone(), 1);
}

// A PCF reply that gives one parameter twice is read as it comes: both
// values go to the row, and the reply's codes stand.
TEST_F(VXResourceRequestTest, APCFReplyWithAParameterGivenTwiceIsRead) {
  const struct {
    const char* name;
    std::vector<VXLONG> ids;
  } cases[] = {{"distinct", {2016, 2013, 3}}, {"a string twice", {2016, 2013, 2016}}, {"an integer twice", {3, 2016, 3}}};
  for (const auto& c : cases) {
    auto* request = new ReplyReader(set_, &application_);
    set_->processResourceRequest(*request);
    PCFMessage reply(256, kPCFMaximumSize);
    reply.SetType(VXCFT_RESPONSE);
    for (VXLONG id : c.ids) {
      if (id < 1000) reply.NewParameter(id, 5);
      else reply.NewParameter(id, "TEXT");
    }
    bool accepted = false;
    EXPECT_TRUE(request->read(reply, 1, accepted)) << c.name;
    EXPECT_TRUE(accepted) << c.name;
    EXPECT_EQ(request->getReturnCode(), 0) << c.name;
    EXPECT_EQ(request->getReasonCode(), 0) << c.name;
  }
}

// The count of a command-text header is its decimal digits after leading
// blanks, read up to the first other character. A count below 1 (no digits,
// 0) could never be reached, since the header is the set's first message:
// the header is a bad reply (RC 2, REASON 3023) that ends the set.
TEST_F(VXResourceRequestTest, HeaderCountIsItsLeadingDigits) {
  const struct {
    const char* count;
    int expected;  // -1: a bad reply
  } cases[] = {{"       3", 3},  {"      3x", 3},  {"12abc   ", 12}, {"99999999", 99999999},
               {"        ", -1}, {"      -3", -1}, {"       0", -1}, {"     abc", -1}};
  for (const auto& c : cases) {
    TextRequest& request = newRequest();
    request.reply(std::string("VXSN205I         ") + c.count + "         00000000         00000000");
    if (c.expected < 0) {
      EXPECT_EQ(request.isDone(), 1) << c.count;
      EXPECT_EQ(request.getReturnCode(), 2) << c.count;
      EXPECT_EQ(request.getReasonCode(), VXRCCF_MD_FORMAT_ERROR) << c.count;
    } else {
      EXPECT_EQ(request.expectedMessages(), c.expected) << c.count;
      EXPECT_EQ(request.isDone(), 0) << c.count;
      EXPECT_EQ(request.getReturnCode(), 0) << c.count;
      request.setRequestComplete();
    }
  }
}

TEST_F(VXResourceRequestTest, ErrorMessagesSetReasons) {
  struct Case {
    const char* name;
    std::vector<std::string> messages;
    int returnCode, reason;
  } cases[] = {
      {"090E after 094I keeps 2085", {errorText("VXSM094I"), errorText("VXSM090E", "000007F1")}, 2, 2085},
      {"094I after 090E takes 2085", {errorText("VXSM090E", "000007F1"), errorText("VXSM094I")}, 2, 2085},
      {"090E alone: the reason in its text", {errorText("VXSM090E", "0000080f")}, 2, 0x80F},
      {"090E with a cut reason reads it as far as it goes", {errorText("VXSM090E", "00000").substr(0, 52)}, 2, 0},
      {"090E reads its reason's digits up to the first other character", {errorText("VXSM090E", "0000080g")}, 2,
       0x80},
      {"090E with no digits in its reason reads 0", {errorText("VXSM090E", "zzzzzzzz")}, 2, 0},
      {"every table message", {errorText("VXSX533I")}, 2, 4064},
      {"unknown message changes nothing", {errorText("VXSM999I")}, 0, 0},
  };
  for (const Case& c : cases) {
    TextRequest& request = newRequest();
    for (const std::string& m : c.messages)
      request.processErrorMessage(reinterpret_cast<const unsigned char*>(m.data()), static_cast<int>(m.size()));
    EXPECT_EQ(request.getReturnCode(), c.returnCode) << c.name;
    EXPECT_EQ(request.getReasonCode(), c.reason) << c.name;
    request.setRequestComplete();
  }
  const struct {
    const char* id;
    int reason;
  } table[] = {{"VXSM092I", 714},  {"VXSM093I", 401},  {"VXSM094I", 2085}, {"VXSM095I", 2100},
               {"VXSM096I", 2010}, {"VXSM097I", 401},  {"VXSM098I", 401},  {"VXSM100I", 401},
               {"VXSM101I", 2042}, {"VXSM103I", 2055}, {"VXSX514E", 4031}, {"VXSX533I", 4064}};
  for (const auto& row : table) {
    TextRequest& request = newRequest();
    const std::string m = errorText(row.id);
    request.processErrorMessage(reinterpret_cast<const unsigned char*>(m.data()), static_cast<int>(m.size()));
    EXPECT_EQ(request.getReasonCode(), row.reason) << row.id;
    request.setRequestComplete();
  }
}

// Fields a message is cut short of read as absent. A header cut short of
// its count announces no message: it ends its set as a bad reply.
TEST_F(VXResourceRequestTest, ShortRepliesAreCountedAndReadAsAbsentFields) {
  TextRequest& request = newRequest();
  for (const char* text : {"", "V", "VXSN205"}) {
    const int result = request.processTextHeaderMessage(reinterpret_cast<const unsigned char*>(text),
                                                        static_cast<int>(std::strlen(text)));
    EXPECT_EQ(result, 0) << text;
    EXPECT_EQ(request.expectedMessages(), 0) << text;
    EXPECT_EQ(request.headerReceived(), 0) << text;
  }
  request.reply("short");
  EXPECT_EQ(request.receivedMessages(), 1);
  EXPECT_EQ(request.getReturnCode(), 0);
  EXPECT_EQ(request.isDone(), 0);
  TextRequest& cut = newRequest();
  cut.reply("VXSN205I");
  EXPECT_EQ(cut.headerReceived(), 1) << "an id alone is a header without count or codes";
  EXPECT_EQ(cut.isDone(), 1);
  EXPECT_EQ(cut.getReturnCode(), 2);
  EXPECT_EQ(cut.getReasonCode(), VXRCCF_MD_FORMAT_ERROR);
  request.setRequestComplete();
}

TEST_F(VXResourceRequestTest, PutFailureCompletesOnceWithTheReason) {
  TextRequest& request = newRequest();
  request.processVXReply(nullptr, 2, 2035);
  EXPECT_EQ(request.isDone(), 1);
  EXPECT_EQ(request.getReturnCode(), 2);
  EXPECT_EQ(request.getReasonCode(), 2035);
  request.processVXReply(nullptr, 2, 2161);
  EXPECT_EQ(request.getReasonCode(), 2035) << "a completed request is not answered again";
  EXPECT_EQ(set_->getCompletedCount(), 1);
}

// A request has two completers on two threads: its reply, read on the
// connection's thread once the request was found still waiting, and a failure
// (the 706 of a lost connection, a put failure). Whichever completes first
// decides the codes; the other, held here between its check and its writes,
// changes nothing: a 706 never turns into a reply's 0 (a failure reported as
// success) nor carries a reply's reason.
TEST_F(VXResourceRequestTest, TheLaterOfTwoCompletersChangesNothing) {
  const struct {
    const char* name;
    bool replyHeld;  // else the failure is held while the reply completes
    std::string reply;
    int returnCode, reasonCode;
  } cases[] = {
      {"a whole set's header with return 0 after the loss", true, header(1, "00000000", "00000000"), 706, 0},
      {"a header whose count is no number after the loss", true,
       std::string("VXSN205I         12abc            00000000         00000000"), 706, 0},
      {"a put failure after the whole reply", false, header(1, "00000000", "00000000"), 0, 0},
  };
  int unitOfWork = 100;
  for (const auto& c : cases) {
    // A queue manager of its own for each case: the loss forgets it.
    const RWCString name = RWCString("QMH") + std::to_string(unitOfWork).c_str();
    auto* system = new CMDirectConnectedCfgSys(name, 0);
    ASSERT_EQ(application_.defineNewConnection(*system), 1);
    auto* set = new CMAgentResourceRequestSet(unitOfWork++, CMAgentRequest::GetResourceRequestSet, name, &application_);
    application_.definePendingRequest(*set);
    auto* request = new HeldReader(set, &application_);
    set->processResourceRequest(*request);
    unsigned char id[CMAgentVXResourceRequest::kMessageIdLength];
    std::memset(id, 'H', sizeof id);
    request->setMessageId(id);
    std::atomic<bool> held{false}, letGo{false};
    (c.replyHeld ? request->onReply : request->onFailure) = holdHere(held, letGo);
    VXMessage reply(reinterpret_cast<const uint8_t*>(c.reply.data()), static_cast<int32_t>(c.reply.size()));
    reply.SetCorrelId(id);
    // The held completer runs on a thread of its own; the other one here.
    std::thread first([&] {
      if (c.replyHeld) application_.processVXReplyNew(reply, *system, 0, 0);
      else request->processVXReply(nullptr, 2, VXRC_Q_MGR_QUIESCING);
    });
    ASSERT_TRUE(within([&] { return held.load(); })) << c.name;
    CMConnectedCfgSys* forgotten = nullptr;
    if (c.replyHeld) forgotten = application_.noLongerConnected(*system);
    else EXPECT_TRUE(application_.processVXReplyNew(reply, *system, 0, 0)) << c.name;
    ASSERT_EQ(request->isDone(), 1) << c.name;
    letGo = true;
    first.join();
    CMConnectedCfgSys::releaseReference(forgotten);
    EXPECT_EQ(request->getReturnCode(), c.returnCode) << c.name;
    EXPECT_EQ(request->getReasonCode(), c.reasonCode) << c.name;
    EXPECT_EQ(set->getCompletedCount(), 1) << c.name << ": counted once";
  }
}

// A reply whose correlation id is the given id.
VXMessage replyWithCorrelId(const unsigned char* id) {
  VXMessage reply(16);
  reply.SetCorrelId(id);
  return reply;
}

TEST_F(VXResourceRequestTest, RepliesAreMatchedByCorrelationIdAmongTheSenderSets) {
  auto* direct = static_cast<CMDirectConnectedCfgSys*>(application_.findConnection("QM1"));
  application_.defineNewConnection(*new CMIndirectConnectedCfgSys("QMR", 0, direct));
  application_.defineNewConnection(*new CMDirectConnectedCfgSys("QM2", 0));
  auto* remoteSet = new CMAgentResourceRequestSet(8, CMAgentRequest::GetResourceRequestSet, "QMR", &application_);
  application_.definePendingRequest(*remoteSet);
  unsigned char local[24], remote[24], stranger[24];
  std::memset(local, 'L', 24);
  std::memset(remote, 'R', 24);
  std::memset(stranger, 'S', 24);
  TextRequest& mine = newRequest();
  mine.setMessageId(local);
  auto* through = new TextRequest(remoteSet, &application_);
  remoteSet->processResourceRequest(*through);
  through->setMessageId(remote);

  CMConnectedCfgSys* qm1 = application_.findConnection("QM1");
  CMConnectedCfgSys* qm2 = application_.findConnection("QM2");
  VXMessage toMine = replyWithCorrelId(local), toRemote = replyWithCorrelId(remote), unknown = replyWithCorrelId(stranger);
  // A reply that could not be read fails the request it answers with its
  // reason: the reason tells which request took it.
  EXPECT_FALSE(application_.processVXReplyNew(unknown, *qm1, 2, 1));
  EXPECT_FALSE(application_.processVXReplyNew(toMine, *qm2, 2, 2)) << "only the sender's sets";
  EXPECT_TRUE(application_.processVXReplyNew(toMine, *qm1, 2, 3));
  EXPECT_EQ(mine.getReasonCode(), 3);
  EXPECT_TRUE(application_.processVXReplyNew(toRemote, *qm1, 2, 4)) << "a set of a system reached through QM1";
  EXPECT_EQ(through->getReasonCode(), 4);
  EXPECT_FALSE(application_.processVXReplyNew(toMine, *qm1, 2, 5)) << "a complete request takes no more replies";
  EXPECT_EQ(mine.getReasonCode(), 3);
}

TEST_F(VXResourceRequestTest, TwoSetsWithOneCorrelationIdGiveTheFirst) {
  application_.defineNewConnection(*new CMDirectConnectedCfgSys("QM2", 0));
  auto* second = new CMAgentResourceRequestSet(7, CMAgentRequest::GetResourceRequestSet, "QM2", &application_);
  application_.definePendingRequest(*second);
  EXPECT_EQ(application_.locatePendingRequest(7, "QM2", CMAgentRequest::GetResourceRequestSet), set_);
  EXPECT_EQ(application_.locatePendingRequest(9, "QM2", CMAgentRequest::GetResourceRequestSet), nullptr);
}

TEST_F(VXResourceRequestTest, QuiescedQueueManagerFailsItsRequestsWith706AndIsDeleted) {
  CMAttributeSet none;
  auto* qmgr = new CMDirectConnectedQmgr("QMQ", 0, none, 0);
  ASSERT_EQ(application_.defineNewConnection(*qmgr), 1);
  application_.defineNewConnection(*new CMIndirectConnectedCfgSys("QMQR", 0, qmgr));
  auto* set = new CMAgentResourceRequestSet(11, CMAgentRequest::GetResourceRequestSet, "QMQ", &application_);
  application_.definePendingRequest(*set);
  auto* first = new TextRequest(set, &application_);
  auto* second = new TextRequest(set, &application_);
  set->processResourceRequest(*first);
  set->processResourceRequest(*second);
  second->processVXReply(nullptr, 2, 2085);  // answered before the loss: stays as it is

  // A collect's look-up of the set (usePendingRequest) checks its system first.
  const auto lookUp = [&] {
    CMAgentResourceRequestSet* found = application_.usePendingRequest(11, "QMQ", CMAgentRequest::GetResourceRequestSet);
    application_.dropPendingRequest(found);
    return found;
  };
  EXPECT_EQ(lookUp(), set) << "still running: nothing changes";
  EXPECT_EQ(first->isDone(), 0);
  agf::TraceCapture capture;
  qmgr->setQuiesceDetected();
  EXPECT_TRUE(capture.contains("ZGTRCA011I Queue manager shutdown detected for Queue Manager QMQ")) << capture.text();
  EXPECT_EQ(lookUp(), set);
  EXPECT_EQ(first->isDone(), 1);
  EXPECT_EQ(first->getReturnCode(), 706);
  EXPECT_EQ(first->getReasonCode(), 0);
  EXPECT_EQ(second->getReturnCode(), 2);
  EXPECT_EQ(set->getCfgSys(), nullptr) << "the set is detached";
  EXPECT_EQ(application_.findConnection("QMQ"), nullptr);
  EXPECT_EQ(application_.findConnection("QMQR"), nullptr) << "systems reached through it go too";
}

TEST(CMConnectedQmgr, CapabilityLevels) {
  struct Case {
    long platform, level, sublevel;
    int expected;
  } cases[] = {
      {1, 700, 0, 0x36A3}, {1, 699, 0, 0x16A3}, {1, 600, 0, 0x16A3}, {1, 599, 0, 0x06A3}, {1, 531, 0, 0x06A3},
      {1, 530, 0, 0x02A3}, {1, 529, 0, 0x00A3}, {1, 220, 0, 0x00A3}, {1, 219, 0, 0x0023}, {1, 210, 0, 0x0023},
      {1, 209, 0, 0x0003}, {1, 120, 0, 0x0003}, {1, 119, 0, 0},      {1, 114, 0, 0},      {1, 113, 0, 0x0008},
      {2, 510, 0, 0x0026}, {2, 509, 0, 0x0006}, {2, 500, 0, 0x0006}, {2, 499, 0, 0},      {3, 700, 0, 0x3326},
      {3, 600, 0, 0x1326}, {3, 530, 1, 0x0B26}, {3, 599, 0, 0x0326}, {3, 530, 0, 0x0326}, {3, 529, 1, 0x0126},
      {3, 520, 0, 0x0126}, {3, 519, 0, 0x0026}, {3, 510, 0, 0x0026}, {3, 509, 0, 0x0006}, {3, 500, 0, 0x0006},
      {3, 499, 0, 0},      {993, 530, 1, 0x0B26}, {993, 600, 0, 0x1326}, {4, 700, 0, 0x3326}, {4, 600, 0, 0x1326},
      {4, 530, 1, 0x0326}, {4, 520, 0, 0x0126}, {4, 510, 0, 0x0026}, {4, 420, 0, 0x0006}, {4, 419, 0, 0},
      {11, 530, 1, 0x0B26}, {11, 499, 0, 0x0010}, {11, 110, 0, 0x0010}, {11, 109, 0, 0},    {996, 500, 0, 0x0006},
      {996, 200, 0, 0x0010}, {13, 700, 0, 0},     {0, 530, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CMConnectedQmgr::getVersionLevel(c.platform, c.level, c.sublevel), c.expected)
        << "platform " << c.platform << " level " << c.level << " sublevel " << c.sublevel;
  }
}

TEST(CMConnectedQmgr, ConnectAttributesAndAVersionGivenAtConstruction) {
  CMAttributeSet attributes;
  auto* dynamic = new CMAttribute(3808, 1);
  dynamic->setValue(1L);
  attributes.insertIfUnique(dynamic);
  auto* security = new CMAttribute(3807, 1);
  security->setValue(1L);
  attributes.insertIfUnique(security);
  CMDirectConnectedQmgr qmgr("QMV", 0x0326, attributes, 0);
  EXPECT_EQ(qmgr.getVersionNumber(), 0x0326);
  EXPECT_EQ(qmgr.isPCFSupported(), 1);
  EXPECT_EQ(qmgr.processDynamicQueues(), 0) << "read only when saved";
  qmgr.saveConnectAttributes(attributes);
  EXPECT_EQ(qmgr.processDynamicQueues(), 1);
  EXPECT_EQ(qmgr.supportsAuthorizationAttribute(), 1);
  EXPECT_EQ(qmgr.isA(), CMDirectConnectedQmgrID);
  CMDirectConnectedQmgr same("QMV", 0, CMAttributeSet(), 0);
  EXPECT_TRUE(qmgr.isEqual(&same));
}

// Random texts and lengths through the header and error readers and the
// version lines: nothing is read outside the texts (the sanitizers watch).
TEST_F(VXResourceRequestTest, FuzzOfReplyTextsAndVersionLines) {
  std::mt19937 random(55);
  const std::vector<std::string> seeds = {header(3, "00000000", "00000004"), errorText("VXSM090E", "0000080F"),
                                          errorText("VXSM094I"), "Version:     6.0.0.0", "CMVC level:  x",
                                          "BuildType:   stand-in"};
  TextRequest& request = newRequest();
  for (int round = 0; round < 4000; ++round) {
    std::string text = seeds[random() % seeds.size()];
    const int edits = static_cast<int>(random() % 6);
    for (int e = 0; e < edits && !text.empty(); ++e) text[random() % text.size()] = static_cast<char>(random() % 256);
    text.resize(random() % (text.size() + 8));
    // An exact-size copy on the heap, so a read past its end is seen.
    std::vector<unsigned char> bytes(text.begin(), text.end());
    auto* exact = new unsigned char[bytes.size() + (bytes.empty() ? 1 : 0)];
    if (!bytes.empty()) std::memcpy(exact, bytes.data(), bytes.size());
    const int length = static_cast<int>(bytes.size());
    request.processTextHeaderMessage(exact, length);
    request.processErrorMessage(exact, length);
    delete[] exact;

    RWSlistCollectables lines;
    lines.insert(new RWCollectableString(RWCString(text.c_str())));
    lines.insert(new RWCollectableString(RWCString(seeds[3 + random() % 3].c_str())));
    char buffer[8];
    RWCString version, level, build;
    const int bufferLength = static_cast<int>(random() % (sizeof buffer + 1));
    CMDirectConnectedQmgr::readVersionLines(lines, buffer, bufferLength, version, level, build);
    lines.clearAndDestroy();
  }
  request.setRequestComplete();
}

TEST(CMDirectConnectedQmgr, VersionLinesOfTheVersionProgram) {
  RWSlistCollectables lines;
  for (const char* line : {"Name:        VX stand-in", "Version:     6.0.0.0", "CMVC level:  vxs600-standin",
                           "BuildType:   stand-in (test build)", "no colon here"})
    lines.insert(new RWCollectableString(RWCString(line)));
  char buffer[32] = {};
  RWCString version, level, build;
  EXPECT_EQ(CMDirectConnectedQmgr::readVersionLines(lines, buffer, sizeof buffer, version, level, build), 1);
  EXPECT_STREQ(buffer, "6.0.0.0");
  EXPECT_EQ(version, RWCString("6.0.0.0"));
  EXPECT_EQ(level, RWCString("vxs600-standin"));
  EXPECT_EQ(build, RWCString("stand-in (test build)"));
  char small[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(CMDirectConnectedQmgr::readVersionLines(lines, small, 3, version, level, build), 1);
  EXPECT_EQ(std::string(small, 3), "6.0") << "cut to the length given";
  EXPECT_EQ(small[3], 'x') << "nothing written beyond it";
  lines.clearAndDestroy();
  RWSlistCollectables none;
  none.insert(new RWCollectableString(RWCString("version: lower case")));
  EXPECT_EQ(CMDirectConnectedQmgr::readVersionLines(none, buffer, sizeof buffer, version, level, build), 0);
  none.clearAndDestroy();
}

}  // namespace
}  // namespace zgt
