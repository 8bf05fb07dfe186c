// A test against the agent's collection thread on a live stand-in queue
// manager: the queue manager with its command server and the test's objects,
// the agent's settings and the monitored queue manager's resource with stream
// holders the test reads, and the thread, stopped again in TearDown.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "vx/testing/vx_test_fixture.h"
#include "zvx/access/origin_node.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/streams/manager_streams.h"

namespace zvx::testing {

class EngineTest : public ::testing::Test {
 protected:
  using Configure = std::function<void(AGFBaseContainer& config, AGFVXManagerResource& resource)>;

  // Creates and starts the queue manager and its command server, defines the
  // objects (command text), lets `configure` set the agent's and the
  // resource's settings, and starts the thread (sampling every 60 seconds).
  void startEngine(const char* qmgr, const char* objects, const Configure& configure) {
    installation_.createAndStart(qmgr);
    ASSERT_EQ(installation_.run("strvxcsv", {qmgr}).exitCode, 0);
    const vx::test::RunResult defined = installation_.run("runvxsc", {qmgr}, objects);
    ASSERT_EQ(defined.exitCode, 0) << defined.output;
    pAGFBaseContainer = &config_;
    config_.SampInt = 60;
    resource_ = new AGFVXManagerResource(qmgr, "SYSTEM.DEFAULT.LOCAL.QUEUE");
    resource_->Streams = &streams_;
    configure(config_, *resource_);
    pAGFVXManagerResource = resource_;
    thread_ = std::thread([] { StatDaemon(nullptr); });
    resource_->WaitInitiation();
  }

  // Polls the check until it holds, for at most kSampleCycles completed samples:
  // what the agent reads moves with its samples, whose real length depends on the
  // load (the agent stretches its interval to one and a half times its first
  // sample, which the scaled clock sees a hundred times longer than it took). A
  // stuck thread, or samples that stop (the queue manager down), end the wait
  // after kSampleStall of real time without one.
  bool withinSamples(const std::function<bool()>& check) {
    int32_t last = completedCycle();
    const int32_t first = last;
    auto progress = std::chrono::steady_clock::now();
    for (;;) {
      if (check()) return true;
      const int32_t now = completedCycle();
      if (now != last) {
        last = now;
        progress = std::chrono::steady_clock::now();
      }
      if (now - first > kSampleCycles || std::chrono::steady_clock::now() - progress > kSampleStall) return check();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void TearDown() override {
    if (thread_.joinable()) {
      MAGFExceptionHandler::Get()->SetShutdown();
      resource_->WakeUp.post();
      thread_.join();
    }
    ZVX_ReleaseOriginNode();
    pAGFVXManagerResource = nullptr;
    if (resource_ != nullptr) resource_->Streams = nullptr;
    delete resource_;
    resource_ = nullptr;
    pAGFBaseContainer = nullptr;
    MAGFExceptionHandler::Get()->InitSignals();
  }

  // The longest wait needs three samples (a history that ages out after two minutes).
  static constexpr int32_t kSampleCycles = 10;
  static constexpr std::chrono::seconds kSampleStall{90};

  int32_t completedCycle() {
    resource_->ResourceLock.get(LockExclusive, WaitForLock);
    const int32_t cycle = resource_->CompletedCycle;
    resource_->ResourceLock.release(LockExclusive);
    return cycle;
  }

  vx::test::Installation installation_;
  ModelTestEnvironment environment_;
  AGFBaseContainer config_;
  ZVX_ManagerStreams streams_;
  AGFVXManagerResource* resource_ = nullptr;
  std::thread thread_;
};

}  // namespace zvx::testing
