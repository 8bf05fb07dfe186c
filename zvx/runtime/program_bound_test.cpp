// The programs the agent runs have a bound: one that never ends is ended at
// it and reaped. The test program runs on a fast clock (AGF_TIME_SCALE, set by
// ctest), so each bound passes at the floor of a wait on another process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "clock/clock.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/system_facts.h"
#include "zvx/runtime/testing/test_support.h"
#include "zvx/runtime/vx_tasks.h"

namespace zvx {
namespace {

TEST(ProgramBound, AProgramThatNeverEndsIsEndedAtItsBound) {
  ASSERT_LT(agf::timeScale(), 0.05) << "the bounds must fall to the floor on this clock";
  testing::TempDir dir;
  setenv("AGF_HOST_ROOT", dir.path().c_str(), 1);
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.path() + "/bin:" + savedPath).c_str(), 1);
  CMVXTasks tasks;
  std::string input = dir.write("hist/QMEVENTH", "rec1"), output = input + ".arc";
  const struct {
    const char* program;  // the stand-in's name
    std::function<int()> call;
    int result;
  } cases[] = {
      {"zhprloff", [&] { return tasks.archiveFile(input.data(), output.data(), nullptr); }, 0},
      {"ps", [] {
         std::string listing;
         return ReadProcessListing(listing);
       },
       kStartNoRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string pidFile = dir.path() + "/" + c.program + ".pid";
    // It writes a line, as the real one might, and then never ends.
    const std::string program = dir.write(std::string("bin/") + c.program,
                                          "#!/bin/sh\necho $$ > '" + pidFile + "'\necho PID\nexec sleep 100000\n");
    ASSERT_EQ(::chmod(program.c_str(), 0700), 0);
    std::future<int> done = std::async(std::launch::async, c.call);
    // Well past the bound, which is the floor of a wait on another process.
    const bool ended = done.wait_for(agf::kProcessWaitFloor * 4) == std::future_status::ready;
    pid_t child = 0;
    std::ifstream(pidFile) >> child;
    if (!ended && child > 0) ::kill(child, SIGKILL);  // releases a wait without a bound
    const int result = done.get();
    EXPECT_TRUE(ended);
    EXPECT_EQ(result, c.result);
    ASSERT_GT(child, 0);
    EXPECT_EQ(::kill(child, 0), -1) << "the program is ended and reaped";
    EXPECT_EQ(errno, ESRCH);
  }
  EXPECT_NE(tasks.lastStatus(), 0);
  setenv("PATH", savedPath.c_str(), 1);
  unsetenv("AGF_HOST_ROOT");
}

// A stop of the agent ends the program it waits for at once: the agent's end
// waits for the thread that runs it, and a stopped program (SIGSTOP) would
// otherwise hold it to the bound.
TEST(ProgramBound, AStopEndsTheProgramAtOnce) {
  testing::TempDir dir;
  setenv("AGF_HOST_ROOT", dir.path().c_str(), 1);
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.path() + "/bin:" + savedPath).c_str(), 1);
  CMVXTasks tasks;
  std::string input = dir.write("hist/QMEVENTH", "rec1"), output = input + ".arc";
  const struct {
    const char* program;  // the stand-in's name
    std::function<int()> call;
    int result;
  } cases[] = {
      {"zhprloff", [&] { return tasks.archiveFile(input.data(), output.data(), nullptr); }, 0},
      {"ps", [] {
         std::string listing;
         return ReadProcessListing(listing);
       },
       kStartNoRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string pidFile = dir.path() + "/" + c.program + ".pid";
    // It says who it is and stops itself.
    const std::string program = dir.write(std::string("bin/") + c.program,
                                          "#!/bin/sh\necho $$ > '" + pidFile + ".new'\nmv '" + pidFile + ".new' '" +
                                              pidFile + "'\nkill -STOP $$\n");
    ASSERT_EQ(::chmod(program.c_str(), 0700), 0);
    std::future<int> done = std::async(std::launch::async, c.call);
    pid_t child = 0;
    const auto started = std::chrono::steady_clock::now() + agf::kProcessWaitFloor / 3;
    while (child <= 0 && std::chrono::steady_clock::now() < started) {
      std::ifstream(pidFile) >> child;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    MAGFExceptionHandler::Get()->SetShutdown();
    // Well before the bound, which is the floor of a wait on another process.
    const bool ended = done.wait_for(agf::kProcessWaitFloor / 3) == std::future_status::ready;
    if (!ended && child > 0) ::kill(child, SIGKILL);  // releases a wait that ignores the stop
    EXPECT_EQ(done.get(), c.result);
    MAGFExceptionHandler::Get()->InitSignals();
    EXPECT_TRUE(ended);
    ASSERT_GT(child, 0);
    EXPECT_EQ(::kill(child, 0), -1) << "the program is ended and reaped";
    EXPECT_EQ(errno, ESRCH);
  }
  setenv("PATH", savedPath.c_str(), 1);
  unsetenv("AGF_HOST_ROOT");
}

}  // namespace
}  // namespace zvx
