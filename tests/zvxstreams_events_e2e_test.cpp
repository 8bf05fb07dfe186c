// End to end: a stand-in queue manager raises performance and channel events,
// the agent (zvxlocal) reads them every 10 seconds, copies them and writes the
// event log, which this test reads back with the agent's history reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "clock/clock.h"
#include "vx/testing/vx_test_fixture.h"
#include "zvx/model/testing/fake_command_server.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/vx_connection.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/runtime/vx_open_queue.h"
#include "zvx/runtime/vx_options.h"
#include "zvx/streams/history_files.h"
#include "zvx/streams/pure_events.h"
#include "zvx_agent_process.h"
#include "zvx_qmeventh_data.h"

namespace {

using namespace std::chrono_literals;
using zvxtest::Agent;

const char* kQM = "QMEV";
const char* kPerf = "SYSTEM.ADMIN.PERFM.EVENT";

struct Record {
  std::string id, resource;
  int reason;
};

class EventsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = installation_.root() + "/agent";
    std::filesystem::create_directories(dir_ + "/evlog");
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
    installation_.createAndStart(kQM);
    script("ALTER QMGR PERFMEV(ENABLED) CHLEV(ENABLED)\n"
           "DEFINE QLOCAL(APP.Q) MAXDEPTH(3)\n"
           "DEFINE QLOCAL(COPY.PERF)\n"
           "DEFINE CHANNEL(TO.QM2) CHLTYPE(SDR) CONNAME('qm2(1414)') XMITQ(QM2)\n");
    server_ = std::make_unique<zvx::testing::FakeCommandServer>(kQM);
    container_.EventLogDir = dir_ + "/evlog";
    zvx::pAGFBaseContainer = &container_;
    zvx::Logger = &log_;
  }
  void TearDown() override {
    zvx::pAGFBaseContainer = nullptr;
    zvx::Logger = nullptr;
  }

  void script(const std::string& text) {
    vx::test::RunResult r = installation_.run("runvxsc", {kQM}, text);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  std::unique_ptr<Agent> start(const std::string& events) {
    const std::string path = dir_ + "/agent.cfg";
    std::ofstream(path) << "SET MANAGER NAME(" << kQM << ") EVENTS(" << events << ")\n"
                        << "SET EVENTQOUT MGRNAME(" << kQM << ") PERFMQ(COPY.PERF)\n"
                        << "SET EVENTLOG DIR(" << dir_ << "/evlog)\n"
                        << "PERFORM STARTMON SAMPINT(60)\n";
    auto agent = std::make_unique<Agent>(std::vector<std::string>{ZVXLOCAL, path}, dir_);
    EXPECT_TRUE(agent->waitFor("ZVXMI125I")) << agent->output();
    return agent;
  }
  // Four puts on a queue of depth 3: the fourth is refused and raises queue full.
  void fillQueue() { installation_.run("vxsput", {"APP.Q", kQM}, "1\n2\n3\n4\n"); }
  std::vector<Record> eventLog() {
    std::vector<Record> records;
    zvx::HistoryFiles log("QMEVENTH", zvx::HistoryReading{zvx::kEventLogRowLength});
    zvx_qmeventh_data_t row;
    while (log.GetNextRow(&row) == 0) {
      std::string resource(row.ev_resrc, sizeof row.ev_resrc);
      resource.erase(resource.find_last_not_of(' ') + 1);
      records.push_back({std::string(row.event_id, 8), resource, row.event_name});
    }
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

  vx::test::Installation installation_;
  std::string dir_;
  std::unique_ptr<zvx::testing::FakeCommandServer> server_;
  zvx::AGFBaseContainer container_;
  zvx::Log log_;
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
