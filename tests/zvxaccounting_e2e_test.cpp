// End to end: the agent (zvxlocal) with ACCOUNTINGINFO(REMOVE) takes the
// accounting messages that the middleware's programs caused off the stand-in
// queue manager's accounting queue.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "vx/testing/vx_test_fixture.h"
#include "zvx_agent_process.h"

namespace {

using zvxtest::Agent;

const char* kQM = "QMACE";

class AccountingEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = installation_.root() + "/agent";
    std::filesystem::create_directories(dir_);
    // The framework's socket lives there: only its owner may use the directory.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
    installation_.createAndStart(kQM);
    ASSERT_EQ(installation_.run("strvxcsv", {kQM}).exitCode, 0);
    script("ALTER QMGR CMDLEVEL(600) ACCTVXI(ON) ACCTQ(ON)\nDEFINE QLOCAL(ACCT.ONE)\n");
  }
  std::string script(const std::string& text) {
    const vx::test::RunResult r = installation_.run("runvxsc", {kQM}, text);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
  }
  // The accounting queue's depth as DISPLAY shows it (the stand-in shows the
  // current depth by its attribute number, 3); -1 when it is not shown.
  int accountingDepth() {
    const std::string shown = script("DISPLAY QLOCAL(SYSTEM.ADMIN.ACCOUNTING.QUEUE) CURDEPTH\n");
    std::smatch depth;
    return std::regex_search(shown, depth, std::regex("\n *3\\((\\d+)\\)")) ? std::stoi(depth[1]) : -1;
  }

  vx::test::Installation installation_;
  std::string dir_;
};

TEST_F(AccountingEndToEnd, TheAgentEmptiesTheAccountingQueue) {
  ASSERT_EQ(installation_.run("vxsput", {"-n", "3", "ACCT.ONE", kQM}).exitCode, 0);
  ASSERT_EQ(installation_.run("vxsget", {"ACCT.ONE", kQM}).exitCode, 0);
  ASSERT_GE(accountingDepth(), 2) << "one VXI and one queue message of each program at least";

  const std::string config = dir_ + "/agent.cfg";
  std::ofstream(config) << "SET MANAGER NAME(" << kQM << ") ACCOUNTINGINFO(REMOVE)\n"
                        << "PERFORM STARTMON SAMPINT(60)\n";
  Agent agent({ZVXLOCAL, config}, dir_);
  ASSERT_TRUE(agent.waitFor("ZVXMI125I")) << agent.output();
  // An agent that the framework refused ends right after its initialisation;
  // its connection's own accounting would then be all that changed.
  ASSERT_FALSE(agent.exited()) << agent.output();
  // Polls (generous real time): the agent reads the queue once per sample.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  int depth = accountingDepth();
  while (depth != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    depth = accountingDepth();
  }
  EXPECT_EQ(depth, 0) << agent.output();
  agent.signal(SIGINT);
  EXPECT_EQ(agent.exitStatus(3000), 0) << agent.output();
}

}  // namespace
