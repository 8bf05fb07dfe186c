// The collection thread against a stand-in queue manager whose command queue
// is answered by a test double: requests served in the pass that follows
// their hand-over, the inactive answer, and no request left waiting at shutdown.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clock/clock.h"
#include "vx/testing/vx_test_fixture.h"
#include "zvx/access/automation_request.h"
#include "zvx/access/origin_node.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/request_server.h"
#include "zvx/model/testing/fake_command_server.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/requests/demand_commands.h"
#include "zvx/requests/demand_request.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/exceptions.h"
#include "zvx/runtime/signals.h"
#include "zvx/streams/event_queues.h"
#include "zvx/streams/manager_streams.h"
#include "zvx/streams/pure_events.h"

namespace zvx {
namespace {

// Completes at once: served (0) or answered as inactive (2059).
class ProbeRequest : public Request {
 public:
  ProbeRequest() : Request(1) {}
  void ProcessRequest() override {
    reason = 0;
    cycle = pAGFVXManagerResource->CycleCounter;
    Server()->RequestCompleted(this);
  }
  void ProcessManagerInactive() override {
    reason = 2059;
    Server()->RequestCompleted(this);
  }
  int reason = -1;
  int cycle = -1;
};

// Marks the stop as the signal thread does for Ctrl-C: the shutdown, then the
// quiesce that stands until that thread has logged it.
void signalStopAsTheSignalThreadDoes() {
  MAGFExceptionHandler& errors = *MAGFExceptionHandler::Get();
  ExternalSignal.store(QuiesceReasonForSignal(SIGINT));
  errors.SetShutdown();
  MAGFQuiescing stop(QuiesceReasonForSignal(SIGINT), 0);
  errors.Create(stop);
}

// A command request whose collection-thread turn comes in the instant a stop
// is signalled.
template <typename Base>
class TakenAsTheStopComes : public Base {
 public:
  using Base::Base;
  void ProcessRequest() override {
    signalStopAsTheSignalThreadDoes();
    Base::ProcessRequest();
  }
};

class CollectionThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installation_.createAndStart("QMT");
    pAGFBaseContainer = &config_;
    config_.SampInt = 60;
    // The event log goes to the private root, never to the working directory.
    config_.EventLogDir = installation_.root();
    resource_ = new AGFVXManagerResource("QMT", "SYSTEM.DEFAULT.LOCAL.QUEUE");
    pAGFVXManagerResource = resource_;
  }
  void TearDown() override {
    stop();
    pAGFVXManagerResource = nullptr;
    delete resource_;
    // The origin-node records each initiation handed over, as the agent's main frees them.
    ZVX_ReleaseOriginNode();
    pAGFBaseContainer = nullptr;
    MAGFExceptionHandler::Get()->InitSignals();
  }
  void start() {
    thread_ = std::thread([] { StatDaemon(nullptr); });
    resource_->WaitInitiation();
  }
  void stop() {
    if (!thread_.joinable()) return;
    MAGFExceptionHandler::Get()->SetShutdown();
    resource_->WakeUp.post();
    thread_.join();
  }
  // Hands the request over from another thread, as the framework does.
  void submit(Request& request) {
    RequestServer* server = nullptr;
    while ((server = resource_->GetRequestServer()) == nullptr) std::this_thread::yield();
    std::thread submitter([&] { *server << &request; });
    submitter.join();
  }
  // The sample counter, read under the resource lock.
  int32_t cycle() {
    resource_->ResourceLock.get(LockExclusive, WaitForLock);
    const int32_t counter = resource_->CycleCounter;
    resource_->ResourceLock.release(LockExclusive);
    return counter;
  }
  template <typename StopRequest>
  void expectTheStopAnswer(StopRequest& request);
  void waitForStatus(int32_t status) {
    while (resource_->Status() != status) std::this_thread::yield();
  }

  testing::ModelTestEnvironment environment_;
  vx::test::Installation installation_;
  AGFBaseContainer config_;
  AGFVXManagerResource* resource_ = nullptr;
  std::thread thread_;
};

TEST_F(CollectionThreadTest, RequestIsServedWhileTheCommandServerReads) {
  testing::FakeCommandServer server("QMT");
  start();
  waitForStatus(kStatusActive);
  ProbeRequest request;
  submit(request);
  EXPECT_EQ(request.reason, 0);
  EXPECT_EQ(request.CompletionEvent().waitWithTimeout(0), 0) << "completed exactly once";
}

TEST_F(CollectionThreadTest, RequestGetsTheInactiveAnswerWithoutACommandServer) {
  start();
  ProbeRequest request;
  submit(request);
  EXPECT_EQ(request.reason, 2059);
}

TEST_F(CollectionThreadTest, NoRequestWaitsAfterShutdown) {
  testing::FakeCommandServer server("QMT");
  start();
  stop();
  ProbeRequest request;
  submit(request);
  EXPECT_EQ(request.reason, 2059);
  EXPECT_TRUE(resource_->GetRequestServer()->IsClosed());
}

// A stop asked for (Ctrl-C) stands as a quiesce, with the shutdown set, until
// the signal thread has logged it; a collection thread that meets it between
// two cycles leaves it to that thread instead of ending the agent as failed.
TEST_F(CollectionThreadTest, AStopUnderWayIsNoFatalErrorBetweenCycles) {
  MAGFExceptionHandler& errors = *MAGFExceptionHandler::Get();
  ExternalSignal.store(QuiesceReasonForSignal(SIGINT));
  errors.SetShutdown();
  MAGFQuiescing stop(QuiesceReasonForSignal(SIGINT), 0);
  errors.Create(stop);
  TreatPendingError();
  EXPECT_EQ(errors.EndedFatally(), 0);
  EXPECT_EQ(errors.GetExpType(), ExpQuiesce) << "left for the signal thread to log";
  ExternalSignal.store(0);
}

// A command request taken by the collection thread while a stop's quiesce
// stands gets the stop's answer (9, 2, 2059: every request the stop finds
// handed over gets it), not "not sent"; the quiesce is left for the signal
// thread to log.
template <typename StopRequest>
void CollectionThreadTest::expectTheStopAnswer(StopRequest& request) {
  testing::FakeCommandServer server("QMT");
  start();
  waitForStatus(kStatusActive);
  submit(request);
  EXPECT_EQ(request.RC0(), 9);
  EXPECT_EQ(request.RC1(), 2);
  EXPECT_EQ(request.RC2(), 2059);
  MAGFExceptionHandler& errors = *MAGFExceptionHandler::Get();
  EXPECT_EQ(errors.GetExpType(), ExpQuiesce) << "left for the signal thread to log";
  errors.Remove();
  ExternalSignal.store(0);
  stop();
}

TEST_F(CollectionThreadTest, AnInquiryTakenWhileAStopsQuiesceStandsGetsTheStopAnswer) {
  char name[] = "SYSTEM.DEFAULT.LOCAL.QUEUE";
  TakenAsTheStopComes<DemandRequest> request(new DisplayQueueDemandCmd(name, 1, 60));
  expectTheStopAnswer(request);
}

TEST_F(CollectionThreadTest, ACommandTakenWhileAStopsQuiesceStandsGetsTheStopAnswer) {
  TakenAsTheStopComes<AutomationRequest> request("DISPLAY QMGR", 1, "");
  expectTheStopAnswer(request);
}

// The signal thread clears the stop's quiesce once it has logged it, also
// between the collection thread's look at the pending error and its test for
// a stop; what the thread then finds (nothing, or an error raised as the agent
// stops) is no fatal error either.
TEST_F(CollectionThreadTest, AnErrorMetWhileTheAgentStopsIsNoFatalError) {
  MAGFExceptionHandler& errors = *MAGFExceptionHandler::Get();
  errors.SetShutdown();
  errors.CreateNewException();
  TreatPendingError();
  EXPECT_EQ(errors.EndedFatally(), 0);
}

// A stop asked for while the agent starts (Ctrl-C right after the start) can
// set the shutdown before the collection thread begins: the thread ends
// without an initiation, and the start-up's wait for it still ends.
TEST_F(CollectionThreadTest, AStopBeforeTheFirstInitiationEndsTheStartUpWait) {
  MAGFExceptionHandler::Get()->SetShutdown();
  thread_ = std::thread([] { StatDaemon(nullptr); });
  thread_.join();
  EXPECT_EQ(resource_->InitiationEvent.waitWithTimeout(0), 1) << "the start-up would wait for ever";
}

TEST_F(CollectionThreadTest, AStreamOfRequestsDoesNotStarveSampling) {
  testing::FakeCommandServer server("QMT");
  start();
  waitForStatus(kStatusActive);
  // Every pass is woken by a request; samples must still be taken.
  const int32_t cycleBefore = cycle();
  std::atomic<bool> streaming{true};
  auto submitRequests = [&] {
    RequestServer* requests = resource_->GetRequestServer();
    while (streaming.load()) {
      ProbeRequest request;
      *requests << &request;
    }
  };
  std::thread streams[] = {std::thread(submitRequests), std::thread(submitRequests), std::thread(submitRequests)};
  const auto deadline = agf::deadlineAfterSeconds(6000);
  long samples = 0;
  while (samples < 2 && std::chrono::steady_clock::now() < deadline) {
    samples = cycle() - cycleBefore;
    agf::sleepFor(std::chrono::seconds(1));
  }
  streaming = false;
  for (std::thread& stream : streams) stream.join();
  EXPECT_GE(samples, 2);
}

TEST_F(CollectionThreadTest, EventQueuesAreReadAndMadeAgainAfterAConnectionLoss) {
  testing::FakeCommandServer server("QMT");
  ZVX_ManagerStreams streams;
  ZVX_PureEvents events;
  resource_->Streams = &streams;
  resource_->EVENTS = kEventsRemove;
  pZVX_PureEvents = &events;
  auto vxtestsw = [&](const std::vector<std::string>& args) {
    std::vector<std::string> all{"-m", "QMT"};
    all.insert(all.end(), args.begin(), args.end());
    return installation_.run("vxtestsw", all).exitCode;
  };
  // Polls (generous real time) until the condition holds.
  auto eventually = [](const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return condition();
  };
  auto eventQueues = [&] {
    resource_->ResourceLock.get(LockExclusive, WaitForLock);
    AGFEventQueueSet* set = streams.EventQueues;
    resource_->ResourceLock.release(LockExclusive);
    return set;
  };
  start();
  ASSERT_TRUE(eventually([&] { return eventQueues() != nullptr; }));
  // Service-interval events: a queue-full event would also raise the agent's
  // own queue-not-full event in the next sample cycle.
  ASSERT_EQ(vxtestsw({"event", "SYSTEM.ADMIN.PERFM.EVENT", "2226"}), 0);
  EXPECT_TRUE(eventually([&] { return events.HeldRows() == 1; }));

  ASSERT_EQ(vxtestsw({"broken", "on"}), 0);
  EXPECT_TRUE(eventually([&] { return eventQueues() == nullptr; })) << "deleted before the next initiation";
  ASSERT_EQ(vxtestsw({"broken", "off"}), 0);
  EXPECT_TRUE(eventually([&] { return eventQueues() != nullptr; })) << "made again";
  ASSERT_EQ(vxtestsw({"event", "SYSTEM.ADMIN.PERFM.EVENT", "2226"}), 0);
  EXPECT_TRUE(eventually([&] { return events.HeldRows() == 2; }));
  stop();
  EXPECT_EQ(streams.EventQueues, nullptr) << "deleted at the thread's end";
  EXPECT_EQ(std::filesystem::file_size(installation_.root() + "/QMEVENTH"), 2u * 2516) << "both events logged once";
  pZVX_PureEvents = nullptr;
  resource_->Streams = nullptr;
}

}  // namespace
}  // namespace zvx
