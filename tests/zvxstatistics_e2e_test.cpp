// End to end: the queue-manager agent (zvxlocal) with STATISTICSINFO(BROWSE)
// reads the statistics messages a stand-in queue manager writes at the end of
// a statistics interval; the messages stay on their queue and the agent's
// detailed trace shows each one read once.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "clock/clock.h"
#include "vx/testing/vx_test_fixture.h"
#include "zvx_agent_process.h"

namespace {

using namespace std::chrono_literals;
using zvxtest::Agent;
using zvxtest::countOf;

constexpr char kQMgr[] = "QMSTATE";
constexpr char kSetUp[] =
    "ALTER QMGR CMDLEVEL(600) STATVXI(ON) STATQ(ON) STATINT(99999999)\n"
    "DEFINE QLOCAL(STAT.ONE)\n";
// Printed by the parse of each VXI and each queue statistics message.
constexpr char kVXIRecord[] = "VXI statistics handle";
constexpr char kQueueRecord[] = "Queue statistics objects";

TEST(StatisticsEndToEnd, ABrowsingAgentReadsEachMessageOnceAndLeavesThem) {
  vx::test::Installation installation;
  installation.createAndStart(kQMgr);
  ASSERT_EQ(installation.run("strvxcsv", {kQMgr}).exitCode, 0);
  const vx::test::RunResult defined = installation.run("runvxsc", {kQMgr}, kSetUp);
  ASSERT_EQ(defined.exitCode, 0) << defined.output;
  const std::string dir = installation.root() + "/agent";
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  const std::string config = dir + "/agent.cfg";
  std::ofstream(config) << "SET MANAGER NAME(" << kQMgr << ") STATISTICSINFO(BROWSE)\n"
                        << "PERFORM STARTMON SAMPINT(60)\n";
  setenv("AGF_TRACE", "zvxstat:detail", 1);
  Agent agent({ZVXLOCAL, config}, dir);
  unsetenv("AGF_TRACE");
  ASSERT_TRUE(agent.waitFor("ZVXMI197I")) << agent.output();

  ASSERT_EQ(installation.run("vxsput", {"-n", "3", "STAT.ONE", kQMgr}).exitCode, 0);
  ASSERT_EQ(installation.run("vxtestsw", {"-m", kQMgr, "interval"}).exitCode, 0);
  ASSERT_TRUE(agent.waitFor(kVXIRecord)) << agent.output();
  ASSERT_TRUE(agent.waitFor(kQueueRecord)) << agent.output();
  // Several more sample intervals (60 clock seconds each) pass without a new message.
  agf::sleepFor(600s);
  EXPECT_EQ(countOf(agent.output(), kVXIRecord), 1u) << agent.output();
  EXPECT_EQ(countOf(agent.output(), kQueueRecord), 1u) << agent.output();

  const vx::test::RunResult depth =
      installation.run("runvxsc", {kQMgr}, "DISPLAY QLOCAL(SYSTEM.ADMIN.STATISTICS.QUEUE) CURDEPTH\n");
  EXPECT_NE(depth.output.find("\n   3(2)\n"), std::string::npos) << "both messages stay: " << depth.output;
}

}  // namespace
