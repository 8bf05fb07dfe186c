// End to end: a stand-in queue manager raises performance and channel events,
// the agent (zvxlocal) reads them every 10 seconds, copies them and writes the
// event log, which this test reads back with the agent's history reader.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "clock/clock.h"
#include "vx/testing/vx_test_fixture.h"
#include "zvx/model/testing/fake_command_server.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/vx_connection.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/runtime/vx_open_queue.h"
#include "zvx/runtime/vx_options.h"
#include "zvx_qmeventh_data.h"
#include "zvxevents_e2e_bed.h"

namespace {

using namespace std::chrono_literals;
using zvxtest::Agent;

const char* kQM = "QMEV";
const char* kPerf = "SYSTEM.ADMIN.PERFM.EVENT";

struct Record {
  std::string id, resource;
  int reason;
};

class EventsEndToEnd : public zvxtest::EventLogBed {
 protected:
  void SetUp() override {
    startManager(kQM);
    defineObjects("DEFINE QLOCAL(COPY.PERF)\n"
                  "DEFINE CHANNEL(TO.QM2) CHLTYPE(SDR) CONNAME('qm2(1414)') XMITQ(QM2)\n");
    server_ = std::make_unique<zvx::testing::FakeCommandServer>(kQM);
  }

  std::unique_ptr<Agent> start(const std::string& events) {
    auto agent = startAgent(events, std::string("SET EVENTQOUT MGRNAME(") + kQM + ") PERFMQ(COPY.PERF)\n");
    EXPECT_TRUE(agent->waitFor("ZVXMI125I")) << agent->output();
    return agent;
  }
  // Four puts on a queue of depth 3: the fourth is refused and raises queue full.
  void fillQueue() { installation_.run("vxsput", {"APP.Q", kQM}, "1\n2\n3\n4\n"); }
  std::vector<Record> eventLog() {
    std::vector<Record> records;
    for (const zvx_qmeventh_data_t& row : eventRows())
      records.push_back({std::string(row.event_id, 8), trimmed(row.ev_resrc, sizeof row.ev_resrc), row.event_name});
    return records;
  }
  // Waits (generous real time) until the event log holds count records.
  std::vector<Record> waitForRecords(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::vector<Record> records = eventLog();
    while (records.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(100ms);
      records = eventLog();
    }
    return records;
  }
  size_t depth(const char* queue) {
    zvx::VXInterface connection(kQM);
    zvx::VXOpenQueue q(&connection, queue, VXOO_BROWSE);
    zvx::VXGetMessageOptions options(VXGMO_BROWSE_NEXT | VXGMO_NO_SYNCPOINT, -1);
    size_t count = 0;
    for (;;) {
      zvx::VXMessage message(4096);
      q.GetAny(options, message);
      if (!zvx::MAGFExceptionHandler::Get()->IsOK()) break;
      ++count;
    }
    zvx::MAGFExceptionHandler::Get()->Remove();
    return count;
  }

  std::unique_ptr<zvx::testing::FakeCommandServer> server_;
};

TEST_F(EventsEndToEnd, RemovedEventsAreCopiedAndLogged) {
  auto agent = start("REMOVE");
  fillQueue();
  std::vector<Record> records = waitForRecords(1);
  ASSERT_EQ(records.size(), 1u) << agent->output();
  EXPECT_EQ(records[0].id, "H0000000");
  EXPECT_EQ(records[0].reason, 2053);
  EXPECT_EQ(records[0].resource, "APP.Q");
  EXPECT_EQ(depth(kPerf), 0u);
  EXPECT_EQ(depth("COPY.PERF"), 1u);

  script("START CHANNEL(TO.QM2)\nSTOP CHANNEL(TO.QM2)\n");
  records = waitForRecords(3);
  ASSERT_EQ(records.size(), 3u) << agent->output();
  EXPECT_EQ(records[1].reason, 2282);
  EXPECT_EQ(records[1].resource, "TO.QM2");
  EXPECT_EQ(records[2].reason, 2283);

  ASSERT_EQ(installation_.run("vxtestsw", {"-m", kQM, "event", kPerf, "2053", "type=1"}).exitCode, 0);
  EXPECT_TRUE(agent->waitFor("ZVXMI206W")) << agent->output();
  agent->signal(SIGINT);
  EXPECT_EQ(agent->exitStatus(3000), 0) << agent->output();
}

TEST_F(EventsEndToEnd, BrowsedEventsStayAndAreLoggedOnce) {
  auto agent = start("BROWSE");
  fillQueue();
  ASSERT_EQ(waitForRecords(1).size(), 1u) << agent->output();
  // A later event shows that passes went on; the first is not logged again.
  ASSERT_EQ(installation_.run("vxtestsw", {"-m", kQM, "event", kPerf, "2226", "s:2016=APP.Q"}).exitCode, 0);
  const std::vector<Record> records = waitForRecords(2);
  ASSERT_EQ(records.size(), 2u) << agent->output();
  EXPECT_EQ(records[1].reason, 2226);
  EXPECT_EQ(depth(kPerf), 2u);
  agent->signal(SIGINT);
  EXPECT_EQ(agent->exitStatus(3000), 0) << agent->output();
}

TEST_F(EventsEndToEnd, WithoutEventsNothingIsRead) {
  auto agent = start("NO");
  fillQueue();
  ASSERT_EQ(depth(kPerf), 1u);
  BSS1_Sleep(60);  // six event passes on the agent's clock
  EXPECT_TRUE(eventLog().empty());
  EXPECT_EQ(depth(kPerf), 1u);
  agent->signal(SIGINT);
  EXPECT_EQ(agent->exitStatus(3000), 0) << agent->output();
}

}  // namespace
