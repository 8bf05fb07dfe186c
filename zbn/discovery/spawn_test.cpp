// Running the product's programs: a time limit and the agent's shutdown end
// the program with everything it started in its group, a run asked for during
// the shutdown does not start, a process left holding the output is not
// waited for, and what a program writes reaches the agent's streams bounded,
// without holding the run once the agent stops.
#include "zbn/discovery/spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "agf/error_output.h"
#include "agf/ras1.h"
#include "agf/testing/child_status.h"
#include "agf/testing/full_pipe.h"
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

bool eventually(const std::function<bool()>& condition, std::chrono::steady_clock::duration bound = kRealBound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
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

// What a program writes into the agent's own streams (an administration
// command's standard output and error, another program's standard error) is
// kept to its first kLoggedOutputBytes, followed by a line that says how much
// was left out: a program that writes without end cannot fill the agent's log.
TEST_F(Programs, WhatAProgramWritesIntoTheAgentsLogIsBounded) {
  const std::string megabyte = "head -c 1048576 /dev/zero | tr '\\0' ";
  struct Case {
    const char* name;
    bool captured;   // its standard output is the caller's
    int stream;      // the agent's stream it reaches
    std::string script;
    uint64_t written;  // bytes that reach the agent's stream
    std::string whole;  // what the log holds when nothing is left out
  } cases[] = {
      {"administration command, both streams", false, STDOUT_FILENO, megabyte + "o; " + megabyte + "e >&2", 2u << 20,
       ""},
      {"other program, its standard error", true, STDERR_FILENO, "echo kept; " + megabyte + "e >&2", 1u << 20, ""},
      {"a short output", false, STDOUT_FILENO, "echo one; echo two >&2", 8, "one\ntwo\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = root_.path("/captured.XXXXXX");
    const int fd = mkstemp(file.data());
    ASSERT_GE(fd, 0);
    // The agent's stream it should reach goes to the file, the other one nowhere.
    const int other = c.stream == STDOUT_FILENO ? STDERR_FILENO : STDOUT_FILENO;
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int saved = dup(c.stream), savedOther = dup(other);
    ASSERT_GE(saved, 0);
    ASSERT_GE(savedOther, 0);
    std::fflush(nullptr);
    dup2(fd, c.stream);
    dup2(nowhere, other);
    std::string output;
    const int status = ZBN_RunProgram({"/bin/sh", "-c", c.script}, c.captured ? &output : nullptr, 1024,
                                      kDiscoveryProgramSeconds);
    dup2(saved, c.stream);
    dup2(savedOther, other);
    for (int descriptor : {saved, savedOther, nowhere, fd}) close(descriptor);
    EXPECT_EQ(status, 0);
    if (c.captured) {
      EXPECT_EQ(output, "kept\n");
    }
    std::ifstream in(file, std::ios::binary);
    const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!c.whole.empty()) {
      EXPECT_EQ(logged, c.whole);
      continue;
    }
    // The kept part ends inside a line: the notice starts a line of its own.
    const std::string line =
        "\n/bin/sh: " + std::to_string(c.written - kLoggedOutputBytes) + " more bytes of its output left out\n";
    ASSERT_EQ(logged.size(), kLoggedOutputBytes + line.size());
    EXPECT_EQ(logged.substr(kLoggedOutputBytes), line);
  }
}

// The agent's standard output and error on a pipe that nobody reads: what a
// program wrote there waits only as the agent's own lines do, and the agent's
// stop (which ends every such wait) ends the run at once. Each case runs in a
// child of its own, awaited with a bound, since the writer's state is the
// process's and a run held for ever must fail the test rather than hang it.
TEST_F(Programs, AStreamNobodyReadsHoldsNoRunOnceTheAgentStops) {
  const std::string dump = "head -c 104857600 /dev/zero; ";
  struct Case {
    const char* name;
    bool captured;  // its standard output is the caller's
    std::string script;
  } cases[] = {
      {"administration command, 100 MB on both streams", false, dump + "head -c 104857600 /dev/zero >&2"},
      {"profile script, 200 KB on its standard error", true, "echo kept; head -c 204800 /dev/zero >&2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    agf::testing::FullPipe stream;
    ASSERT_TRUE(stream.full());
    const std::string ended = root_.path("/ended");
    unlink(ended.c_str());
    // Exit codes of the child: 2 the program did not end, 3 the run still
    // waits after the stop, 4 the run gave another status or output.
    const int status = agf::testing::statusOfChild(
        [&] {
          dup2(stream.writeEnd(), STDOUT_FILENO);
          dup2(stream.writeEnd(), STDERR_FILENO);
          std::string output;
          std::atomic<int> result{-2};
          std::thread run([&] {
            result = ZBN_RunProgram({"/bin/sh", "-c", c.script + "; : > \"$1\"", "sh", ended},
                                    c.captured ? &output : nullptr, 1024, kAdministrationCommandSeconds);
          });
          struct stat info {};
          const bool programEnded = eventually([&] { return stat(ended.c_str(), &info) == 0; });
          // What the agent's stop does first.
          agf::endOutputWaits();
          agent_.shutdown = 1;
          // Far less than the writer's patience of 60 seconds (real time here).
          if (!eventually([&] { return result.load() != -2; }, 10s)) _exit(3);  // still held: no join
          run.join();
          if (!programEnded) _exit(2);
          if (c.captured ? output != "kept\n" : result.load() != kProgramEnded && result.load() != 0) _exit(4);
          _exit(0);
        },
        2 * kRealBound);
    EXPECT_EQ(status, 0) << (status == -1 ? "the child did not end" : "exit status " + std::to_string(status >> 8));
  }
}

}  // namespace
}  // namespace zbn
