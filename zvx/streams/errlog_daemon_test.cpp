// The monitor thread: off with ERRLOGCYCLE 0, the first read after five seconds,
// the collector published, shutdown noticed between reads.
#include <gtest/gtest.h>

#include <thread>

#include "clock/clock.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/streams/errlog_collector.h"
#include "zvx/streams/testing/errlog_test_bed.h"

namespace zvx {
namespace {

using testing::ErrLogBed;
using testing::ManagerSettings;
using testing::plainBlock;

TEST(ErrLogDaemon, OffWithoutACycle) {
  const ManagerSettings cases[] = {{.cycle = 0}, {.present = false}, {.cycle = -3}};
  for (const ManagerSettings& settings : cases) {
    ErrLogBed bed(settings);
    ErrLogCollector* before = pErrLogCollector.load();
    char name[] = "QM1";
    char* parm = name;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ErrLogDaemon(&parm), 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ZVXMI208I Error Log monitoring feature turned off"), std::string::npos) << err;
    EXPECT_EQ(pErrLogCollector.load(), before) << "no collector is made";
  }
}

// Waits on the platform clock (scaled in tests) until done() or about `seconds`
// passed, yet never less than agf::kProcessWaitFloor of real time: the daemon
// thread runs in its own time.
template <typename F>
bool waitFor(F done, double seconds) {
  auto deadline = agf::processDeadlineAfterSeconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    agf::pollPause(std::chrono::milliseconds(100));
  }
  return true;
}

TEST(ErrLogDaemon, FollowsTheLogUntilShutdown) {
  // A long cycle: only the one-second steps can notice the shutdown in time.
  ErrLogBed bed({.cycle = 1000});
  bed.replace(bed.path("AVXERR01.LOG"), plainBlock("01/08/2009 06:53:18 PM", "OLD", "before the start"));
  char name[] = "QM1";
  char* parm = name;
  auto started = agf::now();
  std::thread monitor([&] { ErrLogDaemon(&parm); });
  ASSERT_TRUE(waitFor([] { return pErrLogCollector.load() != nullptr; }, 60));
  EXPECT_GE(agf::now() - started, std::chrono::seconds(5));
  pclExpHndlr->SetShutdown();
  auto shutdown = agf::now();
  monitor.join();
  delete pErrLogCollector.exchange(nullptr);  // one monitor per process; later tests start their own
  EXPECT_LT(agf::now() - shutdown, std::chrono::seconds(100));
  EXPECT_TRUE(bed.takePushed().empty());
}

TEST(ErrLogDaemon, ShutdownBeforeTheFirstRead) {
  ErrLogBed bed;
  pclExpHndlr->SetShutdown();
  char name[] = "QM1";
  char* parm = name;
  ErrLogCollector* before = pErrLogCollector.load();
  EXPECT_EQ(ErrLogDaemon(&parm), 0);
  EXPECT_EQ(pErrLogCollector.load(), before);
}

}  // namespace
}  // namespace zvx
