// The collection thread against a stand-in queue manager whose command queue
// is answered by a test double: requests served in the pass that follows
// their hand-over, the inactive answer, and no request left waiting at shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "clock/clock.h"
#include "vx/testing/vx_test_fixture.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/request_server.h"
#include "zvx/model/testing/fake_command_server.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"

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

class CollectionThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installation_.createAndStart("QMT");
    pAGFBaseContainer = &config_;
    config_.SampInt = 60;
    resource_ = new AGFVXManagerResource("QMT", "SYSTEM.DEFAULT.LOCAL.QUEUE");
    pAGFVXManagerResource = resource_;
  }
  void TearDown() override {
    stop();
    pAGFVXManagerResource = nullptr;
    delete resource_;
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
  void submit(ProbeRequest& request) {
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

}  // namespace
}  // namespace zvx
