// The model against a stand-in queue manager: the test plays the collection
// engine (connection, command server, probe, sampling cycles, pruning) and a
// test double plays the queue manager's PCF command server.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/vx/vx_test_fixture.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/channel_resource.h"
#include "zvx/model/display_commands.h"
#include "zvx/model/fake_command_server.h"
#include "zvx/model/model_test_support.h"
#include "zvx/model/queue_resource.h"
#include "zvx/model/test_command_server.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/test_support.h"
#include "zvx/runtime/vx_connection.h"

namespace zvx {
namespace {

using testing::FakeObjects;

class ModelEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installation_.createAndStart("QME");
    server_ = std::make_unique<testing::FakeCommandServer>("QME");
    resource_ = new AGFVXManagerResource("QME", "SYSTEM.DEFAULT.LOCAL.QUEUE");
    pAGFVXManagerResource = resource_;
    resource_->SamplingInterval = 30;
    resource_->Connection = new VXInterface("QME");
    ASSERT_TRUE(MAGFExceptionHandler::Get()->IsOK());
    resource_->CommandServer = new SystemCommandServer("SYSTEM.ADMIN.COMMAND.QUEUE", "SYSTEM.DEFAULT.LOCAL.QUEUE",
                                                       nullptr, resource_->Connection);
    ASSERT_TRUE(MAGFExceptionHandler::Get()->IsOK());
    resource_->SetFunctionLevel();
    // The resource starts with the "*" queue and channel masks.
  }
  void TearDown() override {
    pAGFVXManagerResource = nullptr;
    delete resource_;
    server_.reset();
  }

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
  ChannelResource* channel(const char* name, long type) {
    return static_cast<ChannelResource*>(
        resource_->Channels.Find(testing::Padded(name, 20).c_str(), 20, static_cast<int>(type)));
  }

  testing::ModelTestEnvironment environment_;
  vx::test::Installation installation_;
  std::unique_ptr<testing::FakeCommandServer> server_;
  AGFVXManagerResource* resource_ = nullptr;
};

FakeObjects SampleObjects() {
  FakeObjects objects;
  objects.queues = {{"APP.IN", 1, 1, "", ""},      {"APP.TMP", 1, 3, "", ""},        {"APP.ALIAS", 3, 0, "", ""},
                    {"APP.REMOTE", 6, 0, "", ""},  {"CLQ", 7, 0, "CL1", "QMA"},      {"CLQ", 7, 0, "CL1", "QMB"}};
  objects.channels = {{"TO.QMB", 1}, {"FROM.QMB", 3}, {"SVR.CONN", 7}, {"CLNT.CONN", 6}};
  objects.clusterQmgrs = {{"TO.QMB", "CL1", "QMB"}};
  objects.instances = {{"FROM.QMB", 3, "10.0.0.1"}, {"FROM.QMB", 3, "10.0.0.2"}, {"TO.QMB", 1, "qmb(1414)"},
                       {"SVR.CONN", 7, "client1"}};
  return objects;
}

TEST_F(ModelEndToEndTest, ProbeAndTwoSamplingCycles) {
  server_->SetObjects(SampleObjects());
  EXPECT_EQ(resource_->GetFunctionLevel(), 1) << "command level 530";
  ASSERT_EQ(probe(60), 0);
  resource_->CommandServerAvailable = 1;
  resource_->ResourceLock.get(LockExclusive, WaitForLock);

  cycle();
  ASSERT_TRUE(MAGFExceptionHandler::Get()->IsOK());
  EXPECT_EQ(resource_->getLastSample()->GetPCFRef()->Command(), 2) << "queue-manager sample";
  EXPECT_EQ(resource_->Queues.entries(), 6u);
  EXPECT_NE(queue("APP.REMOTE"), nullptr);
  EXPECT_EQ(resource_->Channels.entries(), 5u) << "four channels and one cluster queue manager";
  ASSERT_NE(channel("FROM.QMB", 0), nullptr);
  EXPECT_EQ(channel("FROM.QMB", 0)->Connections().entries(), 2u);
  EXPECT_EQ(channel("TO.QMB", 0)->Connections().entries(), 1u);
  EXPECT_EQ(channel("SVR.CONN", 7)->Connections().entries(), 1u);

  // The remote queue goes away and a channel instance ends before the next cycle.
  FakeObjects objects = SampleObjects();
  objects.queues.erase(objects.queues.begin() + 3);
  objects.clusterQmgrs.clear();
  server_->SetObjects(objects);
  cycle();
  ASSERT_TRUE(MAGFExceptionHandler::Get()->IsOK());
  EXPECT_EQ(queue("APP.REMOTE"), nullptr) << "not reported, not local: removed";
  EXPECT_EQ(resource_->Queues.entries(), 5u);
  EXPECT_EQ(resource_->Channels.entries(), 4u) << "the unreported cluster-queue-manager entry is removed";
  EXPECT_EQ(channel("FROM.QMB", 0)->Connections().entries(), 2u) << "the earlier cycle's instances were dropped";
  for (size_t i = 0; i < resource_->Queues.entries(); ++i)
    EXPECT_EQ(resource_->Queues(i)->CycleStamp(), resource_->CycleCounter) << resource_->Queues(i)->ResourceName();
  resource_->ResourceLock.release(LockExclusive);
}

TEST_F(ModelEndToEndTest, ProbeWithoutCommandServerTimesOut) {
  server_.reset();  // nothing reads the command queue any more
  EXPECT_EQ(resource_->CommandServer->TestCommandServer(), 0);
  EXPECT_EQ(probe(1), 1);
  EXPECT_TRUE(MAGFExceptionHandler::Get()->IsOK()) << "a probe's time-out registers no error";
}

TEST_F(ModelEndToEndTest, SubmitWhileDisconnectedLeavesTheCommandWithTheCaller) {
  server_.reset();
  installation_.run("endvxm", {"-i", "QME"});
  auto* command = new DisplayVXManagerCommand(resource_, 5);
  EXPECT_EQ(resource_->CommandServer->Submit(command, 1), 0);
  EXPECT_EQ(MAGFExceptionHandler::Get()->GetExpType(), ExpShutdown);
  EXPECT_EQ(resource_->CommandServer->Commands().entries(), 0u);
  delete command;  // still the caller's
}

TEST_F(ModelEndToEndTest, FairnessSliceReleasesTheLockDuringALongReplyStream) {
  FakeObjects objects;
  for (int i = 0; i < 4000; ++i) objects.queues.push_back({"Q" + std::to_string(i), 1, 1, "", ""});
  server_->SetObjects(objects);
  ASSERT_EQ(probe(60), 0);
  resource_->CommandServerAvailable = 1;
  resource_->ResourceLock.get(LockExclusive, WaitForLock);
  zvx::testing::TraceCapture trace(kTraceFlow, "zvxcmdsv");
  cycle();
  resource_->ResourceLock.release(LockExclusive);
  EXPECT_EQ(resource_->Queues.entries(), 4000u);
  // Whether a waiter gets in is up to the lock's wake-up order; the release is the contract.
  EXPECT_NE(trace.joined().find("Data collection breaks out."), std::string::npos);
  EXPECT_NE(trace.joined().find("Data collection continues."), std::string::npos);
  EXPECT_EQ(resource_->ResourceLock.queuedWaiters(), 0u);
}

}  // namespace
}  // namespace zvx
