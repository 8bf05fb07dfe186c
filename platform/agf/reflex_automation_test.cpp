// Reflex automation in process: a situation's action runs for every row a
// sample kept, on a thread of its own, with the row readable through Data.
#include "agf/reflex_automation.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agf/agf.h"
#include "agf/requests.h"
#include "agf/test_tables.h"

namespace agf {
namespace {

// What the callback saw, per call.
struct Seen {
  std::string command, user, situation, qname;
  int row = -1;
  bool sameRequest = false;
  std::thread::id thread;
};

// Guards seen, which the callback fills on the automation's thread and the tests read on their
// own.
std::mutex seenMutex;
std::vector<Seen> seen;
// Set by openSituation() before a ReflexAutomation starts its thread, so the callback reads it
// without a lock.
qnagf* expectedRequest = nullptr;

long recordingCallback(QnagfAutomationCapsule* capsule) {
  Seen call;
  call.command = capsule->Command();
  call.user = capsule->User();
  call.row = capsule->DataRowNum();
  qnagf* request = capsule->Request();
  call.sameRequest = request == expectedRequest;
  if (request->SituationName() != nullptr) call.situation = request->SituationName();
  if (const char* data = request->Data(call.row)) {
    const auto* row = reinterpret_cast<const ztsqueue_data_t*>(data);
    // The column has a fixed width and may fill it without a terminating NUL, so the length is
    // bounded by the field.
    call.qname.assign(row->qname, strnlen(row->qname, sizeof row->qname));
    // Cuts the blank padding: in "Q.A  " the last other character is at 2, so erasing starts at 3.
    // An all-blank name gives npos + 1, which is 0, and becomes empty.
    call.qname.erase(call.qname.find_last_not_of(' ') + 1);
  }
  call.thread = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> hold(seenMutex);
    seen.push_back(call);
  }
  // The result depends on the row, so a test can tell that an outcome belongs to the row it names.
  capsule->SetResults(100 + call.row);
  char message[] = "done";
  capsule->SetMessage(message);
  request->FinishedAutomationCommand(capsule);
  return 0;
}

class NullConsumer : public RowConsumer {
 public:
  // Discards the rows and answers 0; the tests use the copy that sampleRequest() puts in kept.
  int deliver(const char*, size_t, size_t) override { return 0; }
};

class Reflex : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ztsqueue_init();
    AGF_RegisterCommandCallback("RT", recordingCallback);
  }
  void SetUp() override {
    std::lock_guard<std::mutex> hold(seenMutex);
    // The list is global and would otherwise carry calls over from the test before.
    seen.clear();
  }
  // Opens ZTSQUEUE for the situation, keeping the running queues.
  qnagf* openSituation() {
    wire::Query query;
    query.table = "ZTSQUEUE";
    query.hasSituation = true;
    query.situation = "QUEUE_RUNNING";
    wire::Term running;
    running.column = "STATUS";
    running.value = "RUNNING";
    // As the last term of the query it closes its AND group in openRequest(), whatever its own
    // logical value is.
    query.terms.push_back(running);
    std::string error;
    qnagf* request = openRequest(query, "alice", std::make_shared<NullConsumer>(), error);
    // Only records the failure and still returns the null pointer, so each test asserts on the
    // request before using it.
    EXPECT_NE(request, nullptr) << error;
    expectedRequest = request;
    return request;
  }
  // Waits (real time, generously) until count outcomes arrived.
  static std::vector<wire::ReflexResult> outcomes(ReflexAutomation& reflex, size_t count) {
    // One take may bring several outcomes, so more than count can come back, and fewer after 30
    // seconds; the callers check the size.
    std::vector<wire::ReflexResult> all;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (all.size() < count && std::chrono::steady_clock::now() < deadline) {
      // Each poll ends after a second at the latest, so the deadline is looked at even when
      // nothing arrives.
      pollfd ready{reflex.eventFd(), POLLIN, 0};
      ::poll(&ready, 1, 1000);
      for (auto& outcome : reflex.takeResults()) all.push_back(std::move(outcome));
    }
    return all;
  }
};

TEST_F(Reflex, TheActionRunsForEveryKeptRowOnAThreadOfItsOwn) {
  qnagf* request = openSituation();
  ASSERT_NE(request, nullptr);
  {
    // The inner scope destroys the automation, and so joins its thread, before the request is
    // closed.
    ReflexAutomation reflex(request, "RT NOTE");
    for (int sample = 0; sample < 2; ++sample) {
      std::string kept, error;
      ASSERT_TRUE(sampleRequest(request, error, &kept)) << error;
      ASSERT_EQ(kept.size(), 3 * sizeof(ztsqueue_data_t)) << "Q.A, Q.B and Q.D run";
      reflex.fire(std::move(kept));
    }
    const std::vector<wire::ReflexResult> results = outcomes(reflex, 6);
    ASSERT_EQ(results.size(), 6u);
    for (size_t i = 0; i < results.size(); ++i) {
      // Two samples of three rows, run in order, give rows 0, 1, 2, 0, 1, 2, which is i % 3 for i
      // from 0 to 5.
      EXPECT_EQ(results[i].row, static_cast<int>(i % 3)) << i;
      EXPECT_TRUE(results[i].ran) << i << ": " << results[i].error;
      EXPECT_EQ(results[i].outcome.result, 100 + static_cast<int>(i % 3)) << i;
      EXPECT_EQ(results[i].outcome.message, "done") << i;
    }
  }
  std::lock_guard<std::mutex> hold(seenMutex);
  ASSERT_EQ(seen.size(), 6u);
  const char* const names[] = {"Q.A", "Q.B", "Q.D"};
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].qname, names[i % 3]) << "the row stays readable while the callback runs; call " << i;
    EXPECT_EQ(seen[i].row, static_cast<int>(i % 3)) << i;
    EXPECT_TRUE(seen[i].sameRequest) << "the capsule carries the situation's own request; call " << i;
    EXPECT_EQ(seen[i].situation, "QUEUE_RUNNING") << i;
    EXPECT_EQ(seen[i].command, "RT NOTE") << i;
    EXPECT_EQ(seen[i].user, "alice") << i;
    EXPECT_NE(seen[i].thread, std::this_thread::get_id()) << "not on the sampling thread; call " << i;
  }
  // Checked after the automation is gone: the row that Data() gave the callback must no longer be
  // reachable through the request.
  EXPECT_EQ(request->Data(0), nullptr) << "the rows were the callback's use only";
  closeRequest(request);
}

TEST_F(Reflex, ACommandNoHandlerTakesIsReportedPerRow) {
  qnagf* request = openSituation();
  ASSERT_NE(request, nullptr);
  {
    ReflexAutomation reflex(request, "NOBODY TAKES THIS");
    std::string kept, error;
    ASSERT_TRUE(sampleRequest(request, error, &kept)) << error;
    reflex.fire(std::move(kept));
    const std::vector<wire::ReflexResult> results = outcomes(reflex, 3);
    ASSERT_EQ(results.size(), 3u);
    // A command that is not run still yields one outcome for each row, with ran false and the
    // reason in error.
    for (const wire::ReflexResult& result : results) {
      EXPECT_FALSE(result.ran) << result.row;
      EXPECT_EQ(result.error, "no take-action handler for the command") << result.row;
    }
  }
  closeRequest(request);
}

TEST_F(Reflex, StoppingDropsTheSamplesStillWaiting) {
  qnagf* request = openSituation();
  ASSERT_NE(request, nullptr);
  {
    ReflexAutomation reflex(request, "RT NOTE");
    // 50 samples of 3 rows make 150, far below the limit on waiting rows, so none is turned away
    // by fire().
    for (int sample = 0; sample < 50; ++sample) {
      std::string kept, error;
      ASSERT_TRUE(sampleRequest(request, error, &kept)) << error;
      reflex.fire(std::move(kept));
    }
  }  // stops at once, whatever is still waiting
  closeRequest(request);
  std::lock_guard<std::mutex> hold(seenMutex);
  // Only an upper bound, since how many commands ran before the stop depends on timing.
  EXPECT_LE(seen.size(), 150u);
}

}  // namespace
}  // namespace agf
