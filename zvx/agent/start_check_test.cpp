#include "zvx/agent/start_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/exceptions.h"

namespace zvx {
namespace {

class StartedThreads : public ::testing::Test {
 protected:
  void SetUp() override { errors_->Remove(); }
  void TearDown() override { errors_->Remove(); }

  MAGFExceptionHandler* errors_ = MAGFExceptionHandler::Get();
};

// What the error state holds when start-up looks at it, and who registered it.
TEST_F(StartedThreads, OnlyAnErrorTheStartLeftPendingEndsTheAgent) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<MAGFException>()> error;  // none: a clean state
    bool byAnotherThread;
    StartCheck expected;
  } cases[] = {
      {"clean", nullptr, false, StartCheck::kWaitForInitiation},
      // A thread that could not be created registers a generic error.
      {"thread not started", [] { return std::make_unique<MAGFException>(0); }, false, StartCheck::kFailed},
      {"queue manager not available", [] { return std::make_unique<VXShutdown>(2, 2059, nullptr, 6); }, false,
       StartCheck::kWaitForInitiation},
      {"connection broken", [] { return std::make_unique<VXShutdown>(2, 2009, nullptr, 6); }, false,
       StartCheck::kFailed},
      // The collection thread's expected "no message" on its reply queue,
      // registered until it removes it a moment later: its own to treat.
      {"another thread's no message", [] { return std::make_unique<VXQueueException>(nullptr, 2, 2, 2033); }, true,
       StartCheck::kWaitForInitiation},
      {"another thread's lost connection", [] { return std::make_unique<VXShutdown>(2, 2009, nullptr, 2); }, true,
       StartCheck::kWaitForInitiation},
  };
  for (const Case& c : cases) {
    errors_->Remove();
    if (c.error) {
      const auto registerIt = [&] {
        const auto error = c.error();
        errors_->Create(*error);
      };
      if (c.byAnotherThread) {
        std::thread(registerIt).join();
      } else {
        registerIt();
      }
    }
    EXPECT_EQ(CheckStartedThreads(*errors_), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace zvx
