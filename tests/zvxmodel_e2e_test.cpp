// The model against the stand-in queue manager and its own PCF command server:
// the test plays the collection engine (connection, command server, probe,
// sampling cycles, pruning); the objects are defined with runvxsc and the
// channel instances set with vxtestsw, as an administrator would.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vx/testing/vx_test_fixture.h"
#include "vx/vxc.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/channel_resource.h"
#include "zvx/model/display_commands.h"
#include "zvx/model/queue_resource.h"
#include "zvx/model/test_command_server.h"
#include "zvx/model/testing/fake_command_server.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/testing/test_support.h"
#include "zvx/runtime/vx_connection.h"

namespace zvx {
namespace {

constexpr const char* kQMgr = "QME";
// The agent's reply queue when no predefined one exists: a temporary dynamic
// queue made from the model queue.
constexpr const char* kReplyPattern = "ZVX.AGF.AGENT.QUEUE.*";

class ModelEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installation_.createAndStart(kQMgr);
    vx::test::RunResult started = installation_.run("strvxcsv", {kQMgr});
    ASSERT_EQ(started.exitCode, 0) << started.output;
    resource_ = new AGFVXManagerResource(kQMgr, kReplyPattern);
    pAGFVXManagerResource = resource_;
    // Generous: this process runs on the scaled clock too, so 3000 s are 30 real seconds.
    resource_->SamplingInterval = 3000;
    resource_->Connection = new VXInterface(kQMgr);
    ASSERT_TRUE(MAGFExceptionHandler::Get()->IsOK());
    resource_->CommandServer = new SystemCommandServer("SYSTEM.ADMIN.COMMAND.QUEUE", kReplyPattern,
                                                       "SYSTEM.DEFAULT.MODEL.QUEUE", resource_->Connection);
    ASSERT_TRUE(MAGFExceptionHandler::Get()->IsOK());
    resource_->SetFunctionLevel();
    // The resource starts with the "*" queue and channel masks.
  }
  void TearDown() override {
    pAGFVXManagerResource = nullptr;
    delete resource_;
  }

  void script(const std::string& text) {
    vx::test::RunResult r = installation_.run("runvxsc", {kQMgr}, text);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  void testSwitch(const std::vector<std::string>& args) {
    std::vector<std::string> all{"-m", kQMgr};
    all.insert(all.end(), args.begin(), args.end());
    vx::test::RunResult r = installation_.run("vxtestsw", all);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  // Replaces the resource's "*" masks with the given ones, as a configuration would.
  void watch(const std::vector<const char*>& queueMasks, const std::vector<const char*>& channelMasks) {
    resource_->QueueMasks.clearAndDestroy();
    resource_->ChannelMasks.clearAndDestroy();
    for (const char* mask : queueMasks) resource_->QueueMasks.insert(new QueueMask(mask, 1, 1, 1, 0));
    for (const char* mask : channelMasks) resource_->ChannelMasks.insert(new ChannelMask(mask));
    resource_->QueueMasks.TestSuperceded();
    resource_->ChannelMasks.TestSuperceded();
  }
  std::string replyQueueName() { return static_cast<const char*>(*resource_->CommandServer); }

  // 0: answered, 1: no answer; -1: an error stopped it.
  int probe(int timeout) {
    auto noAnswer = std::make_shared<int32_t>(0);
    SystemCommandServer* server = resource_->CommandServer;
    auto* probe = new TestCommandServer(noAnswer, timeout);
    if (!server->Submit(probe, 1)) {
      delete probe;
      return -1;
    }
    server->ProcessSysCommandMessages(1);
    if (!MAGFExceptionHandler::Get()->IsOK()) return -1;
    return *noAnswer;
  }

  // One sampling cycle as the collection engine runs it, then pruning.
  void cycle() {
    AGFVXManagerResource& r = *resource_;
    ++r.CycleCounter;
    r.Reason33844 = 0;
    auto* manager = new DisplayVXManagerCommand(&r, r.SamplingInterval);
    if (!r.CommandServer->Submit(manager, 1)) delete manager;
    r.CommandServer->ProcessSysCommandMessages(1);
    r.QueueMasks.Collect(r.Queues, &r);
    r.ChannelMasks.Collect(r.Channels, &r);
    for (size_t i = r.Queues.entries(); i-- > 0;) {
      MonitoredResource* q = r.Queues(i);
      if (q->CycleStamp() != r.CycleCounter && q->getLastSample()->QueueType() != 1) delete r.Queues.removeAt(i);
    }
    for (size_t i = r.Channels.entries(); i-- > 0;) {
      MonitoredResource* c = r.Channels(i);
      if (c->CycleStamp() != r.CycleCounter && c->ResourceSubtype() == kClusterQmgrChannelType)
        delete r.Channels.removeAt(i);
    }
    r.DeltaList.list.clearAndDestroy();
  }

  MonitoredResource* queue(const char* name) {
    QueueResource probe("", 0, 0, "", "", nullptr, 0);
    probe.SetQueueName(name);
    return resource_->Queues.find(&probe);
  }
  // The entry of a queue as one cluster queue manager advertises it in one cluster.
  MonitoredResource* clusterQueue(const char* name, const char* cluster, const char* clusterQMgr) {
    QueueResource probe("", 0, 0, "", "", nullptr, 0);
    probe.SetQueueName(name);
    probe.SetClusterName(cluster);
    probe.SetClusQmgrName(clusterQMgr);
    return resource_->Queues.find(&probe);
  }
  static std::string text(const MonitoredResource& r, long id) {
    char* chars = nullptr;
    int length = r.getLastSample()->Find(id, &chars);
    std::string out(chars == nullptr ? "" : chars, static_cast<size_t>(length));
    return out.substr(0, out.find_last_not_of(' ') + 1);
  }
  ChannelResource* channel(const char* name, long type) {
    return static_cast<ChannelResource*>(
        resource_->Channels.Find(testing::Padded(name, 20).c_str(), 20, static_cast<int>(type)));
  }

  testing::ModelTestEnvironment environment_;
  vx::test::Installation installation_;
  AGFVXManagerResource* resource_ = nullptr;
};

// Queues of every kind, a clustered queue (also answered as a cluster queue), channels of four types, a cluster
// receiver (a cluster-queue-manager entry) and three running instances.
constexpr const char* kSampleObjects =
    "DEFINE QLOCAL(APP.IN)\n"
    "DEFINE QALIAS(APP.ALIAS) TARGET(APP.IN)\n"
    "DEFINE QREMOTE(APP.REMOTE) RNAME(IN) RQMNAME(QMB) XMITQ(QMB)\n"
    "DEFINE QLOCAL(APP.CLQ) CLUSTER(CL1)\n"
    "DEFINE CHANNEL(TO.QMB) CHLTYPE(SDR) TRPTYPE(TCP) CONNAME('qmb(1414)') XMITQ(QMB)\n"
    "DEFINE CHANNEL(FROM.QMB) CHLTYPE(RCVR) TRPTYPE(TCP)\n"
    "DEFINE CHANNEL(SVR.CONN) CHLTYPE(SVRCONN) TRPTYPE(TCP)\n"
    "DEFINE CHANNEL(CLNT.CONN) CHLTYPE(CLNTCONN) TRPTYPE(TCP) CONNAME('qme(1414)')\n"
    "DEFINE CHANNEL(TO.CL1) CHLTYPE(CLUSRCVR) TRPTYPE(TCP) CLUSTER(CL1) CONNAME('qme(1414)')\n"
    "START CHANNEL(TO.QMB)\n";

TEST_F(ModelEndToEndTest, ProbeAndTwoSamplingCycles) {
  script(kSampleObjects);
  testSwitch({"channel", "FROM.QMB", "status", "RUNNING"});
  testSwitch({"channel", "SVR.CONN", "status", "RUNNING"});
  watch({"APP.*", "ZVX.*"}, {"TO.*", "FROM.*", "SVR.*", "CLNT.*"});
  EXPECT_EQ(resource_->GetFunctionLevel(), 1) << "the stand-in's command level";
  ASSERT_EQ(probe(3000), 0);
  resource_->CommandServerAvailable = 1;
  resource_->ResourceLock.get(LockExclusive, WaitForLock);

  cycle();
  ASSERT_TRUE(MAGFExceptionHandler::Get()->IsOK());
  EXPECT_EQ(resource_->getLastSample()->GetPCFRef()->Command(), 2) << "queue-manager sample";
  EXPECT_NE(queue("APP.IN"), nullptr);
  EXPECT_NE(queue("APP.ALIAS"), nullptr);
  EXPECT_NE(queue("APP.REMOTE"), nullptr);
  ASSERT_NE(queue("APP.CLQ"), nullptr);
  EXPECT_EQ(queue("APP.CLQ")->ResourceSubtype(), 1) << "the clustered queue as the local queue it is";
  MonitoredResource* clustered = clusterQueue("APP.CLQ", "CL1", kQMgr);
  ASSERT_NE(clustered, nullptr) << "and as the cluster queue it advertises";
  EXPECT_EQ(clustered->ResourceSubtype(), 7);
  EXPECT_EQ(std::string(clustered->ResourceName()).size(), 144u);
  EXPECT_EQ(text(*clustered, 2029), "CL1");
  EXPECT_EQ(text(*clustered, 2031), kQMgr);
  EXPECT_FALSE(text(*clustered, 2032).empty()) << "the queue manager's identifier";
  EXPECT_EQ(text(*clustered, 2037).size(), 10u) << "cluster date";
  EXPECT_EQ(text(*clustered, 2038).size(), 8u) << "cluster time";
  long clusterQueueType = 0;
  EXPECT_EQ(clustered->getLastSample()->Find(59, &clusterQueueType), 1);
  EXPECT_EQ(clusterQueueType, 1) << "cluster queue type: a local queue";
  EXPECT_EQ(clusterQueue("APP.IN", "CL1", kQMgr), nullptr) << "an unclustered queue has no cluster entry";
  const std::string reply = replyQueueName();
  EXPECT_EQ(reply.rfind("ZVX.AGF.AGENT.QUEUE.", 0), 0u) << reply;
  ASSERT_NE(queue(reply.c_str()), nullptr) << "the agent's own temporary dynamic reply queue";
  EXPECT_EQ(queue(reply.c_str())->ResourceDeftype(), 3);
  const size_t queues = resource_->Queues.entries();
  EXPECT_EQ(resource_->Channels.entries(), 6u) << "five channels and one cluster queue manager";
  ASSERT_NE(channel("TO.CL1", kClusterQmgrChannelType), nullptr);
  ASSERT_NE(channel("FROM.QMB", 0), nullptr);
  EXPECT_EQ(channel("FROM.QMB", 0)->Connections().entries(), 1u);
  EXPECT_EQ(channel("TO.QMB", 0)->Connections().entries(), 1u);
  EXPECT_EQ(channel("SVR.CONN", 7)->Connections().entries(), 1u);
  EXPECT_EQ(channel("CLNT.CONN", 6)->Connections().entries(), 0u);

  // The remote queue goes away and a channel instance ends before the next cycle.
  script("DELETE QREMOTE(APP.REMOTE)\n");
  testSwitch({"channel", "SVR.CONN", "clear"});
  cycle();
  ASSERT_TRUE(MAGFExceptionHandler::Get()->IsOK());
  EXPECT_EQ(queue("APP.REMOTE"), nullptr) << "not reported, not local: removed";
  EXPECT_EQ(resource_->Queues.entries(), queues - 1);
  EXPECT_EQ(channel("FROM.QMB", 0)->Connections().entries(), 1u) << "the earlier cycle's instances were dropped";
  // The ended instance got no reply this cycle; the channel statistics consume what is left.
  ASSERT_EQ(channel("SVR.CONN", 7)->Connections().entries(), 1u);
  EXPECT_NE(channel("SVR.CONN", 7)->Connections()[0]->CycleStamp(), resource_->CycleCounter);
  for (size_t i = 0; i < resource_->Queues.entries(); ++i)
    EXPECT_EQ(resource_->Queues(i)->CycleStamp(), resource_->CycleCounter) << resource_->Queues(i)->ResourceName();
  resource_->ResourceLock.release(LockExclusive);
}

TEST_F(ModelEndToEndTest, ReceiverWithTwoInstancesGivesTwoConnections) {
  script("DEFINE CHANNEL(FROM.MANY) CHLTYPE(RCVR) TRPTYPE(TCP)\n");
  testSwitch({"channel", "FROM.MANY", "instance", "10.0.0.1(1414)", "status", "RUNNING"});
  testSwitch({"channel", "FROM.MANY", "instance", "10.0.0.2(1414)", "status", "RUNNING"});
  testSwitch({"channel", "FROM.MANY", "instance", "10.0.0.2(1414)", "set", "1534", "7"});
  watch({"APP.*"}, {"FROM.*"});
  ASSERT_EQ(probe(3000), 0);
  resource_->CommandServerAvailable = 1;
  resource_->ResourceLock.get(LockExclusive, WaitForLock);

  cycle();
  ASSERT_TRUE(MAGFExceptionHandler::Get()->IsOK());
  ChannelResource* receiver = channel("FROM.MANY", 0);
  ASSERT_NE(receiver, nullptr);
  ASSERT_EQ(receiver->Connections().entries(), 2u) << "one connection per running instance";
  const char* names[] = {"10.0.0.1(1414)", "10.0.0.2(1414)"};
  long messages[] = {0, 7};
  for (size_t i = 0; i < 2; ++i) {
    MonitoredResource* connection = receiver->Connections()[i];
    EXPECT_STREQ(connection->ResourceName(), names[i]) << i;
    long count = -1;
    EXPECT_EQ(connection->getLastSample()->Find(1534, &count), 1) << i;
    EXPECT_EQ(count, messages[i]) << i;
    EXPECT_EQ(connection->CycleStamp(), resource_->CycleCounter) << i;
  }

  // Every instance ends: the next cycle brings no connection of its own.
  testSwitch({"channel", "FROM.MANY", "clear"});
  cycle();
  ASSERT_TRUE(MAGFExceptionHandler::Get()->IsOK());
  for (size_t i = 0; i < receiver->Connections().entries(); ++i)
    EXPECT_NE(receiver->Connections()[i]->CycleStamp(), resource_->CycleCounter) << i;
  resource_->ResourceLock.release(LockExclusive);
}

TEST_F(ModelEndToEndTest, ProbeWithoutCommandServerTimesOut) {
  vx::test::RunResult ended = installation_.run("endvxcsv", {kQMgr});  // nothing reads the command queue any more
  ASSERT_EQ(ended.exitCode, 0) << ended.output;
  EXPECT_EQ(resource_->CommandServer->TestCommandServer(), 0);
  EXPECT_EQ(probe(1), 1);
  EXPECT_TRUE(MAGFExceptionHandler::Get()->IsOK()) << "a probe's time-out registers no error";
}

TEST_F(ModelEndToEndTest, SubmitWhileDisconnectedLeavesTheCommandWithTheCaller) {
  installation_.run("endvxm", {"-i", kQMgr});
  auto* command = new DisplayVXManagerCommand(resource_, 5);
  EXPECT_EQ(resource_->CommandServer->Submit(command, 1), 0);
  EXPECT_EQ(MAGFExceptionHandler::Get()->GetExpType(), ExpShutdown);
  EXPECT_EQ(resource_->CommandServer->Commands().entries(), 0u);
  delete command;  // still the caller's
}

TEST_F(ModelEndToEndTest, FairnessSliceReleasesTheLockDuringALongReplyStream) {
  // Defining 4,000 queues one by one through the stand-in takes minutes; the
  // test double answers for them instead of the queue manager's command server.
  vx::test::RunResult ended = installation_.run("endvxcsv", {kQMgr});
  ASSERT_EQ(ended.exitCode, 0) << ended.output;
  testing::FakeCommandServer server(kQMgr);
  testing::FakeObjects objects;
  for (int i = 0; i < 4000; ++i) objects.queues.push_back({"Q" + std::to_string(i), 1, 1, "", ""});
  server.SetObjects(objects);
  watch({"Q*"}, {});
  ASSERT_EQ(probe(3000), 0);
  // 4,000 replies through a sanitized build on a loaded machine may take longer
  // than the fixture's 30 real seconds; the cycle ends as soon as they are in.
  resource_->SamplingInterval = 20000;
  resource_->CommandServerAvailable = 1;
  resource_->ResourceLock.get(LockExclusive, WaitForLock);
  zvx::testing::TraceCapture trace(kTraceFlow, "zvxcmdsv");
  cycle();
  resource_->ResourceLock.release(LockExclusive);
  EXPECT_EQ(resource_->Queues.entries(), 4000u) << "sent " << server.RepliesSent();
  // Whether a waiter gets in is up to the lock's wake-up order; the release is the contract.
  EXPECT_NE(trace.joined().find("Data collection breaks out."), std::string::npos);
  EXPECT_NE(trace.joined().find("Data collection continues."), std::string::npos);
  EXPECT_EQ(resource_->ResourceLock.queuedWaiters(), 0u);
}

// The double stands for the command server, another process: what it answers
// must not depend on the error state of the agent it answers, which the
// collecting thread sets and clears while the double builds its replies.
TEST_F(ModelEndToEndTest, TheCommandServerDoubleAnswersWholeWhileTheAgentHoldsAnError) {
  vx::test::RunResult ended = installation_.run("endvxcsv", {kQMgr});
  ASSERT_EQ(ended.exitCode, 0) << ended.output;
  testing::FakeCommandServer server(kQMgr);
  testing::FakeObjects objects;
  objects.queues.push_back({"APP.ONE", 1, 1, "", ""});
  server.SetObjects(objects);
  std::unique_ptr<PCFMessage> request(NewCommandMessage(13));
  ASSERT_NE(request, nullptr);
  request->NewParameter(2016, "APP.*");

  // This thread's connection is the agent's; a dynamic queue of its own takes the reply.
  VXHCONN hconn = 0;
  VXLONG cc = 0, reason = 0;
  VXCONN(kQMgr, &hconn, &cc, &reason);
  ASSERT_NE(cc, VXCC_FAILED) << reason;
  VXOD od = VXOD_DEFAULT;
  std::memset(od.ObjectName, ' ', sizeof od.ObjectName);
  std::memcpy(od.ObjectName, "SYSTEM.DEFAULT.MODEL.QUEUE", 26);
  VXHOBJ replies = 0;
  VXOPEN(hconn, &od, VXOO_INPUT_EXCLUSIVE, &replies, &cc, &reason);
  ASSERT_EQ(cc, VXCC_OK) << reason;
  VXMD md = VXMD_DEFAULT;
  md.MsgType = VXMT_REQUEST;
  std::memcpy(md.ReplyToQ, od.ObjectName, sizeof md.ReplyToQ);
  std::memcpy(md.Format, "VXADMIN ", 8);
  VXOD command = VXOD_DEFAULT;
  std::memset(command.ObjectName, ' ', sizeof command.ObjectName);
  std::memcpy(command.ObjectName, "SYSTEM.ADMIN.COMMAND.QUEUE", 26);
  VXPMO pmo = VXPMO_DEFAULT;
  VXShutdown held(2, 2033, nullptr, 0);
  MAGFExceptionHandler::Get()->Create(held);
  VXPUT1(hconn, &command, &md, &pmo, static_cast<VXLONG>(request->DataLength()), request->Address(), &cc, &reason);
  ASSERT_EQ(cc, VXCC_OK) << reason;

  VXMD replyMd = VXMD_DEFAULT;
  VXGMO gmo = VXGMO_DEFAULT;
  gmo.Options = VXGMO_WAIT | VXGMO_NO_SYNCPOINT;
  gmo.WaitInterval = 3000000;  // on the queue manager's clock: 30 real seconds
  std::vector<unsigned char> reply(4096);
  VXLONG length = 0;
  VXGET(hconn, replies, &replyMd, &gmo, static_cast<VXLONG>(reply.size()), reply.data(), &length, &cc, &reason);
  MAGFExceptionHandler::Get()->Remove();
  VXCLOSE(hconn, &replies, VXCO_NONE, &cc, &reason);
  ASSERT_GE(length, 36);
  VXCFH header;
  std::memcpy(&header, reply.data(), sizeof header);
  EXPECT_EQ(header.Command, 13);
  EXPECT_EQ(header.ParameterCount, 4) << "name, type, definition type and depth";
  const std::string bytes(reinterpret_cast<const char*>(reply.data()), static_cast<size_t>(length));
  EXPECT_NE(bytes.find(testing::Padded("APP.ONE", 48)), std::string::npos);
}

TEST_F(ModelEndToEndTest, DeadLetterQueueNameComesFromTheQueueManager) {
  script("ALTER QMGR DEADQ(APP.DLQ)\n");
  char name[49];
  std::memset(name, 'x', sizeof name);
  resource_->GetDLQName(name, sizeof name);
  EXPECT_STREQ(name, "APP.DLQ");
  char small[4];
  resource_->GetDLQName(small, sizeof small);
  EXPECT_STREQ(small, "APP") << "cut to the buffer, terminator included";
}

}  // namespace
}  // namespace zvx
