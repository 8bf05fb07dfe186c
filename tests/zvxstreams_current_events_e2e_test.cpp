// End to end: the agent (zvxlocal) reads a queue-full event of a stand-in
// queue manager; once the messages are got from the queue, the next sample
// cycle raises the agent's own queue-not-full event, which the event log
// shows, and the queue manager has the queue's queue-full event enabled again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "vx/testing/vx_test_fixture.h"
#include "zvx_qmeventh_data.h"
#include "zvxevents_e2e_bed.h"

namespace {

using namespace std::chrono_literals;
using zvxtest::Agent;

const char* kQM = "QMCEV";

struct Record {
  std::string resource, qmgr;
  int reason;
};

class CurrentEventsEndToEnd : public zvxtest::EventLogBed {
 protected:
  void SetUp() override {
    startManager(kQM);
    ASSERT_EQ(installation_.run("strvxcsv", {kQM}).exitCode, 0);
    defineObjects("");
  }

  std::string display(const char* queue) {
    return installation_.run("runvxsc", {kQM}, std::string("DISPLAY QUEUE(") + queue + ")\n").output;
  }
  std::vector<Record> eventLog() {
    std::vector<Record> records;
    for (const zvx_qmeventh_data_t& row : eventRows())
      records.push_back({trimmed(row.ev_resrc, sizeof row.ev_resrc), trimmed(row.qmname, sizeof row.qmname),
                         row.event_name});
    return records;
  }
  // Waits (generous real time) until the event log holds a record of the reason.
  std::vector<Record> waitForReason(int reason) {
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    for (;;) {
      std::vector<Record> records = eventLog();
      for (const Record& r : records)
        if (r.reason == reason) return records;
      if (std::chrono::steady_clock::now() >= deadline) return records;
      std::this_thread::sleep_for(100ms);
    }
  }
};

TEST_F(CurrentEventsEndToEnd, AQueueThatEmptiedGetsItsQueueFullEventBack) {
  const std::unique_ptr<Agent> agent = startAgent("REMOVE");
  ASSERT_TRUE(agent->waitFor("ZVXMI125I")) << agent->output();

  installation_.run("vxsput", {"APP.Q", kQM}, "1\n2\n3\n4\n");
  std::vector<Record> records = waitForReason(2053);
  ASSERT_FALSE(records.empty()) << agent->output();
  EXPECT_EQ(records.front().resource, "APP.Q");
  EXPECT_NE(display("APP.Q").find("QDPMAXEV(0)"), std::string::npos) << "switched off by the queue-full event";

  // The queue-full event enabled the depth-low event, which would close the
  // queue-full event as soon as the queue empties: only the agent closes it here.
  script("ALTER QLOCAL(APP.Q) QDPLOEV(DISABLED)\n");
  const vx::test::RunResult got = installation_.run("vxsget", {"APP.Q", kQM});
  ASSERT_EQ(got.exitCode, 0) << got.output;
  records = waitForReason(1002053);
  const auto notFull = std::find_if(records.begin(), records.end(), [](const Record& r) { return r.reason == 1002053; });
  ASSERT_NE(notFull, records.end()) << agent->output();
  EXPECT_EQ(notFull->resource, "APP.Q");
  EXPECT_EQ(notFull->qmgr, kQM);
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  while (display("APP.Q").find("QDPMAXEV(1)") == std::string::npos && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(100ms);
  EXPECT_NE(display("APP.Q").find("QDPMAXEV(1)"), std::string::npos) << display("APP.Q");

  agent->signal(SIGINT);
  EXPECT_EQ(agent->exitStatus(3000), 0) << agent->output();
}

}  // namespace
