// End-to-end tests against zvxlocal on a stand-in queue manager: the queue
// manager with its command server and the test's objects, the agent started
// from a command file in a private directory at a time scale of its own, and
// agfctl samples through the agent's socket. The agent is killed when the test
// ends while it still runs.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agf_rows.h"
#include "agf_test_process.h"
#include "vx/testing/vx_test_fixture.h"

namespace agftest {

class LocalAgentTest : public ::testing::Test {
 protected:
  // The agent's clock runs at this scale (the test's own may differ).
  static constexpr double kAgentScale = 0.1;

  // Starts the agent with "SET MANAGER NAME(qmgr)<managerOptions>" and
  // "PERFORM STARTMON SAMPINT(300)<monitorOptions>", and waits until the
  // ready sample (table, then agfctl options) gives a row.
  void startLocalAgent(const char* qmgr, const char* objects, const std::string& managerOptions,
                       const std::string& monitorOptions, const std::vector<std::string>& readySample) {
    installation_.createAndStart(qmgr);
    ASSERT_EQ(installation_.run("strvxcsv", {qmgr}).exitCode, 0);
    const vx::test::RunResult defined = installation_.run("runvxsc", {qmgr}, objects);
    ASSERT_EQ(defined.exitCode, 0) << defined.output;
    const std::string dir = installation_.root() + "/agent";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    socket_ = dir + "/agf.sock";
    const std::string commandFile = dir + "/agent.cfg";
    std::ofstream(commandFile) << "SET MANAGER NAME(" << qmgr << ")" << managerOptions
                               << "\nPERFORM STARTMON SAMPINT(300)" << monitorOptions << "\n";
    {
      const vx::test::ScopedTimeScale agentClock(std::to_string(kAgentScale));
      agent_ = std::make_unique<Process>(std::vector<std::string>{ZVXLOCAL, commandFile}, socket_);
    }
    std::vector<std::string> command{AGFCTL, "--json", "sample"};
    command.insert(command.end(), readySample.begin(), readySample.end());
    ASSERT_TRUE(waitFor([&] { return !parseRows(Process(command, socket_).finish(3000).out).empty(); }))
        << "no first sample; agent: " << agent_->finish(10).out;
  }

  // Polls (generous real time) until the condition holds; false when the agent ended.
  template <class Condition>
  bool waitFor(Condition condition) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!agent_->running()) return false;
      if (condition()) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }

  vx::test::Installation installation_;
  std::string socket_;
  std::unique_ptr<Process> agent_;
};

}  // namespace agftest
