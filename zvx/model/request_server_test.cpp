#include "zvx/model/request_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "zvx/runtime/exception_handler.h"

namespace zvx {
namespace {

// Records what the collection thread did with it; ProcessRequest completes at
// once with result 0, ProcessManagerInactive with reason 2059.
class RecordingRequest : public Request {
 public:
  RecordingRequest(int synchronous, std::vector<int>* order, int id, std::atomic<int>* deleted = nullptr)
      : Request(synchronous), order_(order), id_(id), deleted_(deleted) {}
  ~RecordingRequest() override {
    if (deleted_ != nullptr) ++*deleted_;
  }
  void LogCompletion() override { ++logged; }
  void ProcessRequest() override {
    if (order_ != nullptr) order_->push_back(id_);
    reason = 0;
    Server()->RequestCompleted(this);
  }
  void ProcessManagerInactive() override {
    reason = 2059;
    Server()->RequestCompleted(this);
  }
  int reason = -1;
  int logged = 0;

 private:
  std::vector<int>* order_;
  int id_;
  std::atomic<int>* deleted_;
};

class RequestServerTest : public ::testing::Test {
 protected:
  CMEvent wakeUp_;
  RequestServer server_{wakeUp_};
};

TEST_F(RequestServerTest, RequestsQueuedInOneSliceRunInOnePassInArrivalOrder) {
  std::vector<int> order;
  std::atomic<int> deleted{0};
  server_ << new RecordingRequest(0, &order, 1, &deleted);
  server_ << new RecordingRequest(0, &order, 2, &deleted);
  EXPECT_EQ(server_.Pending(), 1);
  EXPECT_EQ(wakeUp_.waitWithTimeout(0), 1) << "an append posts the wake-up event";
  server_.Process();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(server_.Pending(), 0);
  EXPECT_EQ(deleted.load(), 2) << "asynchronous requests are deleted on completion";
}

TEST_F(RequestServerTest, SynchronousSubmitterWakesWithTheInactiveAnswer) {
  RecordingRequest request(1, nullptr, 1);
  std::thread submitter([&] { server_ << &request; });
  wakeUp_.wait();  // queued
  server_.ProcessManagerInactive();
  submitter.join();
  EXPECT_EQ(request.reason, 2059);
  EXPECT_EQ(request.logged, 1) << "completed exactly once";
}

TEST_F(RequestServerTest, ARequestQueuedDuringAPassWaitsForTheNextPass) {
  std::vector<int> order;
  class Chaining : public RecordingRequest {
   public:
    using RecordingRequest::RecordingRequest;
    void ProcessRequest() override {
      *Server() << new RecordingRequest(0, order, 2);
      RecordingRequest::ProcessRequest();
    }
    std::vector<int>* order = nullptr;
  };
  auto* first = new Chaining(0, &order, 1);
  first->order = &order;
  server_ << first;
  server_.Process();
  EXPECT_EQ(order, (std::vector<int>{1}));
  EXPECT_EQ(server_.Pending(), 1);
  server_.Process();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(RequestServerTest, CloseAnswersQueuedRequestsAndRefusesNewOnes) {
  RecordingRequest queued(1, nullptr, 1);
  std::thread submitter([&] { server_ << &queued; });
  wakeUp_.wait();
  server_.Close();
  submitter.join();
  EXPECT_EQ(queued.reason, 2059);

  RecordingRequest late(1, nullptr, 2);
  server_ << &late;  // returns at once: nobody would ever run it
  EXPECT_EQ(late.reason, 2059);
  EXPECT_EQ(late.logged, 1);
  EXPECT_EQ(server_.Pending(), 0);

  std::atomic<int> deleted{0};
  server_ << new RecordingRequest(0, nullptr, 3, &deleted);
  EXPECT_EQ(deleted.load(), 1);
}

TEST_F(RequestServerTest, ManySubmittersAreEachAnsweredOnce) {
  constexpr int kSubmitters = 8;
  std::vector<RecordingRequest*> requests;
  for (int i = 0; i < kSubmitters; ++i) requests.push_back(new RecordingRequest(1, nullptr, i));
  std::vector<std::thread> submitters;
  for (RecordingRequest* r : requests) submitters.emplace_back([&, r] { server_ << r; });
  std::atomic<bool> done{false};
  std::thread collection([&] {
    while (!done.load()) {
      wakeUp_.waitWithTimeout(0);
      server_.Process();
    }
  });
  for (std::thread& t : submitters) t.join();
  done = true;
  collection.join();
  for (RecordingRequest* r : requests) {
    EXPECT_EQ(r->reason, 0);
    EXPECT_EQ(r->logged, 1);
    delete r;
  }
}

// Once the agent stops, a synchronous submitter whose request is still queued
// does not wait for the collection thread (which may be held in a call to a
// queue manager that does not answer): the request is withdrawn and answered
// as the stop answers it, once; no later pass runs it.
TEST_F(RequestServerTest, AStopAnswersAQueuedRequestWithoutWaitingForAPass) {
  MAGFExceptionHandler& errors = *MAGFExceptionHandler::Get();
  RecordingRequest request(1, nullptr, 1);
  std::atomic<bool> answered{false};
  std::thread submitter([&] {
    server_ << &request;
    answered = true;
  });
  wakeUp_.wait();  // queued
  errors.SetShutdown();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!answered.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool withoutPass = answered.load();
  if (!withoutPass) server_.Close();  // lets the submitter go, so that it can be joined
  submitter.join();
  errors.InitSignals();
  EXPECT_TRUE(withoutPass) << "the submitter waited for a pass";
  EXPECT_EQ(request.reason, 2059);
  EXPECT_EQ(request.logged, 1);
  server_.Process();
  EXPECT_EQ(request.logged, 1) << "answered once";
}

// A request the collection thread holds in its pass (a call to a queue manager
// that does not answer) until released.
class HeldRequest : public Request {
 public:
  HeldRequest(std::atomic<int>& deleted, CMEvent& entered, CMEvent& release)
      : Request(1), deleted_(deleted), entered_(entered), release_(release) {}
  ~HeldRequest() override { ++deleted_; }
  void ProcessRequest() override {
    entered_.post();
    release_.wait();
    Server()->RequestCompleted(this);
  }

 private:
  std::atomic<int>& deleted_;
  CMEvent& entered_;
  CMEvent& release_;
};

// Once the agent stops, the submitter of a request held in a pass gives it up
// a few clock seconds later instead of waiting for the call (the framework
// waits for its threads before the agent ends); the server deletes it when
// it completes.
TEST_F(RequestServerTest, AStopGivesUpARequestHeldInAPassAndTheServerFreesIt) {
  MAGFExceptionHandler& errors = *MAGFExceptionHandler::Get();
  std::atomic<int> deleted{0};
  CMEvent entered, release;
  auto* request = new HeldRequest(deleted, entered, release);
  std::atomic<int> kept{-1};
  std::thread submitter([&] { kept = (server_ << request) ? 1 : 0; });
  wakeUp_.wait();  // queued
  std::thread pass([&] { server_.Process(); });
  entered.wait();  // held in the pass
  errors.SetShutdown();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (kept.load() == -1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const int keptWhileHeld = kept.load();
  release.post();
  pass.join();
  submitter.join();
  errors.InitSignals();
  EXPECT_EQ(keptWhileHeld, 0) << "the submitter waited for the pass";
  EXPECT_EQ(deleted.load(), 1) << "freed by the server when it completed";
  if (kept.load() == 1) delete request;
}

}  // namespace
}  // namespace zvx
