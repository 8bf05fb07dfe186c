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
#include <vector>

#include "clock/clock.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/system_facts.h"
#include "zvx/runtime/testing/test_support.h"
#include "zvx/runtime/vx_tasks.h"

namespace zvx {
namespace {

// The two programs the agent runs, as stand-ins in a private root found
// first on the PATH; each case calls the agent's code that runs one.
class ProgramBound : public ::testing::Test {
 protected:
  struct Case {
    const char* program;  // the stand-in's name
    std::function<int()> call;
    int result;
  };

  void SetUp() override {
    setenv("AGF_HOST_ROOT", dir_.path().c_str(), 1);
    savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir_.path() + "/bin:" + savedPath_).c_str(), 1);
    input_ = dir_.write("hist/QMEVENTH", "rec1");
    output_ = input_ + ".arc";
    cases_ = {
        {"zhprloff", [this] { return tasks_.archiveFile(input_.data(), output_.data(), nullptr); }, 0},
        {"ps", [] {
           std::string listing;
           return ReadProcessListing(listing);
         },
         kStartNoRead},
    };
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    unsetenv("AGF_HOST_ROOT");
  }

  // Puts the stand-in for program in the root's bin folder.
  void install(const char* program, const std::string& script) {
    const std::string path = dir_.write(std::string("bin/") + program, script);
    ASSERT_EQ(::chmod(path.c_str(), 0700), 0);
  }

  testing::TempDir dir_;
  std::string savedPath_;
  CMVXTasks tasks_;
  std::string input_, output_;
  std::vector<Case> cases_;
};

TEST_F(ProgramBound, AProgramThatNeverEndsIsEndedAtItsBound) {
  ASSERT_LT(agf::timeScale(), 0.05) << "the bounds must fall to the floor on this clock";
  for (const Case& c : cases_) {
    SCOPED_TRACE(c.program);
    const std::string pidFile = dir_.path() + "/" + c.program + ".pid";
    // It writes a line, as the real one might, and then never ends.
    ASSERT_NO_FATAL_FAILURE(install(c.program, "#!/bin/sh\necho $$ > '" + pidFile + "'\necho PID\nexec sleep 100000\n"));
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
  EXPECT_NE(tasks_.lastStatus(), 0);
}

// A stop of the agent ends the program it waits for at once: the agent's end
// waits for the thread that runs it, and a stopped program (SIGSTOP) would
// otherwise hold it to the bound.
TEST_F(ProgramBound, AStopEndsTheProgramAtOnce) {
  for (const Case& c : cases_) {
    SCOPED_TRACE(c.program);
    const std::string pidFile = dir_.path() + "/" + c.program + ".pid";
    // It says who it is and stops itself.
    ASSERT_NO_FATAL_FAILURE(install(c.program, "#!/bin/sh\necho $$ > '" + pidFile + ".new'\nmv '" + pidFile +
                                                   ".new' '" + pidFile + "'\nkill -STOP $$\n"));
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
}

}  // namespace
}  // namespace zvx
