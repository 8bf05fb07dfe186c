#include "zvx/requests/message_man_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/requests/message_man_request.h"
#include "zvx/runtime/exception_handler.h"

namespace zvx {
namespace {

using namespace std::chrono_literals;

MessageManRequest* requestOf(int code) {
  return new MessageManRequest(code, "Q", nullptr, nullptr, nullptr, "", 0, nullptr, nullptr, nullptr);
}

class MessageManServerTest : public ::testing::Test {
 protected:
  // Until the server holds a queued request (real time, bounded generously).
  bool waitPending() {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (server_.Pending() == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  // Until the request is answered (real time, bounded generously).
  static bool waitAnswered(const MessageManRequest& request) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (request.ReasonCode() == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  AGFVXManagerResource resource_{"QM", "REPLY"};
  MessageManServer server_{&resource_};
};

TEST_F(MessageManServerTest, ACodeOutsideOneToTenIsCompletedWithItsCodesUnchanged) {
  MessageManRequest* request = requestOf(99);
  std::thread submitter([&] { server_ << request; });
  ASSERT_TRUE(waitPending());
  server_.Process();
  submitter.join();
  EXPECT_EQ(server_.Pending(), 0);
  EXPECT_EQ(request->CompletionCode(), 0);
  EXPECT_EQ(request->ReasonCode(), 0);
  delete request;
}

TEST_F(MessageManServerTest, QueuedRequestsFailAsQueueManagerInactiveWithoutAConnection) {
  MessageManRequest* first = requestOf(kMsgManList);
  MessageManRequest* second = requestOf(kMsgManPurge);
  std::thread one([&] { server_ << first; });
  ASSERT_TRUE(waitPending());
  std::thread two([&] { server_ << second; });
  // The second may arrive before or after the first pass; both end with 2059.
  while (one.joinable() || two.joinable()) {
    server_.ProcessManagerInactive();
    if (first->ReasonCode() != 0 && one.joinable()) one.join();
    if (second->ReasonCode() != 0 && two.joinable()) two.join();
    std::this_thread::sleep_for(1ms);
  }
  for (MessageManRequest* request : {first, second}) {
    EXPECT_EQ(request->CompletionCode(), 2);
    EXPECT_EQ(request->ReasonCode(), 2059);
    delete request;
  }
}

TEST_F(MessageManServerTest, CloseWakesAWaitingSubmitterAndAnswersLaterOnesAtOnce) {
  MessageManRequest* waiting = requestOf(kMsgManBrowseNext);
  std::thread submitter([&] { server_ << waiting; });
  ASSERT_TRUE(waitPending());
  server_.Close();
  submitter.join();
  // The stop closed the server: both say so, not that the queue manager is gone.
  EXPECT_EQ(waiting->ReasonCode(), kReasonAgentStopped);
  MessageManRequest* late = requestOf(kMsgManBrowseNext);
  server_ << late;  // returns at once: nobody is left to serve it
  EXPECT_EQ(late->ReasonCode(), kReasonAgentStopped);
  delete waiting;
  delete late;
}

// Once the agent stops, a submitter whose request is still queued does not
// wait for the collection thread (which may be held in a call to a queue
// manager that does not answer): the request is withdrawn and answered as the
// stop answers it; no later pass runs it.
TEST_F(MessageManServerTest, AStopAnswersAQueuedRequestWithoutWaitingForAPass) {
  MAGFExceptionHandler& errors = *MAGFExceptionHandler::Get();
  MessageManRequest* request = requestOf(kMsgManList);
  std::thread submitter([&] { server_ << request; });
  ASSERT_TRUE(waitPending());
  errors.SetShutdown();
  const bool withoutPass = waitAnswered(*request);
  if (!withoutPass) server_.Close();  // lets the submitter go, so that it can be joined
  submitter.join();
  errors.InitSignals();
  EXPECT_TRUE(withoutPass) << "the submitter waited for a pass";
  EXPECT_EQ(request->CompletionCode(), 2);
  EXPECT_EQ(request->ReasonCode(), kReasonAgentStopped);
  EXPECT_EQ(server_.Pending(), 0) << "withdrawn";
  delete request;
}

// A request the collection thread takes once the agent stops is not run: it
// gets the stop's answer and nothing is sent for it. A browse step without a
// handle runs nothing and keeps its codes, so the answer shows it was not run.
TEST_F(MessageManServerTest, ARequestTakenOnceTheAgentStopsIsAnsweredAsTheStopAnswersWithoutRunning) {
  MAGFExceptionHandler& errors = *MAGFExceptionHandler::Get();
  MessageManRequest* request = requestOf(kMsgManBrowseNext);
  std::thread submitter([&] { server_ << request; });
  ASSERT_TRUE(waitPending());
  errors.SetShutdown();
  server_.Process();
  submitter.join();
  errors.InitSignals();
  EXPECT_EQ(request->CompletionCode(), 2);
  EXPECT_EQ(request->ReasonCode(), kReasonAgentStopped);
  delete request;
}

}  // namespace
}  // namespace zvx
