// zvxmain started with a private PATH whose zvxlocal and zvxremote print what
// they were given.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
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

TEST_F(LaunchTest, MissingBuildEndsWithStatus255AndNoOutput) {
  const LaunchResult run = launch({"zvxmain", config_});
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 255);
  EXPECT_EQ(run.output, "");
}

}  // namespace
