// Running the product's programs: a time limit and the agent's shutdown end
// the program with everything it started in its group, a run asked for during
// the shutdown does not start, and a process left holding the output is not
// waited for.
#include "zbn/discovery/spawn.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "agf/ras1.h"
#include "zbn/discovery/testing/discovery_root.h"
#include "zbn/runtime/testing/agent_double.h"

namespace zbn {
namespace {

using testing::AgentDouble;
using testing::DiscoveryRoot;
using namespace std::chrono_literals;

// Generous real bounds for a loaded machine; the programs below run 1000 s.
constexpr auto kRealBound = 60s;

pid_t pidIn(const std::string& path) {
  std::ifstream in(path);
  long pid = 0;
  in >> pid;
  return static_cast<pid_t>(pid);
}

// Runs and is not a zombie waiting for its parent.
bool alive(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kRealBound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class Programs : public ::testing::Test {
 protected:
  void SetUp() override {
    RAS1_Configure("*:0");
    agent_.install();
  }
  void TearDown() override {
    for (const char* name : {"/shell.pid", "/sleep.pid"}) {
      const pid_t pid = pidIn(root_.path(name));
      if (pid > 1 && alive(pid)) kill(pid, SIGKILL);
    }
    agent_.uninstall();
  }
  // A shell that notes its own and its child's process id, then waits for a
  // child that sleeps 1000 seconds.
  std::vector<std::string> hangingShell() const {
    return {"/bin/sh", "-c", "echo $$ > \"$1/shell.pid\"; echo started; sleep 1000 & echo $! > \"$1/sleep.pid\"; wait",
            "sh", root_.root()};
  }
  bool bothNoted() const { return pidIn(root_.path("/sleep.pid")) > 1 && pidIn(root_.path("/shell.pid")) > 1; }

  DiscoveryRoot root_;
  AgentDouble agent_;
};

TEST_F(Programs, TheTimeLimitEndsTheProgramAndWhatItStarted) {
  std::string output;
  const auto start = std::chrono::steady_clock::now();
  const int status = ZBN_RunProgramUntil(hangingShell(), &output, 1024, std::chrono::steady_clock::now() + 5s);
  EXPECT_EQ(status, kProgramEnded);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kRealBound);
  // Whatever the shell got to before its time ran out went with it.
  if (bothNoted()) {
    EXPECT_EQ(output, "started\n") << "what it wrote before";
    EXPECT_TRUE(eventually([&] { return !alive(pidIn(root_.path("/sleep.pid"))); })) << "its child went with it";
    EXPECT_FALSE(alive(pidIn(root_.path("/shell.pid"))));
  }
}

TEST_F(Programs, TheAgentsShutdownEndsARunningProgramAndStartsNoOther) {
  std::atomic<int> status{0};
  std::atomic<bool> returned{false};
  std::thread run([&] {
    status = ZBN_RunProgram(hangingShell(), nullptr, 0, kAdministrationCommandSeconds);
    returned = true;
  });
  ASSERT_TRUE(eventually([&] { return bothNoted(); }));
  agent_.shutdown = 1;
  EXPECT_TRUE(eventually([&] { return returned.load(); })) << "the run still waits for its program";
  run.join();
  EXPECT_EQ(status.load(), kProgramEnded);
  EXPECT_TRUE(eventually([&] { return !alive(pidIn(root_.path("/sleep.pid"))); }));
  EXPECT_FALSE(alive(pidIn(root_.path("/shell.pid"))));

  const std::string marker = root_.path("/ran");
  EXPECT_EQ(ZBN_RunProgram({"/bin/sh", "-c", "echo > \"$1\"", "sh", marker}, nullptr, 0, 60), kProgramEnded);
  struct stat info {};
  EXPECT_NE(stat(marker.c_str(), &info), 0) << "nothing starts while the agent shuts down";
  agent_.shutdown = 0;
}

TEST_F(Programs, AProcessLeftHoldingTheOutputIsNotWaitedFor) {
  std::string output;
  const auto start = std::chrono::steady_clock::now();
  const int status = ZBN_RunProgram(
      {"/bin/sh", "-c", "echo $$ > \"$1/shell.pid\"; echo out; sleep 1000 & echo $! > \"$1/sleep.pid\"", "sh",
       root_.root()},
      &output, 1024, kDiscoveryProgramSeconds);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(output, "out\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, kRealBound);
  EXPECT_TRUE(alive(pidIn(root_.path("/sleep.pid")))) << "a program that ended is not hunted down";
}

}  // namespace
}  // namespace zbn
