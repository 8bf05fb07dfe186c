// The open events kept by the collection thread in the test process against a
// stand-in queue manager and its command server: a queue filled to its maximum
// depth opens a queue-full event that the sample after the messages were got
// closes by re-enabling the event; a channel stopped and started opens and
// closes its event; a lost connection starts the ids again.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "clock/clock.h"
#include "vx/testing/vx_test_fixture.h"
#include "zvx/agent/testing/engine_test_fixture.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/agf_ci_sets.h"
#include "zvx/streams/current_event_reader.h"
#include "zvx/streams/manager_streams.h"
#include "zvx/streams/pure_events.h"

namespace zvx {
namespace {

constexpr char kQMgr[] = "QMCE";
constexpr char kObjects[] =
    "ALTER QMGR PERFMEV(ENABLED) CHLEV(ENABLED)\n"
    "DEFINE QLOCAL(APP.FULL) MAXDEPTH(2)\n"
    "DEFINE QLOCAL(QM2) USAGE(XMITQ)\n"
    "DEFINE CHANNEL(TO.QM2) CHLTYPE(SDR) TRPTYPE(TCP) CONNAME('qm2(1414)') XMITQ(QM2)\n";

struct Open {
  std::string id;
  int type;
  std::string resource;
};

class CurrentEventsEngineTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    pZVX_PureEvents = &events_;
    startEngine(kQMgr, kObjects, [this](AGFBaseContainer& config, AGFVXManagerResource& resource) {
      config.EventLogDir = installation_.root();
      resource.EVENTS = kEventsRemove;
    });
  }
  void TearDown() override {
    EngineTest::TearDown();
    pZVX_PureEvents = nullptr;
  }


  void script(const std::string& text) {
    const vx::test::RunResult r = installation_.run("runvxsc", {kQMgr}, text);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  // The open events as the collectors read them (mode 0).
  std::vector<Open> open() {
    std::vector<Open> events;
    ZVX_GetCurrentEvents_Data* chain = nullptr;
    ZVX_GetCurrentEvents("", kQMgr, &chain, 0, nullptr, 0);
    for (ZVX_GetCurrentEvents_Data* r = chain; r != nullptr; r = r->next) {
      std::string resource(r->resource_name, sizeof r->resource_name);
      resource.erase(resource.find_last_not_of(' ') + 1);
      events.push_back({std::string(r->event_id, 8), r->event_type, resource});
    }
    ZVX_FreeData(chain);
    return events;
  }
  std::string describe(const std::vector<Open>& events) {
    std::string text;
    for (const Open& e : events) text += e.id + " " + std::to_string(e.type) + " " + e.resource + "; ";
    return text;
  }
  // Polls (generous real time) until the open events satisfy the check.
  bool eventually(const std::function<bool(const std::vector<Open>&)>& check, std::string* seen) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    for (;;) {
      const std::vector<Open> events = open();
      *seen = describe(events);
      if (check(events)) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  static bool has(const std::vector<Open>& events, int type, const std::string& resource) {
    for (const Open& e : events)
      if (e.type == type && e.resource == resource) return true;
    return false;
  }
  bool displayShows(const char* queue, const char* text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    for (;;) {
      const std::string shown = installation_.run("runvxsc", {kQMgr}, std::string("DISPLAY QUEUE(") + queue + ")\n").output;
      if (shown.find(text) != std::string::npos) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // First: it sets this process's clock scale before anything reads the clock.
  ZVX_PureEvents events_;
};

TEST_F(CurrentEventsEngineTest, AFullQueueIsReenabledOnceItEmpties) {
  installation_.run("vxsput", {"APP.FULL", kQMgr}, "1\n2\n3\n");
  std::string seen;
  ASSERT_TRUE(eventually([](const std::vector<Open>& e) { return has(e, 2053, "APP.FULL"); }, &seen)) << seen;
  EXPECT_EQ(open().front().id, "C0000000");
  EXPECT_TRUE(displayShows("APP.FULL", "QDPMAXEV(0)"));
  // The queue-full event enabled the depth-low event, which would close the
  // queue-full event as soon as the queue empties: only the agent closes it here.
  script("ALTER QLOCAL(APP.FULL) QDPLOEV(DISABLED)\n");
  const vx::test::RunResult got = installation_.run("vxsget", {"APP.FULL", kQMgr});
  ASSERT_EQ(got.exitCode, 0) << got.output;
  EXPECT_TRUE(eventually([](const std::vector<Open>& e) { return !has(e, 2053, "APP.FULL"); }, &seen)) << seen;
  EXPECT_TRUE(displayShows("APP.FULL", "QDPMAXEV(1)"));
}

TEST_F(CurrentEventsEngineTest, AStoppedChannelIsOpenUntilItStartsAgain) {
  script("START CHANNEL(TO.QM2)\nSTOP CHANNEL(TO.QM2)\n");
  std::string seen;
  ASSERT_TRUE(eventually([](const std::vector<Open>& e) { return has(e, 2283, "TO.QM2"); }, &seen)) << seen;
  script("START CHANNEL(TO.QM2)\n");
  EXPECT_TRUE(eventually([](const std::vector<Open>& e) { return e.empty(); }, &seen)) << seen;
}

TEST_F(CurrentEventsEngineTest, ALostConnectionStartsTheIdsAgain) {
  script("START CHANNEL(TO.QM2)\nSTOP CHANNEL(TO.QM2)\n");
  installation_.run("vxsput", {"APP.FULL", kQMgr}, "1\n2\n3\n");
  std::string seen;
  ASSERT_TRUE(eventually([](const std::vector<Open>& e) { return e.size() == 2; }, &seen)) << seen;
  ASSERT_EQ(installation_.run("vxtestsw", {"-m", kQMgr, "broken", "on"}).exitCode, 0);
  EXPECT_TRUE(eventually([](const std::vector<Open>& e) { return e.empty(); }, &seen)) << seen;
  ASSERT_EQ(installation_.run("vxtestsw", {"-m", kQMgr, "broken", "off"}).exitCode, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (resource_->ReInitiate.load() != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  script("START CHANNEL(TO.QM2)\nSTOP CHANNEL(TO.QM2)\n");
  ASSERT_TRUE(eventually([](const std::vector<Open>& e) { return has(e, 2283, "TO.QM2"); }, &seen)) << seen;
  EXPECT_EQ(open().front().id, "C0000000") << seen;
}

}  // namespace
}  // namespace zvx
