// Directly connected queue managers against stand-in queue managers, through
// the proxy zgtcvxu1 (its directory first on the search path) on a fast
// clock: the connect sequence and its failures, commands put and their replies
// matched, stray replies, put failures, a killed proxy and deletion.
#include "zgt/agent/vx_connected_qmgr.h"

#include <dirent.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "agf/ras1.h"
#include "zgt/agent/testing/attribute_builders.h"
#include "zgt/agent/testing/private_audit_file.h"
#include "vx/testing/vx_test_fixture.h"
#include "vx/vxpcf.h"
#include "zgt/agent/agent_vx_log.h"
#include "zgt/agent/pcf_message.h"
#include "zgt/agent/vx_application.h"
#include "zgt/agent/authority_files.h"
#include "zgt/agent/vx_authorization.h"
#include "zgt/agent/vx_command_request.h"
#include "zgt/agent/vx_exceptions.h"
#include "zgt/agent/vx_indirect_qmgr.h"
#include "zgt/agent/vx_interface.h"
#include "zgt/agent/vx_open_queue.h"
#include "zgt/agent/vx_records.h"
#include "zgt/agent/vx_resource_request.h"
#include "zgt/framework/exception.h"
#include "zgt/framework/pending_requests.h"
#include "zgt/framework/resource_request.h"

namespace zgt {
namespace {

constexpr const char* kQM = "ZGT.CONN.QM";
// Waits for other processes: generous, in real time.
constexpr auto kPatience = std::chrono::seconds(60);

template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Asks the queue manager's attributes through the command server.
class InquiryRequest : public CMAgentVXResourceRequest {
 public:
  InquiryRequest(CMAgentResourceRequestSet* set, CMAgentApplication* application, CMConnectedQmgr& qmgr)
      : CMAgentVXResourceRequest(kQM, CMResourceType(1, 0), 1, "", GetResource, set, application, CMAttributeSet(),
                                 nullptr),
        qmgr_(qmgr) {}
  ~InquiryRequest() override {
    if (onDelete) onDelete();
  }
  void process() override {
    if (beforeSubmit) beforeSubmit();
    auto* command = new PCFMessage(1024, 0);
    command->SetCommand(VXCMD_INQUIRE_Q_MGR);
    qmgr_.submitRequest(command, this);
  }
  void processVXReply(VXMessage* reply, int returnCode, int reasonCode) override {
    if (returnCode != 0) {
      CMAgentVXResourceRequest::processVXReply(reply, returnCode, reasonCode);
      return;
    }
    if (onReply) onReply();
    auto* pcf = static_cast<PCFMessage*>(reply);
    ++replies;
    command = pcf->Command();
    completion = pcf->CompCode();
    if (pcf->Control() == VXCFC_LAST) setRequestComplete();
  }
  int replies = 0;
  VXLONG command = -1, completion = -1;
  // Run on the connection's thread as a reply comes, before it is read, and
  // as the request is deleted; and by process() before it submits.
  std::function<void()> onReply, onDelete, beforeSubmit;

 private:
  CMConnectedQmgr& qmgr_;
};

// Reads its reply as the agent's requests do, holding the set's connection,
// and completes; then runs onRead on the connection's thread, the connection
// still held.
class ReadWithConnection : public InquiryRequest {
 public:
  using InquiryRequest::InquiryRequest;
  void processVXReply(VXMessage* reply, int returnCode, int reasonCode) override {
    if (returnCode != 0) {
      InquiryRequest::processVXReply(reply, returnCode, reasonCode);
      return;
    }
    const ReplyConnection held(*this);
    setRequestComplete();
    if (onRead) onRead();
  }
  std::function<void()> onRead;
};

// A request whose first completion raises, as taking a lock raises when the
// wait would deadlock; a later completion completes it.
class RaisingOnce : public CMAgentRequest {
 public:
  using CMAgentRequest::CMAgentRequest;

 protected:
  bool completeOnce(const Codes* codes) override {
    if (!raised_.exchange(true)) CMRaise(CMException(CM_DEADLOCK_AVERTED, 1, 0));
    return CMAgentRequest::completeOnce(codes);
  }

 private:
  std::atomic<bool> raised_{false};
};

// The pid of this process's proxy child, or 0.
pid_t proxyChild() {
  DIR* proc = opendir("/proc");
  pid_t found = 0;
  while (dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    const size_t close = line.rfind(')');
    if (line.find("(zgtcvxu1)") == std::string::npos || close == std::string::npos) continue;
    int parent = 0;
    char state = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid() && state != 'Z')
      found = pid;
  }
  if (proc != nullptr) closedir(proc);
  return found;
}

// A reply handler that holds the connection's thread, once it says so in
// handling, until letGo (or the test's patience) passes.
std::function<void()> holdThread(std::atomic<bool>& handling, const std::atomic<bool>& letGo) {
  return [&handling, &letGo] {
    handling = true;
    const auto bound = std::chrono::steady_clock::now() + kPatience;
    while (!letGo && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
  };
}

class ConnectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
  void SetUp() override {
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    setenv("PATH", (std::string(ZGTCVXU1_DIR) + ":" + VX_BIN_DIR + ":" + savedPath_).c_str(), 1);
    Logger = &log_;
  }
  void TearDown() override {
    set_ = nullptr;
    application_.reset();
    Logger = nullptr;
    setenv("PATH", savedPath_.c_str(), 1);
  }
  void run(const std::string& program, const std::vector<std::string>& args, int expected = 0) {
    vx::test::RunResult r = installation_.run(program, args);
    ASSERT_EQ(r.exitCode, expected) << program << "\n" << r.output;
  }
  // Runs script commands on the queue manager.
  void script(const std::string& text) {
    vx::test::RunResult r = installation_.run("runvxsc", {kQM}, text);
    ASSERT_EQ(r.exitCode, 0) << text << "\n" << r.output;
  }
  // The application, with a pending set addressed to the queue manager.
  void makeApplication() {
    application_ = std::make_unique<CMAgentVXApplication>();
    application_->defineNewConnection(*new CMDirectConnectedCfgSys(kQM, 0));
    set_ = new CMAgentResourceRequestSet(5, CMAgentRequest::GetResourceRequestSet, kQM, application_.get());
    application_->definePendingRequest(*set_);
  }
  std::unique_ptr<CMDirectConnectedQmgr> connect(const char* name = kQM, int newQueueManager = 0) {
    if (!application_) makeApplication();
    auto qmgr = std::make_unique<CMDirectConnectedQmgr>(name, 0, CMAttributeSet(), newQueueManager, application_.get());
    qmgr->initialize();
    qmgr->waitForInitializationToFinish();
    return qmgr;
  }
  // The queue manager with its command server and a transmission queue to
  // ZGT.FAR, a queue manager reached through it that never answers.
  void startWithRouteToFar() {
    installation_.createAndStart(kQM);
    run("strvxcsv", {kQM});
    script("DEFINE QLOCAL(ZGT.FAR) USAGE(XMITQ)\n");
  }
  InquiryRequest* inquire(CMConnectedQmgr& qmgr) {
    auto* request = new InquiryRequest(set_, application_.get(), qmgr);
    set_->processResourceRequest(*request);
    return request;
  }
  // What a collect does with the set of this unit of work that it finds done:
  // retires it and drops its own use.
  void retireAsACollect(int unitOfWork, CMAgentResourceRequestSet* expected) {
    CMAgentResourceRequestSet* used =
        application_->usePendingRequest(unitOfWork, kQM, CMAgentRequest::GetResourceRequestSet);
    ASSERT_EQ(used, expected);
    application_->withdrawPendingRequest(*used);
    application_->dropPendingRequest(used);
  }

  vx::test::Installation installation_;
  agf::TraceCapture capture_;
  CMAgentVXLog log_;
  std::unique_ptr<CMAgentVXApplication> application_;
  CMAgentResourceRequestSet* set_ = nullptr;
  std::string savedPath_;
};

TEST_F(ConnectionTest, InquiryIsPutAndItsRepliesMatchedByCorrelationId) {
  installation_.createAndStart(kQM);
  run("strvxcsv", {kQM});
  auto qmgr = connect();
  ASSERT_EQ(qmgr->getReturnCode(), 0) << qmgr->getReasonCode() << capture_.text();
  EXPECT_TRUE(capture_.contains("ZGTRCA004I Successfully Connected to Queue Manager ZGT.CONN.QM"));
  EXPECT_EQ(qmgr->getVersionNumber(), 0x0B26) << "level 530 with the non-persistent class inquiry";
  char replyQueue[49] = {};
  qmgr->getReplyQueueName(replyQueue, 48);
  EXPECT_EQ(std::string(replyQueue).rfind("ZGT.AGF.V601.QUEUE.", 0), 0u) << replyQueue;
  InquiryRequest* request = inquire(*qmgr);
  ASSERT_TRUE(eventually([&] { return request->isDone() != 0; }));
  EXPECT_EQ(request->getReturnCode(), 0);
  EXPECT_EQ(request->replies, 1);
  EXPECT_EQ(request->command, VXCMD_INQUIRE_Q_MGR);
  EXPECT_EQ(request->completion, VXCC_OK);
  char version[32] = {};
  EXPECT_EQ(qmgr->getExtendedVersion(version, sizeof version), 1) << "the version program's lines";
  EXPECT_STREQ(version, "6.0.0.0");
  EXPECT_EQ(qmgr->getLevelEx(), RWCString("vxs600-standin"));
  qmgr.reset();
  EXPECT_TRUE(capture_.contains("ZGTRCA020I Disconnecting from Queue Manager ZGT.CONN.QM"));
}

TEST_F(ConnectionTest, OpenAndCloseItemsCompleteTheRequestTheyName) {
  installation_.createAndStart(kQM);
  run("strvxcsv", {kQM});
  auto qmgr = connect();
  ASSERT_EQ(qmgr->getReturnCode(), 0);
  VXOpenQueue remote, unnamed, missing;
  const auto made = [&] { return std::make_shared<CMAgentRequest>(CMAgentRequest::ResourceRequest, application_.get()); };
  const auto opened = made(), failed = made(), closed = made();
  qmgr->submitOpenRequest(&unnamed, "SYSTEM.DEFAULT.LOCAL.QUEUE", kQM, nullptr, 1);  // nobody to tell
  qmgr->submitOpenRequest(&remote, "SYSTEM.DEFAULT.LOCAL.QUEUE", kQM, opened, 1);
  qmgr->submitOpenRequest(&missing, "NO.SUCH.QUEUE", kQM, failed, 1);
  ASSERT_TRUE(eventually([&] { return opened->isDone() != 0 && failed->isDone() != 0; }));
  EXPECT_EQ(opened->getReturnCode(), 0);
  EXPECT_NE(static_cast<long>(remote), 0) << "open";
  EXPECT_NE(static_cast<long>(unnamed), 0) << "an item without a request is carried out too";
  EXPECT_EQ(failed->getReturnCode(), VXRC_UNKNOWN_OBJECT_NAME);
  EXPECT_TRUE(capture_.contains("Queue Name=NO.SUCH.QUEUE at ZGT.CONN.QM, Model Queue= ")) << capture_.text();
  qmgr->submitOpenRequest(&unnamed, "", "", nullptr, 0);
  qmgr->submitOpenRequest(&remote, "", "", closed, 0);
  ASSERT_TRUE(eventually([&] { return closed->isDone() != 0; }));
  EXPECT_EQ(closed->getReturnCode(), 0);
  EXPECT_EQ(static_cast<long>(remote), 0) << "closed";
  EXPECT_EQ(static_cast<long>(unnamed), 0) << "closed, in list order before the other";
}

// A raise while the connection's thread carries out an item ends the thread:
// the item it took and those still listed behind it are answered (2009), none
// is left waiting, nor dropped unanswered.
TEST_F(ConnectionTest, ARaiseInTheConnectionsThreadAnswersTheItemItTookAndThoseListed) {
  installation_.createAndStart(kQM);
  run("strvxcsv", {kQM});
  auto qmgr = connect();
  ASSERT_EQ(qmgr->getReturnCode(), 0);
  VXOpenQueue first, second;
  const auto raising = std::make_shared<RaisingOnce>(CMAgentRequest::ResourceRequest, application_.get());
  const auto behind = std::make_shared<CMAgentRequest>(CMAgentRequest::ResourceRequest, application_.get());
  // All listed before the thread drains: it takes the first and raises.
  qmgr->lock(LockExclusive, LockWait);
  qmgr->submitOpenRequest(&first, "SYSTEM.DEFAULT.LOCAL.QUEUE", kQM, raising, 1);
  qmgr->submitOpenRequest(&second, "SYSTEM.DEFAULT.LOCAL.QUEUE", kQM, behind, 1);
  InquiryRequest* put = inquire(*qmgr);
  qmgr->release(LockExclusive);
  ASSERT_TRUE(eventually([&] { return raising->isDone() != 0 && behind->isDone() != 0 && put->isDone() != 0; }))
      << capture_.text();
  EXPECT_TRUE(capture_.contains("Queue Manager connection thread terminating because of exception")) << capture_.text();
  EXPECT_EQ(raising->getReturnCode(), VXRC_CONNECTION_BROKEN);
  EXPECT_EQ(behind->getReturnCode(), VXRC_CONNECTION_BROKEN);
  EXPECT_EQ(put->getReturnCode(), 2);
  EXPECT_EQ(put->getReasonCode(), VXRC_CONNECTION_BROKEN);
  EXPECT_EQ(put->replies, 0);
}

TEST_F(ConnectionTest, CapabilityFromCommandLevelAndSublevel) {
  installation_.createAndStart(kQM);
  run("strvxcsv", {kQM});
  run("vxtestsw", {"-m", kQM, "npmclassfail", "on"});
  auto withoutClass = connect();
  EXPECT_EQ(withoutClass->getVersionNumber(), 0x0326) << "530 when the class inquiry fails";
  withoutClass.reset();
  run("vxtestsw", {"-m", kQM, "npmclassfail", "off"});
  run("vxtestsw", {"-m", kQM, "cmdlevel", "531"});
  auto newer = connect();
  EXPECT_EQ(newer->getVersionNumber(), 0x0326);
}

TEST_F(ConnectionTest, FailuresOfTheConnectSequence) {
  installation_.createAndStart(kQM);
  run("strvxcsv", {kQM});
  auto unknown = connect("NO.SUCH.QM");
  EXPECT_EQ(unknown->getReturnCode(), 501);
  EXPECT_NE(unknown->getReasonCode(), 0);
  EXPECT_TRUE(capture_.contains("ZGTRCA003E Connection Failed")) << capture_.text();
  unknown.reset();

  run("vxtestsw", {"-m", kQM, "openfail", "2085", "SYSTEM.ADMIN.COMMAND.QUEUE"});
  auto noCommandQueue = connect();
  EXPECT_EQ(noCommandQueue->getReturnCode(), 700);
  EXPECT_EQ(noCommandQueue->getReasonCode(), 2085);
  EXPECT_TRUE(capture_.contains("Queue Name=SYSTEM.ADMIN.COMMAND.QUEUE, Model Queue= ")) << capture_.text();
  noCommandQueue.reset();
  run("vxtestsw", {"-m", kQM, "openfail", "0"});

  run("endvxcsv", {kQM});
  capture_.clear();
  auto noServer = connect();
  EXPECT_EQ(noServer->getReturnCode(), 702);
  noServer.reset();
  EXPECT_TRUE(capture_.contains("ZGTRCA006E Command Server Input Queue is not open for input on Queue Manager "
                                "ZGT.CONN.QM"))
      << capture_.text();
  EXPECT_FALSE(capture_.contains("ZGTRCA020I")) << "no disconnecting message after a failed connect";
}

TEST_F(ConnectionTest, ConfiguredReplyModelThatFailsFallsBackToTheSystemModel) {
  installation_.createAndStart(kQM);
  run("strvxcsv", {kQM});
  setenv("ZGT_RQMODEL", "NO.SUCH.MODEL", 1);
  makeApplication();
  unsetenv("ZGT_RQMODEL");
  auto qmgr = connect();
  EXPECT_EQ(qmgr->getReturnCode(), 0) << capture_.text();
  EXPECT_TRUE(capture_.contains("ZGTRCA031I Failed to open agent reply queue with user specified model "
                                "queue=NO.SUCH.MODEL on queue manager ZGT.CONN.QM"))
      << capture_.text();
  EXPECT_TRUE(capture_.contains("Using system model queue to open agent reply queue"));
}

TEST_F(ConnectionTest, NewQueueManagerBelowLevel500GetsTheDefaultObjectsAndACommandServer) {
  setenv("VX_CMDLEVEL", "499", 1);
  installation_.createAndStart(kQM);
  unsetenv("VX_CMDLEVEL");
  auto qmgr = connect(kQM, 1);
  EXPECT_EQ(qmgr->getReturnCode(), 0) << qmgr->getReasonCode() << capture_.text();
  EXPECT_TRUE(capture_.contains("ZGTRCA016I Successfully created default resources for Queue Manager ZGT.CONN.QM"))
      << capture_.text();
  EXPECT_EQ(qmgr->getVersionNumber(), 0) << "level 499";
}

TEST_F(ConnectionTest, StrayReplyIsConsumedOnTheSixteenthIdleCycle) {
  installation_.createAndStart(kQM);
  run("strvxcsv", {kQM});
  auto qmgr = connect();
  ASSERT_EQ(qmgr->getReturnCode(), 0);
  application_->removePendingRequest(*set_);  // nothing pending: only idle reads
  delete set_;
  set_ = nullptr;
  char replyQueue[49] = {};
  qmgr->getReplyQueueName(replyQueue, 48);
  VXInterface other;
  ASSERT_EQ(other.Connect(kQM), 0);
  auto* queue = new VXOpenQueue;
  ASSERT_EQ(queue->VXOpenQ(&other, replyQueue, VXOO_OUTPUT | VXOO_INQUIRE), 0) << replyQueue;
  VXMessage stray(reinterpret_cast<const uint8_t*>("stray"), 5);
  VXPutMessageOptions pmo(VXPMO_NO_SYNCPOINT, 0);
  ASSERT_EQ(other.VXPutQueue(*queue, pmo, stray), 0);
  auto depth = [&] {
    const VXLONG selector = VXIA_CURRENT_Q_DEPTH;
    VXLONG value = -1;
    VXException* exception = nullptr;
    other.QueueInquire(*queue, 1, &selector, 1, &value, 0, nullptr, exception);
    delete exception;
    return value;
  };
  EXPECT_TRUE(eventually([&] { return depth() == 0; })) << "the stray reply is read and dropped";
  EXPECT_EQ(qmgr->isQuiescing(), 0);
}

TEST_F(ConnectionTest, PutFailingWithQuiescingAnswersEveryItemAndEndsTheThread) {
  installation_.createAndStart(kQM);
  run("strvxcsv", {kQM});
  auto qmgr = connect();
  ASSERT_EQ(qmgr->getReturnCode(), 0);
  run("vxtestsw", {"-m", kQM, "putfail", "2161"});
  // Both items are listed before the thread drains: it finds them in one drain.
  qmgr->lock(LockExclusive, LockWait);
  InquiryRequest* first = inquire(*qmgr);
  InquiryRequest* second = inquire(*qmgr);
  qmgr->release(LockExclusive);
  ASSERT_TRUE(eventually([&] { return first->isDone() != 0 && second->isDone() != 0; }));
  EXPECT_EQ(first->getReturnCode(), 2);
  EXPECT_EQ(first->getReasonCode(), 2161);
  EXPECT_EQ(second->getReturnCode(), 2) << "answered without the closed queues";
  EXPECT_EQ(second->getReasonCode(), 2161);
  EXPECT_EQ(qmgr->isQuiescing(), 1);
  EXPECT_TRUE(capture_.contains("ZGTRCA011I Queue manager shutdown detected for Queue Manager ZGT.CONN.QM"));
  EXPECT_TRUE(capture_.contains("ZGTRCA020I Disconnecting from Queue Manager ZGT.CONN.QM"));
  InquiryRequest* late = inquire(*qmgr);
  qmgr.reset();
  EXPECT_EQ(late->isDone(), 1) << "an item left at deletion is answered";
  EXPECT_EQ(late->getReturnCode(), 2);
}

TEST_F(ConnectionTest, KilledProxyLeavesTheProcessRunningAndTheRequestAnswered) {
  installation_.createAndStart(kQM);
  run("strvxcsv", {kQM});
  auto qmgr = connect();
  ASSERT_EQ(qmgr->getReturnCode(), 0);
  const pid_t proxy = proxyChild();
  ASSERT_GT(proxy, 0);
  // The command is listed before the thread's next cycle finds the proxy gone.
  qmgr->lock(LockExclusive, LockWait);
  InquiryRequest* request = inquire(*qmgr);
  ASSERT_EQ(kill(proxy, SIGKILL), 0);
  qmgr->release(LockExclusive);
  ASSERT_TRUE(eventually([&] { return request->isDone() != 0; }));
  EXPECT_EQ(request->getReturnCode(), 2);
  EXPECT_EQ(request->getReasonCode(), VXRC_CONNECTION_BROKEN);
  EXPECT_EQ(qmgr->isQuiescing(), 1);
  // A broken connection is taken for the queue manager's shutdown (message 11).
  EXPECT_TRUE(capture_.contains("ZGTRCA011I Queue manager shutdown detected for Queue Manager ZGT.CONN.QM"))
      << capture_.text();
}

TEST_F(ConnectionTest, DeletingASleepingConnectionReturnsWithinACycle) {
  installation_.createAndStart(kQM);
  run("strvxcsv", {kQM});
  auto qmgr = connect();
  ASSERT_EQ(qmgr->getReturnCode(), 0);
  application_->removePendingRequest(*set_);
  delete set_;
  set_ = nullptr;
  const auto started = std::chrono::steady_clock::now();
  qmgr.reset();
  // One cycle is 10 ms at this clock; anything near the real second of an
  // unscaled cycle would show the sleep is not cut short.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

// A connect that finishes while the agent stops registers after the stop asked
// the registered connections to end: its connection ends at once too, and a
// command listed on it is answered without being put.
TEST_F(ConnectionTest, AConnectionRegisteredOnceTheStopHasBegunEndsAndPutsNothing) {
  installation_.createAndStart(kQM);
  run("strvxcsv", {kQM});
  application_ = std::make_unique<CMAgentVXApplication>();
  auto qmgr = connect();
  ASSERT_EQ(qmgr->getReturnCode(), 0) << capture_.text();
  application_->beginStop();
  ASSERT_EQ(application_->defineNewConnection(*qmgr), 1);
  CMDirectConnectedQmgr* registered = qmgr.release();  // the application's now
  EXPECT_EQ(registered->isThreadShutdownRequested(), 1);
  set_ = new CMAgentResourceRequestSet(5, CMAgentRequest::GetResourceRequestSet, kQM, application_.get());
  application_->definePendingRequest(*set_);
  InquiryRequest* request = inquire(*registered);
  ASSERT_TRUE(eventually([&] { return request->isDone() != 0; }));
  EXPECT_EQ(request->getReturnCode(), 2);
  EXPECT_EQ(request->replies, 0);
  const unsigned char none[CMAgentVXResourceRequest::kMessageIdLength] = {};
  EXPECT_EQ(std::memcmp(request->messageId(), none, sizeof none), 0) << "put";
}


TEST_F(ConnectionTest, OversizedMessageOnTheReplyQueueIsRemovedOnceAndTheRepliesBehindItAreRead) {
  installation_.createAndStart(kQM);
  run("strvxcsv", {kQM});
  auto qmgr = connect();
  ASSERT_EQ(qmgr->getReturnCode(), 0);
  char replyQueue[49] = {};
  qmgr->getReplyQueueName(replyQueue, 48);
  // Larger than the largest buffer the agent's gets grow to (and than the
  // proxy carries): put with the middleware's own program.
  char path[] = "/tmp/zgtbig.XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string big(600 * 1024, 'x');
  const bool written = write(fd, big.data(), big.size()) == static_cast<ssize_t>(big.size());
  close(fd);
  vx::test::RunResult put = installation_.run("vxsput", {"-b", path, replyQueue, kQM});
  unlink(path);
  ASSERT_TRUE(written);
  ASSERT_EQ(put.exitCode, 0) << put.output;
  // The command's reply lands behind it.
  InquiryRequest* request = inquire(*qmgr);
  ASSERT_TRUE(eventually([&] { return request->isDone() != 0; })) << capture_.text();
  EXPECT_EQ(request->getReturnCode(), 0);
  EXPECT_EQ(request->replies, 1);
  const std::string logged = "ZGTRCA040W A message larger than 524288 bytes was removed from reply queue " +
                             std::string(replyQueue);
  EXPECT_TRUE(capture_.contains(logged)) << capture_.text();
  const std::string text = capture_.text();
  EXPECT_EQ(text.find(logged), text.rfind(logged)) << "logged once";
  EXPECT_EQ(qmgr->isQuiescing(), 0);
}

// The connection's thread hands a reply to its request without the
// application lock. Meanwhile the connection's loss answers the request with
// 706, and a collect that finds the set done retires it and drops its use:
// the set, and the request with it, go only once the reply has been handed on.
TEST_F(ConnectionTest, ASetStaysUntilTheReplyBeingHandedOnIsRead) {
  installation_.createAndStart(kQM);
  run("strvxcsv", {kQM});
  auto qmgr = connect();
  ASSERT_EQ(qmgr->getReturnCode(), 0);
  std::atomic<bool> handling{false}, letGo{false}, freed{false};
  auto* request = new InquiryRequest(set_, application_.get(), *qmgr);
  request->onReply = holdThread(handling, letGo);
  request->onDelete = [&] { freed = true; };
  set_->processResourceRequest(*request);
  ASSERT_TRUE(eventually([&] { return handling.load(); })) << capture_.text();
  application_->noLongerConnected(RWCString(kQM));
  ASSERT_NE(request->isDone(), 0);
  EXPECT_EQ(request->getReturnCode(), 706);
  ASSERT_NO_FATAL_FAILURE(retireAsACollect(5, set_));
  set_ = nullptr;
  EXPECT_FALSE(freed.load()) << "freed while its reply was being handed on";
  letGo = true;
  qmgr.reset();
  EXPECT_TRUE(freed.load()) << "the reply's use was the last";
}

// A command listed for the connection's thread while that thread is busy
// (handing on another reply here): the connection's loss answers its request
// with 706, and a collect retires the done set and drops its use. The set,
// and the request the listed item names, go only once the thread has taken
// the item (and left it unput: its request is answered).
TEST_F(ConnectionTest, ASetStaysWhileItsCommandIsListed) {
  installation_.createAndStart(kQM);
  run("strvxcsv", {kQM});
  auto qmgr = connect();
  ASSERT_EQ(qmgr->getReturnCode(), 0);
  std::atomic<bool> handling{false}, letGo{false}, freed{false};
  InquiryRequest* busy = inquire(*qmgr);
  busy->onReply = holdThread(handling, letGo);
  ASSERT_TRUE(eventually([&] { return handling.load(); })) << capture_.text();
  auto* listedSet = new CMAgentResourceRequestSet(6, CMAgentRequest::GetResourceRequestSet, kQM, application_.get());
  application_->definePendingRequest(*listedSet);
  auto* listed = new InquiryRequest(listedSet, application_.get(), *qmgr);
  listed->onDelete = [&] { freed = true; };
  listedSet->processResourceRequest(*listed);
  application_->noLongerConnected(RWCString(kQM));
  ASSERT_NE(listed->isDone(), 0);
  EXPECT_EQ(listed->getReturnCode(), 706);
  ASSERT_NO_FATAL_FAILURE(retireAsACollect(6, listedSet));
  EXPECT_FALSE(freed.load()) << "freed while its command was listed";
  letGo = true;
  qmgr.reset();
  EXPECT_TRUE(freed.load()) << "the listed item's use was the last";
}

// A request answered 706 (its connection forgotten) before the connection's
// thread takes its command: the command is never put, so nothing is carried
// out on the queue manager for a request that reports the connection lost.
// The 706 comes while the command is listed behind a held thread, or during
// process() before it submits.
TEST_F(ConnectionTest, ACommandWhoseRequestIsAnsweredBeforeItsPutIsNotPut) {
  installation_.createAndStart(kQM);
  run("strvxcsv", {kQM});
  auto qmgr = connect();
  ASSERT_EQ(qmgr->getReturnCode(), 0);
  struct Case {
    const char* name;
    bool duringProcess;
  };
  const Case cases[] = {{"706 while listed", false}, {"706 during process", true}};
  int unitOfWork = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++unitOfWork;
    std::atomic<bool> handling{false}, letGo{false}, freed{false}, putFor{false};
    InquiryRequest* busy = nullptr;
    if (!c.duringProcess) {
      busy = inquire(*qmgr);
      busy->onReply = holdThread(handling, letGo);
      ASSERT_TRUE(eventually([&] { return handling.load(); })) << capture_.text();
    }
    // Forgotten by the case before.
    if (application_->findConnection(kQM) == nullptr)
      application_->defineNewConnection(*new CMDirectConnectedCfgSys(kQM, 0));
    auto* set = new CMAgentResourceRequestSet(unitOfWork, CMAgentRequest::GetResourceRequestSet, kQM,
                                              application_.get());
    application_->definePendingRequest(*set);
    auto* request = new InquiryRequest(set, application_.get(), *qmgr);
    request->onDelete = [&freed, &putFor, request] {
      static const unsigned char none[CMAgentVXResourceRequest::kMessageIdLength] = {};
      putFor = std::memcmp(request->messageId(), none, sizeof none) != 0;
      freed = true;
    };
    if (c.duringProcess) request->beforeSubmit = [this] { application_->noLongerConnected(RWCString(kQM)); };
    set->processResourceRequest(*request);
    if (!c.duringProcess) application_->noLongerConnected(RWCString(kQM));
    ASSERT_NE(request->isDone(), 0);
    EXPECT_EQ(request->getReturnCode(), 706);
    ASSERT_NO_FATAL_FAILURE(retireAsACollect(unitOfWork, set));
    letGo = true;
    // Deleted once the thread has taken its command off the list.
    ASSERT_TRUE(eventually([&] { return freed.load(); })) << capture_.text();
    EXPECT_FALSE(putFor.load()) << "put for a request answered 706";
  }
}

// The connection is forgotten and released while its own thread reads a
// reply with it held: the thread's hold is not the last, so the connection is
// never deleted on its own thread (which would wait there for itself to end);
// the release that forgets it ends the thread once the reply is read.
TEST_F(ConnectionTest, AConnectionForgottenWhileItsThreadReadsAReplyEndsFromTheForgettingThread) {
  installation_.createAndStart(kQM);
  run("strvxcsv", {kQM});
  application_ = std::make_unique<CMAgentVXApplication>();
  auto* qmgr = new CMDirectConnectedQmgr(kQM, 0, CMAttributeSet(), 0, application_.get());
  qmgr->initialize();
  qmgr->waitForInitializationToFinish();
  ASSERT_EQ(qmgr->getReturnCode(), 0);
  application_->defineNewConnection(*qmgr);  // the registry's reference
  auto* set = new CMAgentResourceRequestSet(7, CMAgentRequest::GetResourceRequestSet, kQM, application_.get());
  application_->definePendingRequest(*set);
  std::atomic<bool> handling{false}, letGo{false}, forgotten{false};
  auto* request = new ReadWithConnection(set, application_.get(), *qmgr);
  request->onRead = holdThread(handling, letGo);
  set->processResourceRequest(*request);
  ASSERT_TRUE(eventually([&] { return handling.load(); })) << capture_.text();
  ASSERT_NO_FATAL_FAILURE(retireAsACollect(7, set));
  std::thread forget([&] {
    application_->noLongerConnected(RWCString(kQM));
    forgotten = true;
  });
  // Either the release has returned, or it is ending the thread (which is
  // held): the connection is whole until letGo either way.
  const bool reached = eventually([&] { return forgotten.load() || qmgr->isThreadShutdownRequested() != 0; });
  letGo = true;
  forget.join();
  ASSERT_TRUE(reached);
  EXPECT_TRUE(eventually([&] { return capture_.contains("ZGTRCA020I Disconnecting from Queue Manager ZGT.CONN.QM"); }))
      << "the connection's thread never ended\n" << capture_.text();
}

// ---- Lifetime under load ----------------------------------------------------------------------

// Framework threads submit gets, updates and channel actions and collect them
// while each connection they submit to is seen ending at its first command (a
// put refused as when the queue manager ends) and is removed by the next
// collect, and another thread connects again: a connection must never be
// freed while a submit still uses it, and every request completes with a
// code that tells what happened.
TEST_F(ConnectionTest, ConnectionsEndingUnderConcurrentSubmitsAndCollects) {
  constexpr const char* kStressQM = "ZGT.STRESS.QM";
  constexpr int kConnections = 6, kSubmitters = 4;
  installation_.createAndStart(kStressQM);
  run("strvxcsv", {kStressQM});
  run("vxtestsw", {"-m", kStressQM, "putfail", "2161"});
  makeApplication();
  std::atomic<bool> stop{false};
  std::atomic<int> connections{0}, completed{0}, hung{0}, unexpected{0};
  std::thread connector([&] {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!stop && connections < kConnections && std::chrono::steady_clock::now() < deadline) {
      if (application_->findConnection(kStressQM) == nullptr) {  // compared, never used
        CMAgentVXCommandRequest connect(2, kStressQM, "", CMAttributeSet(), application_.get());
        connect.process();
        if (connect.getReturnCode() == 0) ++connections;
      }
      // A collect's look-up removes a connection seen ending.
      application_->dropPendingRequest(
          application_->usePendingRequest(-1, kStressQM, CMAgentRequest::GetResourceRequestSet));
      std::this_thread::yield();
    }
    stop = true;
  });
  const auto submitter = [&](int thread) {
    for (int i = 0; !stop; ++i) {
      const int unitOfWork = 1000000 * (thread + 1) + i;
      CMAgentResourceRequestSet* set = application_->createGetResourceRequestSet(kStressQM, unitOfWork);
      application_->definePendingRequestInUse(*set);
      CMAgentResourceRequest* request = nullptr;
      if (i % 3 == 0) {
        request = application_->createGetResourceRequest(set, kStressQM, CMResourceType(1, 0), unitOfWork, "", nullptr);
      } else if (i % 3 == 1) {
        CMAttributeSet attributes;
        testing_support::Add(attributes, 2013, {"stress"});
        request = application_->createUpdateResourceRequest(set, "STRESS.Q", CMResourceType(1, 5), unitOfWork, "",
                                                            attributes, CMAgentResourceRequest::ChangeResource,
                                                            nullptr);
      } else {
        request = application_->createResourceActionRequest(set, "STRESS.CHL", CMResourceType(1, 9), unitOfWork, "",
                                                            CMAttributeSet(), 3, nullptr);
      }
      set->processResourceRequest(*request);
      application_->dropPendingRequest(
          application_->usePendingRequest(unitOfWork, kStressQM, CMAgentRequest::GetResourceRequestSet));
      if (!eventually([&] { return request->isDone() != 0; })) {
        ++hung;
        stop = true;
        continue;  // still listed somewhere: never deleted
      }
      const int code = request->getReturnCode();
      // 2: the put refused or the connection ended before it; 706: lost
      // while waiting; 444: no connection when the unit of work began.
      if (code != 2 && code != 706 && code != 444) ++unexpected;
      ++completed;
      // As a collect ends a unit of work: retired under the set's lock (taken
      // once the completing thread is done with the set), then deleted by
      // its last user.
      if (application_->retirePendingRequest(*set, 1) != 1) ++unexpected;
      application_->dropPendingRequest(set);
    }
  };
  std::vector<std::thread> submitters;
  for (int t = 0; t < kSubmitters; ++t) submitters.emplace_back(submitter, t);
  connector.join();
  for (std::thread& t : submitters) t.join();
  EXPECT_EQ(connections.load(), kConnections);
  EXPECT_EQ(hung.load(), 0);
  EXPECT_EQ(unexpected.load(), 0);
  EXPECT_GT(completed.load(), kConnections);
}

// A name with trailing blanks names the same queue manager: no second
// connection, no second proxy, and the connection is known by the name itself.
TEST_F(ConnectionTest, TrailingBlanksNameTheSameQueueManager) {
  startWithRouteToFar();
  application_ = std::make_unique<CMAgentVXApplication>();
  const std::string padded = std::string(kQM) + "  ";
  CMAgentVXCommandRequest first(2, padded.c_str(), "", CMAttributeSet(), application_.get());
  first.process();
  ASSERT_EQ(first.getReturnCode(), 0) << capture_.text();
  CMAgentVXCommandRequest second(2, kQM, "", CMAttributeSet(), application_.get());
  second.process();
  EXPECT_EQ(second.getReturnCode(), 0);
  EXPECT_EQ(application_->getNumConnections(), 1);
  ASSERT_NE(application_->findConnection(kQM), nullptr);
  EXPECT_EQ(application_->findConnection(kQM)->getName(), RWCString(kQM)) << "registered under the name itself";
  EXPECT_EQ(application_->findConnection(padded.c_str()), application_->findConnection(kQM));
  // A remote queue manager registered with blanks is the one a connect
  // through the padded THRUMGSYS finds: no second indirect connection.
  auto* direct = static_cast<CMDirectConnectedQmgr*>(application_->findConnection(kQM));
  auto* indirect = new CMIndirectConnectedQmgr("ZGT.FAR ", 0, direct, 1, CMAttributeSet());
  ASSERT_EQ(indirect->getReturnCode(), 0);
  ASSERT_EQ(application_->defineNewConnection(*indirect), 1);
  CMAgentVXCommandRequest remote(2, "ZGT.FAR", padded.c_str(), CMAttributeSet(), application_.get());
  remote.process();
  EXPECT_EQ(remote.getReturnCode(), 0) << "the padded THRUMGSYS is the connected queue manager";
  EXPECT_EQ(application_->getNumConnections(), 2) << capture_.text();
  EXPECT_EQ(application_->findConnection("ZGT.FAR"), indirect);
  EXPECT_EQ(indirect->getName(), RWCString("ZGT.FAR"));
  // A set addressed with the padded name reaches the connection.
  auto* set = application_->createGetResourceRequestSet(padded.c_str(), 4);
  EXPECT_EQ(set->getCfgSys(), application_->findConnection(kQM));
  delete set;
}

// A connect of a queue manager connected already makes no second connection
// and answers 0, whatever route it names: the switches it names take effect
// on the connection there, those it leaves out stay, and a flag counts as set
// when its first value reads as the integer 1. CONFGSEC takes effect only on
// a direct connection: one through another queue manager takes the connect
// and leaves it off, and a later update that carries authorities there is
// refused (726).
TEST_F(ConnectionTest, AConnectOfAConnectedQueueManagerTakesEffect) {
  startWithRouteToFar();
  application_ = std::make_unique<CMAgentVXApplication>();
  const struct Step {
    const char* what;
    const char* system;
    const char* through;
    const char* attributes;
    int returnCode, reasonCode;
    int authorities, dynamicQueues;  // of the connection of `system` afterwards; -1: none
  } steps[] = {
      {"a plain connect", kQM, "", "", 0, 0, 0, 0},
      {"again with CONFGSEC", kQM, "", "<3807;1;1;1;>", 0, 0, 1, 0},
      {"again naming nothing", kQM, "", "", 0, 0, 1, 0},
      {"again with SUPDYNQ", kQM, "", "<3808;1;1;1;>", 0, 0, 1, 1},
      {"another reply-queue prefix, CONFGSEC 0", kQM, "", "<3809;1;1;OTHER.PFX;><3807;1;1;0;>", 0, 0, 0, 1},
      {"CONFGSEC given twice, the first counts", kQM, "", "<3807;1;1;1;><3807;1;1;0;>", 0, 0, 1, 1},
      {"CONFGSEC without digits is not 1", kQM, "", "<3807;1;1;yes;>", 0, 0, 0, 1},
      {"CONFGSEC of two values, the first 1", kQM, "", "<3807;1;2;1;0;>", 0, 0, 1, 1},
      {"CONFGSEC 1x is not 1", kQM, "", "<3807;1;1;1x;>", 0, 0, 0, 1},
      {"SUPDYNQ without a value is not 1", kQM, "", "<3808;1;0;>", 0, 0, 0, 0},
      // A switch is read from its whole value.
      {"CONFGSEC 00000000000000000001", kQM, "", "<3807;1;1;00000000000000000001;>", 0, 0, 1, 0},
      // Its first 19 characters pass the check, but it is no number that
      // fits 32 bits: refused, nothing changes.
      {"SUPDYNQ 0000000000000000001x", kQM, "", "<3808;1;1;0000000000000000001x;><3807;1;1;0;>", 2, 3035, 1, 0},
      {"the same through another, first connect", "ZGT.NEW", kQM, "<3808;1;1;00000000000000000004294967297;>", 2,
       3035, -1, -1},
      {"a trailing blank names it too", "ZGT.CONN.QM ", "", "<3807;1;1;1;>", 0, 0, 1, 0},
      {"through another, a directly connected one", kQM, kQM, "<3808;1;1;1;>", 0, 0, 1, 1},
      {"CONFGSEC through another", "ZGT.FAR", kQM, "<3807;1;1;1;>", 0, 0, 0, 0},
      {"NOPCF on a connection that sends PCF", "ZGT.FAR", kQM, "<3833;1;1;1;>", 0, 0, 0, 0},
      {"SUPDYNQ through another", "ZGT.FAR", kQM, "<3808;1;1;1;><3833;1;1;0;><3807;1;1;0;>", 0, 0, 0, 1},
      {"directly, one reached through another", "ZGT.FAR", "", "<3808;1;1;0;>", 0, 0, 0, 0},
      {"CONFGSEC directly, one reached through another", "ZGT.FAR", "", "<3807;1;1;1;>", 0, 0, 0, 0},
  };
  for (const Step& step : steps) {
    if (std::string(step.system) == "ZGT.FAR" && application_->findConnection("ZGT.FAR") == nullptr) {
      // Registered as a connect through kQM leaves it: ZGT.FAR never answers
      // the level inquiry that a connect makes.
      auto* direct = static_cast<CMDirectConnectedQmgr*>(application_->findConnection(kQM));
      auto* far = new CMIndirectConnectedQmgr("ZGT.FAR", 0, direct, 1, CMAttributeSet());
      ASSERT_EQ(far->getReturnCode(), 0);
      ASSERT_EQ(application_->defineNewConnection(*far), 1);
    }
    CMAttributeSet attributes;
    attributes = step.attributes;
    CMAgentVXCommandRequest connect(2, step.system, step.through, attributes, application_.get());
    connect.process();
    EXPECT_EQ(std::make_pair(connect.getReturnCode(), connect.getReasonCode()),
              std::make_pair(step.returnCode, step.reasonCode))
        << step.what << "\n" << capture_.text();
    const auto* qmgr = dynamic_cast<const CMConnectedQmgr*>(application_->findConnection(step.system));
    EXPECT_EQ(qmgr != nullptr ? qmgr->supportsAuthorizationAttribute() : -1, step.authorities) << step.what;
    EXPECT_EQ(qmgr != nullptr ? qmgr->processDynamicQueues() : -1, step.dynamicQueues) << step.what;
  }
  EXPECT_EQ(application_->getNumConnections(), 2) << "no connection made or replaced";
}

// A number a system command reads whose first 19 characters pass the
// integer check but that is no number that fits 32 bits refuses the command
// before anything runs: read over part of its text, or held at the end of
// the range, it would be another.
TEST_F(ConnectionTest, ACommandNumberReadAsAnotherRunsNothing) {
  makeApplication();
  const struct {
    int command;
    const char* attributes;
  } cases[] = {
      {1, "<3823;1;1;0000000000000000000x;>"},  // LOGTYPE: 0 would leave the choice to crtvxm
      {1, "<3837;1;1;4294967297;>"},            // DEFQMGR
      {3, "<3830;1;1;1;><3828;1;1;00000000000000000004294968710;>"},  // MYCOMPORT
      {2, "<3833;1;1;0000000000000000000-1;>"},  // NOPCF
      {0, "<3833;1;1;0000000000000000000x;>"},  // refused before the command is looked at
  };
  for (const auto& c : cases) {
    CMAttributeSet attributes;
    attributes = c.attributes;
    CMAgentVXCommandRequest request(c.command, "ZGT.NEVER", "", attributes, application_.get());
    request.process();
    EXPECT_EQ(request.isDone(), 1) << c.attributes;
    EXPECT_EQ(std::make_pair(request.getReturnCode(), request.getReasonCode()), std::make_pair(2, 3035))
        << c.attributes << "\n" << capture_.text();
    EXPECT_EQ(application_->findConnection("ZGT.NEVER"), nullptr) << c.attributes;
  }
  EXPECT_EQ(vx::test::installationFileText().find("ZGT.NEVER"), std::string::npos) << "nothing was created";
  // A zero-padded number of any length is its number: the commands that run
  // nothing answer 0.
  for (const int command : {0, 11}) {
    CMAttributeSet attributes;
    attributes = "<3837;1;1;00000000000000000001;><3833;1;1;0000000000000000000000001;>";
    CMAgentVXCommandRequest request(command, "ZGT.NEVER", "", attributes, application_.get());
    request.process();
    EXPECT_EQ(request.isDone(), 1) << command;
    EXPECT_EQ(std::make_pair(request.getReturnCode(), request.getReasonCode()), std::make_pair(0, 0))
        << command << "\n" << capture_.text();
  }
}

// ---- Indirect connections ---------------------------------------------------------------------

TEST_F(ConnectionTest, IndirectConnectionOpensTheRemoteCommandQueueThroughTheDirectOne) {
  startWithRouteToFar();
  auto qmgr = connect();
  ASSERT_EQ(qmgr->getReturnCode(), 0);
  CMAttributeSet noPCF;
  auto* flag = new CMAttribute(3833, 1);
  flag->setValue(1L);
  noPCF.insertIfUnique(flag);
  const struct {
    const char* name;
    int pcf;
    int returnCode, reasonCode;
  } cases[] = {
      {"ZGT.FAR", 1, 0, 0},
      {"ZGT.FAR", 0, 0, 0},
      {"ZGT.NOWHERE", 1, 709, VXRC_UNKNOWN_REMOTE_Q_MGR},
  };
  for (const auto& c : cases) {
    auto indirect = std::make_unique<CMIndirectConnectedQmgr>(c.name, 0, qmgr.get(), c.pcf, noPCF);
    EXPECT_EQ(indirect->getReturnCode(), c.returnCode) << c.name << " " << c.pcf;
    EXPECT_EQ(indirect->getReasonCode(), c.reasonCode) << c.name;
    EXPECT_EQ(indirect->getRemoteCommandQueue() != nullptr, c.returnCode == 0) << c.name;
    EXPECT_EQ(indirect->isPCFSupported(), c.pcf);
    EXPECT_EQ(qmgr->getConnectCount(), 1) << "counted while it exists";
  }
  EXPECT_EQ(qmgr->getConnectCount(), 0);
  // Opened is not connected: ZGT.FAR never answers the version inquiry.
  EXPECT_FALSE(capture_.contains("ZGTRCA027I Connected to remote Queue Manager")) << capture_.text();
  EXPECT_EQ(CMIndirectConnectedQmgr(kQM, 0, nullptr, 1, noPCF).getReturnCode(), 710);
}

// Cut to the object queue-manager name of the remote command queue, a name
// one character longer than a queue-manager name would reach the queue manager
// its first 48 characters name: here the directly connected one itself.
TEST_F(ConnectionTest, NamesLongerThanAQueueManagerNameReachNothingThroughAnother) {
  const std::string real(48, 'R');
  installation_.createAndStart(real);
  run("strvxcsv", {real});
  makeApplication();
  const auto command = [&](const std::string& system, const std::string& through, const CMAttributeSet& attributes) {
    CMAgentVXCommandRequest request(2, system.c_str(), through.c_str(), attributes, application_.get());
    request.process();
    EXPECT_EQ(request.isDone(), 1);
    return std::make_pair(request.getReturnCode(), request.getReasonCode());
  };
  ASSERT_EQ(command(real, "", CMAttributeSet()).first, 0);
  auto* direct = dynamic_cast<CMDirectConnectedQmgr*>(application_->findConnection(real.c_str()));
  ASSERT_NE(direct, nullptr);

  const std::string evil = real + ".EVIL";
  EXPECT_EQ(command(evil, real, CMAttributeSet()), std::make_pair(709, static_cast<int>(VXRC_Q_MGR_NAME_ERROR)));
  EXPECT_EQ(application_->findConnection(evil.c_str()), nullptr) << "no connection under the long name";
  EXPECT_EQ(command("ZGT.FAR", real + "X", CMAttributeSet()),
            std::make_pair(710, static_cast<int>(VXRC_Q_MGR_NAME_ERROR)));
  // The connection itself opens nothing under a name its field would cut.
  CMIndirectConnectedQmgr indirect(evil.c_str(), 0, direct, 1, CMAttributeSet());
  EXPECT_EQ(indirect.getReturnCode(), 709);
  EXPECT_EQ(indirect.getReasonCode(), VXRC_Q_MGR_NAME_ERROR);
  EXPECT_EQ(indirect.getRemoteCommandQueue(), nullptr);
  EXPECT_FALSE(capture_.contains("ZGTRCA027I Connected to remote Queue Manager " + evil)) << capture_.text();
  // Trailing blanks do not count: the name fits.
  CMIndirectConnectedQmgr padded((real + "  ").c_str(), 0, direct, 1, CMAttributeSet());
  EXPECT_EQ(padded.getReturnCode(), 0);
}

// An empty or blank queue-manager name names none: taken as given, it would
// reach the default queue manager. A system command that acts on it is
// refused (2, 2058) and runs nothing; one that runs nothing (0, 11) answers 0
// as before. Neither connection kind opens anything under such a name. (A
// blank THRUMGSYS is refused by the system-command table.)
TEST_F(ConnectionTest, AnEmptyOrBlankNameReachesNoQueueManager) {
  run("crtvxm", {"-q", kQM});
  run("strvxm", {kQM});
  run("strvxcsv", {kQM});
  application_ = std::make_unique<CMAgentVXApplication>();
  const auto command = [&](int type, const std::string& system, const std::string& through) {
    CMAgentVXCommandRequest request(type, system.c_str(), through.c_str(), CMAttributeSet(), application_.get());
    request.process();
    EXPECT_EQ(request.isDone(), 1);
    return std::make_pair(request.getReturnCode(), request.getReasonCode());
  };
  ASSERT_EQ(command(2, kQM, ""), std::make_pair(0, 0));
  const std::string blanks(48, ' ');
  const struct {
    int type;
    std::string system, through;
    std::pair<int, int> codes;
  } cases[] = {
      {2, "", "", {2, 2058}},     {2, " ", "", {2, 2058}},      {2, blanks, "", {2, 2058}},
      {3, " ", "", {2, 2058}},    {4, "", "", {2, 2058}},       {6, blanks, "", {2, 2058}},
      {5, "", "", {2, 2058}},     {1, " ", "", {2, 2058}},      {2, " ", kQM, {2, 2058}},
      {9, "", kQM, {2, 2058}},    {0, "", "", {0, 0}},          {11, " ", "", {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(command(c.type, c.system, c.through), c.codes)
        << "command " << c.type << " of '" << c.system << "' through '" << c.through << "'\n" << capture_.text();
  }
  EXPECT_EQ(application_->getNumConnections(), 1) << "no connection made under a blank name";
  EXPECT_EQ(application_->findConnection(""), nullptr);
  const vx::test::RunResult state = installation_.run("dspvxm", {"-m", kQM});
  EXPECT_NE(state.output.find("Running"), std::string::npos) << "the default queue manager was neither stopped "
                                                                 "nor deleted\n"
                                                              << state.output;
  // The connections themselves open nothing under such a name.
  for (const char* name : {"", " "}) {
    auto direct = connect(name);
    EXPECT_EQ(std::make_pair(direct->getReturnCode(), direct->getReasonCode()), std::make_pair(501, 2058))
        << "'" << name << "'";
  }
  auto* through = static_cast<CMDirectConnectedQmgr*>(application_->findConnection(kQM));
  ASSERT_NE(through, nullptr);
  CMIndirectConnectedQmgr blank("   ", 0, through, 1, CMAttributeSet());
  EXPECT_EQ(std::make_pair(blank.getReturnCode(), blank.getReasonCode()), std::make_pair(709, 2058));
  EXPECT_EQ(blank.getRemoteCommandQueue(), nullptr);
}

TEST_F(ConnectionTest, RemotePlatform13CountsAs993AboveLevel510) {
  EXPECT_EQ(CMIndirectConnectedQmgr::remoteVersionLevel(13, 510), 0);
  EXPECT_EQ(CMIndirectConnectedQmgr::remoteVersionLevel(13, 511), CMConnectedQmgr::getVersionLevel(993, 511, 0));
  EXPECT_NE(CMIndirectConnectedQmgr::remoteVersionLevel(13, 600), 0);
  EXPECT_EQ(CMIndirectConnectedQmgr::remoteVersionLevel(3, 530), CMConnectedQmgr::getVersionLevel(3, 530, 0));
}

TEST_F(ConnectionTest, StopOfAnIndirectlyReachedSystemIsRefused) {
  startWithRouteToFar();
  auto qmgr = connect();
  ASSERT_EQ(qmgr->getReturnCode(), 0);
  auto* indirect = new CMIndirectConnectedQmgr("ZGT.FAR", 0, qmgr.get(), 1, CMAttributeSet());
  ASSERT_EQ(indirect->getReturnCode(), 0);
  ASSERT_EQ(application_->defineNewConnection(*indirect), 1);
  CMAgentVXCommandRequest stop(6, "ZGT.FAR", "", CMAttributeSet(), application_.get());
  stop.process();
  EXPECT_EQ(stop.getReturnCode(), 726);
  EXPECT_EQ(stop.isDone(), 1);
  delete application_->noLongerConnected(*indirect);
}

TEST_F(ConnectionTest, IndirectConnectionNeverWaitsOnAnEndedDirectOne) {
  startWithRouteToFar();
  auto qmgr = connect();
  ASSERT_EQ(qmgr->getReturnCode(), 0);
  auto opened = std::make_unique<CMIndirectConnectedQmgr>("ZGT.FAR", 0, qmgr.get(), 1, CMAttributeSet());
  ASSERT_EQ(opened->getReturnCode(), 0);
  run("vxtestsw", {"-m", kQM, "putfail", "2161"});
  InquiryRequest* request = inquire(*qmgr);
  ASSERT_TRUE(eventually([&] { return request->isDone() != 0 && qmgr->isQuiescing() != 0; }));
  CMIndirectConnectedQmgr late("ZGT.FAR", 0, qmgr.get(), 1, CMAttributeSet());
  EXPECT_EQ(late.getReturnCode(), 709) << "fails at once";
  opened.reset();  // its close is skipped
  // A command listed while the thread ends is answered by its last drain, or at
  // once when the thread has closed its list; never left waiting.
  InquiryRequest* afterEnd = inquire(*qmgr);
  ASSERT_TRUE(eventually([&] { return afterEnd->isDone() != 0; }));
  EXPECT_EQ(afterEnd->getReturnCode(), 2);
}

// A connect through another queue manager whose version poll times out
// forgets its indirect connection at once, while the poll's command may still
// be listed for the direct connection's thread: that command is put all the
// same, without the connection that listed it.
TEST_F(ConnectionTest, CommandListedThroughAnIndirectConnectionIsPutAfterTheConnectionIsGone) {
  startWithRouteToFar();
  auto qmgr = connect();
  ASSERT_EQ(qmgr->getReturnCode(), 0);
  auto* indirect = new CMIndirectConnectedQmgr("ZGT.FAR", 0, qmgr.get(), 1, CMAttributeSet());
  ASSERT_EQ(indirect->getReturnCode(), 0);
  // Listed while the connection's thread is held off, then the indirect
  // connection is deleted.
  qmgr->lock(LockExclusive, LockWait);
  InquiryRequest* request = inquire(*indirect);
  CMConnectedCfgSys::releaseReference(indirect);
  qmgr->release(LockExclusive);
  const unsigned char none[CMAgentVXResourceRequest::kMessageIdLength] = {};
  // The connection's thread stamps the request with the put message's id.
  ASSERT_TRUE(eventually([&] { return std::memcmp(request->messageId(), none, sizeof none) != 0; }))
      << "put, waiting for its reply\n" << capture_.text();
  EXPECT_EQ(request->isDone(), 0);
  EXPECT_EQ(qmgr->isQuiescing(), 0);
}

// ---- Authorities ------------------------------------------------------------------------------

TEST_F(ConnectionTest, AuthorityFilesAndTheirCache) {
  installation_.createAndStart(kQM);
  script("DEFINE QLOCAL(APP.Q)\nDEFINE CHANNEL(APP.C) CHLTYPE(SVRCONN)\n");
  run("setvxaut", {"-m", kQM, "-t", "queue", "-n", "APP.Q", "-g", "grp56", "+put"});
  CMDirectConnectedQmgr qmgr(kQM, 0, CMAttributeSet(), 0);  // capability 0: the files
  RWCString path;
  ASSERT_EQ(qmgr.getNameOfAuthFile(path, CMResourceType(1, 5), "APP.Q"), 0);
  EXPECT_EQ(std::string(path.data()), installation_.files(kQM).dir + "/auth/queues/APP.Q")
      << "as the listing printed it, with /auth";
  CMVXAuthorizationAttribute read(CMResourceType(1, 5), 8);
  ASSERT_EQ(qmgr.getAuthorization(read, "APP.Q", CMResourceType(1, 7), nullptr), 0);
  RWCString text;
  read.asString(text);
  EXPECT_NE(std::string(text.data()).find("grp56,G,"), std::string::npos) << text.data();

  // The cache answers without the listing program; other names need it.
  setenv("PATH", (std::string(ZGTCVXU1_DIR) + ":" + savedPath_).c_str(), 1);
  EXPECT_EQ(qmgr.getNameOfAuthFile(path, CMResourceType(1, 6), "APP.Q"), 0) << "a remote queue shares the entry";
  EXPECT_EQ(qmgr.getNameOfAuthFile(path, CMResourceType(1, 3), "APP.Q"), CMVXTasks::FileListingFailed);
  setenv("PATH", (std::string(ZGTCVXU1_DIR) + ":" + VX_BIN_DIR + ":" + savedPath_).c_str(), 1);

  RWSlistCollectables files;
  ASSERT_EQ(qmgr.getNamesOfSecurityFiles(files, CMResourceType(1, 0), nullptr), 0);
  ASSERT_EQ(files.entries(), 3u);
  EXPECT_EQ(std::string(static_cast<RWCollectableString*>(files.at(2))->data()),
            installation_.files(kQM).dir + "/auth/@aclass");
  CMVXAuthorizationAttribute qmgrAuthorities(CMResourceType(1, 0), 8);
  EXPECT_EQ(qmgr.getAuthorization(qmgrAuthorities, nullptr, CMResourceType(1, 0), nullptr), 0);
  ASSERT_EQ(unlink(static_cast<RWCollectableString*>(files.at(2))->data()), 0);
  EXPECT_EQ(qmgr.getAuthorization(qmgrAuthorities, nullptr, CMResourceType(1, 0), nullptr), 735);
  files.clearAndDestroy();

  for (short type : {0, 5, 14, 30}) {
    CMAttribute untouched(1, 1);
    EXPECT_EQ(qmgr.getPrincipleAttribute(untouched, CMResourceType(1, type)), 754) << type;
  }
  CMVXAuthorizationAttribute none(CMResourceType(1, 14), 8);
  EXPECT_EQ(qmgr.getAuthorization(none, "S", CMResourceType(1, 14), nullptr), 739);
  EXPECT_EQ(qmgr.getAuthAttributeFromAvxoamd(none, "S", CMResourceType(1, 14), nullptr), 739);
  EXPECT_EQ(qmgr.getAuthAttributeFromAvxoamd(none, "S", CMResourceType(1, 24), nullptr), 739);

  // Channels below capability 0x1000: 0 and the attribute left as it was.
  CMAttribute marker(77, 1);
  marker.setValue("kept");
  EXPECT_EQ(qmgr.getAuthorizationAttribute(marker, "APP.C", CMResourceType(1, 13), nullptr), 0);
  EXPECT_EQ(marker.getApplAttrKey(), 77);
  CMAttribute auth(77, 1);
  EXPECT_EQ(qmgr.getAuthorizationAttribute(auth, "APP.Q", CMResourceType(1, 5), nullptr), 0);
  EXPECT_EQ(auth.getApplAttrKey(), 2813);
  EXPECT_EQ(auth.getAttrApplType(), 1);
}

TEST_F(ConnectionTest, AuthorityDumpProgramAtCapability0x100) {
  installation_.createAndStart(kQM);
  script("DEFINE QLOCAL(APP.Q)\nDEFINE CHANNEL(APP.C) CHLTYPE(SVRCONN)\n");
  run("setvxaut", {"-m", kQM, "-t", "queue", "-n", "APP.Q", "-p", "bob56", "+get"});
  run("setvxaut", {"-m", kQM, "-t", "channel", "-n", "APP.C", "-p", "bob56", "+dsp"});
  CMDirectConnectedQmgr qmgr(kQM, 0x1100, CMAttributeSet(), 0);
  EXPECT_EQ(qmgr.supportsAvxoamdCommand(), 1);
  CMAttribute auth(0, 0);
  ASSERT_EQ(qmgr.getAuthorizationAttribute(auth, "APP.Q", CMResourceType(1, 5), nullptr), 0);
  RWCString text;
  auth.getValue(text, 0);
  EXPECT_NE(std::string(text.data()).find("bob56,U,"), std::string::npos) << text.data();
  CMAttribute channel(0, 0);
  ASSERT_EQ(qmgr.getAuthorizationAttribute(channel, "APP.C", CMResourceType(1, 13), nullptr), 0);
  channel.getValue(text, 0);
  EXPECT_NE(std::string(text.data()).find("bob56,U,"), std::string::npos) << "channels are read at 0x1000";
}

}  // namespace
}  // namespace zgt
