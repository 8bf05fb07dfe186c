// Test bed of the message tests against a stand-in queue manager: the queue
// manager with its command server and the test's objects, and the agent's
// collection thread running in the test's process with message access up to
// deletion, the agent's log and the origin node.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "vx/testing/vx_test_fixture.h"
#include "zvx/access/origin_node.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/requests/name_masks.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"

namespace zvx {

class MessageStandInBed : public ::testing::Test {
 protected:
  // Starts the queue manager, its command server and the thread; waits until
  // the queue manager is active and `ready` holds, then finds the origin node.
  void startCollection(const char* qmgr, const char* objects, const std::function<bool()>& ready) {
    installation_.createAndStart(qmgr);
    ASSERT_EQ(installation_.run("strvxcsv", {qmgr}).exitCode, 0);
    const vx::test::RunResult defined = installation_.run("runvxsc", {qmgr}, objects);
    ASSERT_EQ(defined.exitCode, 0) << defined.output;
    pAGFBaseContainer = &config_;
    config_.SampInt = 300;
    Logger = &log_;
    AGFCIQAccessQueue::SetAuthCheckItem(ZVX_MsgManipulateAuthCheckItem);
    resource_ = new AGFVXManagerResource(qmgr, "SYSTEM.DEFAULT.LOCAL.QUEUE");
    resource_->MSGACCESS = kMsgAccessDelete;
    pAGFVXManagerResource = resource_;
    thread_ = std::thread([] { StatDaemon(nullptr); });
    resource_->WaitInitiation();
    ASSERT_TRUE(waitUntil([&] { return resource_->Status() == kStatusActive && ready(); }));
    origin_ = ZVX_FindOriginNode(nullptr);
    ASSERT_NE(origin_, nullptr);
  }

  void TearDown() override {
    MAGFExceptionHandler::Get()->SetShutdown();
    if (resource_ != nullptr) resource_->WakeUp.post();
    if (thread_.joinable()) thread_.join();
    pAGFVXManagerResource = nullptr;
    delete resource_;
    ZVX_ReleaseOriginNode();
    pAGFBaseContainer = nullptr;
    Logger = nullptr;
    AGFCIQAccessQueue::SetAuthCheckItem(nullptr);
    MAGFExceptionHandler::Get()->InitSignals();
  }

  // Polls the condition for up to 60 seconds.
  template <class Condition>
  bool waitUntil(Condition condition) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (condition()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  vx::test::Installation installation_;
  AGFBaseContainer config_;
  Log log_;
  AGFVXManagerResource* resource_ = nullptr;
  ZVX_Originnode_Data* origin_ = nullptr;
  std::thread thread_;
};

}  // namespace zvx
