// The signal policy in child processes: each case starts its own process, so
// the signal thread, the handlers and the counts start from nothing.
#include "zbn/runtime/signal_policy.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>
#include <cstdio>
#include <thread>

#include "agf/testing/child_status.h"
#include "agf/testing/full_pipe.h"
#include "zbn/runtime/testing/agent_double.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/runtime/exception_handler.h"
#include "zbn/runtime/logger.h"

namespace zbn {
namespace {

using testing::AgentDouble;

// The child re-runs the test from its start: the message log's path is made
// once by the parent and handed to the child in the environment.
class SignalPolicy : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* inherited = getenv("ZBN_SIGNAL_TEST_DIR");
    if (inherited != nullptr) {
      directory_ = inherited;
      return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "zbnsigXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    setenv("ZBN_SIGNAL_TEST_DIR", directory_.c_str(), 1);
    setenv("AGF_MESSAGE_LOG", (directory_ + "/messages.log").c_str(), 1);
    parent_ = true;
  }
  void TearDown() override {
    if (!parent_) return;
    unsetenv("ZBN_SIGNAL_TEST_DIR");
    unsetenv("AGF_MESSAGE_LOG");
    std::filesystem::remove_all(directory_);
  }
  // The child's messages: "ID text" per line.
  std::vector<std::string> childMessages() const {
    std::vector<std::string> result;
    for (const std::string& line : testing::readLogLines(directory_ + "/messages.log"))
      result.push_back(line.substr(0, 8) + (line.size() > 11 ? " " + line.substr(11) : ""));
    return result;
  }
  std::string directory_;
  bool parent_ = false;
};

// In the child: the logger and the handler for main.
void startAgentSide() {
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  setenv("ZBN_MSG_PATH", testing::catalogueDirectory(), 1);
  pExcHndlr = ZBN_Exception_Handler::getHandler();
  pExcHndlr->initThreadHandlers();
  pLogger = new ZBN_Logger;
}

// Waits (real time, bounded) until the condition holds.
template <class Condition>
void waitUntil(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(SignalPolicy, HangupAndFileSizeAreLoggedAndIgnored) {
  EXPECT_EXIT(
      {
        startAgentSide();
        AgentDouble agent;
        agent.install();
        kill(getpid(), SIGHUP);
        waitUntil([&] { return testing::readLogLines(directory_ + "/messages.log").size() == 1; });
        kill(getpid(), SIGXFSZ);
        // The signal thread clears the external signal just after it has logged the message.
        waitUntil([&] {
          return testing::readLogLines(directory_ + "/messages.log").size() == 2 && ExternalSignal.load() == 0;
        });
        std::fprintf(stderr, "shutdown %d external %d\n", agent.isShutdown(), ExternalSignal.load());
        std::fflush(stderr);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "shutdown 0 external 0\n$");
  EXPECT_EQ(childMessages(), (std::vector<std::string>{
                                 "ZBNA006I (zbnaexhd.012) Signal received and ignored: Hangup.",
                                 "ZBNA006I (zbnaexhd.012) Signal received and ignored: File size limit exceeded."}));
}

TEST_F(SignalPolicy, TheTenthConsecutiveInterruptEndsTheProcess) {
  EXPECT_EXIT(
      {
        startAgentSide();
        AgentDouble agent;  // its shutdown begins and never ends
        agent.install();
        for (int i = 1; i <= 9; ++i) {
          kill(getpid(), SIGINT);
          waitUntil([&] { return signalNum.load() == i; });
        }
        kill(getpid(), SIGINT);
        waitUntil([] { return false; });  // the signal thread ends the process
        _exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  std::vector<std::string> expected = {
      "ZBNA005E (zbnaexhd.008) The agent ends because of the event: Ctrl-C Detected.",
      "ZBNA014I (zbnaexhd.009) Agent termination required; see previous messages."};
  for (int i = 2; i <= 10; ++i) {
    expected.push_back(expected[0]);
    expected.push_back(expected[1]);
    expected.push_back("ZBNA012I (zbnaexhd.010) Agent shutdown is already in progress.");
  }
  expected.push_back(
      "ZBNA155E (zbnaexhd.014) ZBNAgent has been exited because the same signal arrived 10 times and it has not "
      "shut down normally.");
  EXPECT_EQ(childMessages(), expected);
}

TEST_F(SignalPolicy, AlternatingSignalsNeverReachTheCount) {
  EXPECT_EXIT(
      {
        startAgentSide();
        AgentDouble agent;
        agent.install();
        for (int i = 0; i < 24; ++i) {
          const int signal = i % 2 == 0 ? SIGINT : SIGQUIT;
          kill(getpid(), signal);
          waitUntil([&] { return signalID.load() == signal; });
        }
        std::fprintf(stderr, "still running, count %d, shutdown requests %d\n", signalNum.load(),
                     agent.shutdownRequests.load());
        std::fflush(stderr);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "still running, count 1, shutdown requests 1\n$");
}

TEST_F(SignalPolicy, InterruptBeforeMainEndsWithStatus1) {
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        raise(SIGINT);  // the handler installed with the exception handler, before main
        _exit(0);
      },
      ::testing::ExitedWithCode(1),
      "^<Cntl-C> detected, program terminating\n"
      "Exception occurred and logger unavailable.  Exception = 5, Parm = Ctrl-C Detected.\n"
      "Agent termination required; see previous messages.\n$");
}

TEST_F(SignalPolicy, AFaultEndsTheProcessWithItsSignal) {
  EXPECT_EXIT(
      {
        startAgentSide();
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
        _exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "ZBNAgent fatal signal: Memory Access Violation, program ending");
}

// Nobody reads the stream a handler writes to (the operator's tool stopped
// reading, the pipe is full): what the handler writes there is dropped, not
// waited for, and the process ends as it would otherwise, instead of hanging
// in signal context.
TEST_F(SignalPolicy, AHandlerEndsTheProcessWhenNobodyReadsItsOutput) {
  struct Case {
    const char* name;
    int stream;  // the one made a full pipe
    void (*run)();
    bool killed;  // by the signal, else exited
    int number;   // the signal or the exit status
  };
  const Case cases[] = {
      {"a fault", STDERR_FILENO,
       [] {
         startAgentSide();
         void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         *static_cast<volatile int*>(page) = 1;
       },
       true, SIGSEGV},
      {"an interrupt before main", STDOUT_FILENO, [] { raise(SIGINT); }, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    agf::testing::FullPipe output;
    ASSERT_TRUE(output.full());
    const int status = agf::testing::statusOfChild(
        [&] {
          std::fflush(stdout);
          dup2(output.writeEnd(), c.stream);
          c.run();
        },
        std::chrono::seconds(30));
    ASSERT_NE(status, -1) << "still running after 30 seconds";
    if (c.killed)
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.number) << "wait status " << status;
    else
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.number) << "wait status " << status;
  }
}

TEST_F(SignalPolicy, APipeWriteFailsWithEpipeInsteadOfEndingTheAgent) {
  EXPECT_EXIT(
      {
        startAgentSide();
        AgentDouble agent;
        agent.install();
        int fds[2];
        if (pipe(fds) != 0) _exit(2);
        close(fds[0]);
        errno = 0;
        const ssize_t n = write(fds[1], "x", 1);
        const int error = errno;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::fprintf(stderr, "write %d errno %d shutdown %d\n", static_cast<int>(n), error, agent.isShutdown());
        std::fflush(stderr);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "write -1 errno 32 shutdown 0\n$");
}

TEST_F(SignalPolicy, ASegmentationSignalSentToTheProcessTerminatesAndRestoresTheDefault) {
  EXPECT_EXIT(
      {
        startAgentSide();
        AgentDouble agent;
        agent.install();
        kill(getpid(), SIGSEGV);
        waitUntil([&] { return signalNum.load() == 1; });
        struct sigaction current {};
        sigaction(SIGSEGV, nullptr, &current);
        std::fprintf(stderr, "default %d shutdown %d\n", current.sa_handler == SIG_DFL ? 1 : 0, agent.isShutdown());
        std::fflush(stderr);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "default 1 shutdown 1\n$");
  EXPECT_EQ(childMessages(), (std::vector<std::string>{
                                 "ZBNA005E (zbnaexhd.008) The agent ends because of the event: Memory Access Violation.",
                                 "ZBNA014I (zbnaexhd.009) Agent termination required; see previous messages."}));
}

}  // namespace
}  // namespace zbn
