// zvxmain started with a private PATH whose zvxlocal and zvxremote print what
// they were given.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "agf/child_output.h"

namespace {

struct LaunchResult {
  int status = -1;
  std::string output;
};

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zvxmain_launch.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    config_ = dir_ + "/agent.cfg";
  }
  void TearDown() override {
    for (const char* name : {"/zvxlocal", "/zvxremote", "/agent.cfg"}) unlink((dir_ + name).c_str());
    rmdir(dir_.c_str());
  }
  void installBuilds() {
    for (const char* name : {"/zvxlocal", "/zvxremote"}) {
      std::ifstream in(ARGV_ECHO, std::ios::binary);
      std::ofstream out(dir_ + name, std::ios::binary);
      out << in.rdbuf();
      out.close();
      chmod((dir_ + name).c_str(), 0700);
    }
  }
  LaunchResult launch(std::vector<std::string> args) {
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(pipeFds[1], 1);
      close(pipeFds[0]);
      setenv("PATH", dir_.c_str(), 1);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(ZVXMAIN, argv.data());
      _exit(127);
    }
    close(pipeFds[1]);
    agf::ChildReader launcher(pid, pipeFds[0]);
    EXPECT_TRUE(launcher.finish(std::chrono::steady_clock::now() + std::chrono::minutes(2)))
        << "zvxmain did not end, or wrote without end: killed";
    return {launcher.status(), launcher.output()};
  }
  std::string dir_;
  std::string config_;
};

TEST_F(LaunchTest, RemoteFileStartsRemoteBuildWithTheSameArguments) {
  installBuilds();
  std::ofstream(config_) << "SET MANAGER NAME(QM1) REMOTE(YES)\n";
  const LaunchResult run = launch({"zvxmain-as-called", config_, "extra", ""});
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_EQ(run.output, "zvxremote\nzvxmain-as-called\n" + config_ + "\nextra\n\n");
}

TEST_F(LaunchTest, LocalFileOrNoArgumentStartsLocalBuild) {
  installBuilds();
  std::ofstream(config_) << "SET MANAGER NAME(QM1)\n";
  EXPECT_EQ(launch({"zvxmain", config_}).output, "zvxlocal\nzvxmain\n" + config_ + "\n");
  EXPECT_EQ(launch({"zvxmain"}).output, "zvxlocal\nzvxmain\n");
  EXPECT_EQ(launch({"zvxmain", dir_ + "/missing.cfg"}).output, "zvxlocal\nzvxmain\n" + dir_ + "/missing.cfg\n");
}

// Whether the process waits to write to its standard error.
bool writingToStandardError(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string firstArgument;
  if (!(in >> number >> firstArgument)) return false;
  // In the write, or in the bounded wait for room before it (zvxmain polls nothing else).
  return (number == SYS_write && firstArgument == "0x2") || number == SYS_poll;
}

// A SIGTERM that reaches zvxmain before it has replaced itself is held and
// reaches the agent build, instead of killing the launcher: zvxmain is held
// in its trace of main's entry by a full standard-error pipe, stopped, then let go.
TEST_F(LaunchTest, AStopSentBeforeTheExecWaitsForTheAgentBuild) {
  installBuilds();
  std::ofstream(config_) << "SET MANAGER NAME(QM1)\n";
  int out[2], err[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  // Fill the standard-error pipe, so that zvxmain's first trace line waits.
  ASSERT_EQ(fcntl(err[1], F_SETFL, O_NONBLOCK), 0);
  std::string filler(4096, 'x');
  while (write(err[1], filler.data(), filler.size()) > 0) {
  }
  ASSERT_EQ(errno, EAGAIN);
  ASSERT_EQ(fcntl(err[1], F_SETFL, 0), 0);
  std::string config = config_;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    setenv("PATH", dir_.c_str(), 1);
    setenv("AGF_TRACE", "ZVXMAIN:flow", 1);
    char* const argv[] = {const_cast<char*>("zvxmain"), config.data(), nullptr};
    execv(ZVXMAIN, argv);
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  // Declared first, ended last: the launcher's guard has then ended zvxmain,
  // and with it the drain's read.
  std::thread drain;
  struct Join {
    std::thread& thread;
    int fd;
    ~Join() {
      if (thread.joinable()) thread.join();
      close(fd);
    }
  } joinDrain{drain, err[0]};
  agf::ChildReader launcher(pid, out[0]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  bool held = false;
  while (!(held = writingToStandardError(pid)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(held) << "zvxmain never wrote its trace";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  drain = std::thread([fd = err[0]] {
    char chunk[4096];
    while (read(fd, chunk, sizeof chunk) > 0) {
    }
  });
  ASSERT_TRUE(launcher.finish(deadline)) << "zvxmain did not end, or wrote without end: killed";
  ASSERT_TRUE(WIFEXITED(launcher.status())) << "killed by signal "
                                            << (WIFSIGNALED(launcher.status()) ? WTERMSIG(launcher.status()) : 0);
  EXPECT_EQ(WEXITSTATUS(launcher.status()), 0);
  EXPECT_EQ(launcher.output(), "zvxlocal\nzvxmain\n" + config_ + "\npending SIGTERM\n");
}

TEST_F(LaunchTest, MissingBuildEndsWithStatus255AndNoOutput) {
  const LaunchResult run = launch({"zvxmain", config_});
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 255);
  EXPECT_EQ(run.output, "");
}

}  // namespace
