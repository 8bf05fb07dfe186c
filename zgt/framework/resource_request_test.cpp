// Resource requests and their sets: completion counting, reopening, equality,
// and a set's use by samples until the last one deletes it.
#include "zgt/framework/resource_request.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "zgt/framework/pending_requests.h"
#include "zgt/framework/testing/filter_request.h"

namespace {

using namespace zgt;
using zgt::testing::ScriptedApplication;

// A request whose process() runs the test's function.
class RunRequest : public CMAgentResourceRequest {
 public:
  RunRequest(CMAgentResourceRequestSet* set, int correlatorId, std::function<void(RunRequest&)> run = {})
      : CMAgentResourceRequest("R", CMResourceType(1), correlatorId, "user", GetResource, set, nullptr,
                               CMAttributeSet(), nullptr),
        run_(std::move(run)) {}
  void process() override {
    ++processed;
    if (run_) run_(*this);
  }
  int processed = 0;

 private:
  std::function<void(RunRequest&)> run_;
};

class ResourceRequests : public ::testing::Test {
 protected:
  ScriptedApplication application{[] { return 0; }};
};

TEST_F(ResourceRequests, CompletionInsideProcessIsCountedAtOnce) {
  CMAgentResourceRequestSet set(5, CMAgentRequest::GetResourceRequestSet, "QM", &application);
  EXPECT_EQ(set.isDone(), 0);  // no request: never done
  auto* request = new RunRequest(&set, 1, [](RunRequest& self) { self.setRequestComplete(); });
  ASSERT_EQ(set.processResourceRequest(*request), 1);
  EXPECT_EQ(request->processed, 1);
  EXPECT_EQ(set.getCompletedCount(), 1);
  EXPECT_EQ(set.isDone(), 1);
}

TEST_F(ResourceRequests, RequestAddedToADoneSetReopensIt) {
  CMAgentResourceRequestSet set(5, CMAgentRequest::GetResourceRequestSet, "QM", &application);
  auto* first = new RunRequest(&set, 1, [](RunRequest& self) { self.setRequestComplete(); });
  set.processResourceRequest(*first);
  ASSERT_EQ(set.isDone(), 1);
  auto* second = new RunRequest(&set, 2);
  set.processResourceRequest(*second);
  EXPECT_EQ(set.isDone(), 0);
  EXPECT_EQ(set.getPendingElements().size(), 2u);
  second->setRequestComplete();
  EXPECT_EQ(set.isDone(), 1);
  EXPECT_EQ(set.getCompletedCount(), 2);
  set.waitForRequestToFinish();  // returns at once
}

// Two threads may complete one request (its reply and the loss of its
// connection): the set counts it once and stays open for its other request.
TEST_F(ResourceRequests, ARequestCompletedTwiceIsCountedOnce) {
  CMAgentResourceRequestSet set(5, CMAgentRequest::GetResourceRequestSet, "QM", &application);
  auto* first = new RunRequest(&set, 1);
  auto* second = new RunRequest(&set, 2);
  set.processResourceRequest(*first);
  set.processResourceRequest(*second);
  first->setRequestComplete();
  first->setRequestComplete();
  EXPECT_EQ(set.getCompletedCount(), 1);
  EXPECT_EQ(set.isDone(), 0) << "done while its second request still runs";
  second->setRequestComplete();
  EXPECT_EQ(set.isDone(), 1);
}

TEST_F(ResourceRequests, RequestWithoutSetCompletesAlone) {
  RunRequest alone(nullptr, 1);
  alone.setRequestComplete();
  EXPECT_EQ(alone.isDone(), 1);
}

TEST_F(ResourceRequests, EqualOnlyWithSameCorrelatorAndSet) {
  CMAgentResourceRequestSet one(1, CMAgentRequest::GetResourceRequestSet, "QM", &application);
  CMAgentResourceRequestSet two(1, CMAgentRequest::UpdateResourceRequestSet, "QX", &application);
  RunRequest a(&one, 7), b(&one, 7), c(&two, 7), d(&one, 8);
  EXPECT_TRUE(a.isEqual(&b));
  EXPECT_FALSE(a.isEqual(&c));
  EXPECT_FALSE(a.isEqual(&d));
  EXPECT_FALSE(a.isEqual(&one));
  EXPECT_TRUE(one.isEqual(&two));  // sets: the correlator id alone
}

TEST_F(ResourceRequests, ResultsBelongToTheRequest) {
  RunRequest request(nullptr, 1);
  CMAttributeSet attributes("<5;0;1;a;>", 1);
  request.newResult(*new CMAgentResourceResult("Q1", CMResourceType(3), attributes));
  ASSERT_EQ(request.getResults().size(), 1u);
  EXPECT_EQ(request.getResults().front()->getResourceName(), RWCString("Q1"));
  EXPECT_EQ(request.getResults().front()->getResourceType().getType(), 3);
  EXPECT_EQ(request.getResults().front()->getAttributes().entries(), 1u);
  EXPECT_EQ(request.getResults().front()->isA(), CMAgentResourceResultID);
}

TEST_F(ResourceRequests, RetiredSetTakesNoRequestAndItsLastUserDeletesIt) {
  auto* set = application.createGetResourceRequestSet("QM", 9);
  application.definePendingRequestInUse(*set);
  CMAgentResourceRequestSet* second = application.usePendingRequest(9, "QM", CMAgentRequest::GetResourceRequestSet);
  ASSERT_EQ(second, set);
  EXPECT_EQ(application.retirePendingRequest(*set, 0), 0);  // not done: no request yet
  auto* request = new RunRequest(set, 1, [](RunRequest& self) { self.setRequestComplete(); });
  ASSERT_EQ(set->processResourceRequest(*request), 1);
  // Done, but with a request the collect did not walk: its rows are still due.
  EXPECT_EQ(application.retirePendingRequest(*set, 0), 0);
  EXPECT_EQ(application.retirePendingRequest(*set, 1), 1);
  EXPECT_EQ(application.retirePendingRequest(*set, 1), -1);
  EXPECT_EQ(application.locatePendingRequest(9, "QM", CMAgentRequest::GetResourceRequestSet), nullptr);
  RunRequest late(set, 2);
  EXPECT_EQ(set->processResourceRequest(late), 0);
  EXPECT_EQ(late.processed, 0);
  application.dropPendingRequest(set);
  application.dropPendingRequest(second);  // the last user: deleted (ASan watches)
}

// A thread that sees a request done and then takes its set's lock must find
// the set done too: that is when a collect or a poll may delete the set, and
// the request with it, while the completing thread would still count it.
TEST_F(ResourceRequests, SetIsDoneForWhoeverSeesItsRequestDoneAndTakesItsLock) {
  int notDone = 0;
  for (int round = 0; round < 2000; ++round) {
    auto* set = new CMAgentResourceRequestSet(round, CMAgentRequest::GetResourceRequestSet, "QM", &application);
    auto* request = new RunRequest(set, 1);
    set->processResourceRequest(*request);
    std::thread completer([&] { request->setRequestComplete(); });
    while (request->isDone() == 0) std::this_thread::yield();
    {
      CMSerializedObjectHold hold(*set, LockExclusive);
      if (set->isDone() == 0) ++notDone;
    }
    delete set;  // ASan watches the completing thread
    completer.join();
  }
  EXPECT_EQ(notDone, 0);
}

TEST(PartialRequests, PiecesJoinAndReplaceTheTarget) {
  CMPartialAgentRequest partial(20, 1, "Q1", CMResourceType(5));
  partial.append("<7;0;1;AAA");
  partial.append("BBB");
  partial.append("CCC;>");
  CMAttributeSet target("<9;0;1;old;>", 1);
  partial.createAttributeSet(target);
  ASSERT_EQ(target.entries(), 1u);
  EXPECT_EQ(target.getAttributeValue(CMAttributeKey(7, 0)), RWCString("AAABBBCCC"));
  EXPECT_EQ(partial.getResourceName(), RWCString("Q1"));
  EXPECT_FALSE(partial.isEqual(target.getFirst()));
  EXPECT_TRUE(partial == CMPartialAgentRequest(20, 1));
  EXPECT_FALSE(partial == CMPartialAgentRequest(21, 1));
}

}  // namespace
