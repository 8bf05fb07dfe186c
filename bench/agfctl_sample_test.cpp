// agfctl_sample_bench bounds its wait for each agfctl it starts: an agfctl that
// never ends (here a stand-in that holds its output open and sleeps) is killed
// within the bound, and the benchmark ends with an error that says so.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "agf/child_wait.h"

namespace {

// The test's directory, and the benchmark if it still runs, removed and ended
// also when an expectation fails.
struct Guard {
  std::string directory;
  pid_t bench = 0;
  ~Guard() {
    if (bench > 0) {
      kill(bench, SIGKILL);
      waitpid(bench, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
};

TEST(AgfctlSampleBench, AnAgfctlThatNeverEndsIsKilledWithinTheBound) {
  Guard guard;
  guard.directory = (std::filesystem::temp_directory_path() / "agfctl-sample-test.XXXXXX").string();
  ASSERT_NE(mkdtemp(guard.directory.data()), nullptr);
  const std::string hang = guard.directory + "/agfctl", errors = guard.directory + "/stderr";
  std::ofstream(hang) << "#!/bin/sh\nexec sleep 600\n";
  std::filesystem::permissions(hang, std::filesystem::perms::owner_all);

  guard.bench = fork();
  if (guard.bench == 0) {
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (err < 0) _exit(127);
    dup2(err, 2);
    execl(AGFCTL_SAMPLE_BENCH, AGFCTL_SAMPLE_BENCH, "--runs", "1", "--bound", "1", "--agfctl", hang.c_str(), "10",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(guard.bench, 0);
  // Ample for a one-second bound on a loaded machine; without a bound the
  // benchmark would wait for the stand-in's ten minutes.
  int status = 0;
  const bool ended = agf::reapBy(guard.bench, std::chrono::steady_clock::now() + std::chrono::seconds(120), status);
  guard.bench = 0;
  ASSERT_TRUE(ended) << "the benchmark did not end: its wait for agfctl has no bound";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
  std::ifstream in(errors);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(said.find(hang + " did not end within 1 s: killed"), std::string::npos) << said;
}

// Every number of the command line is read whole: junk, a sign, zero or an
// empty value is refused with the usage (exit 2), not read as far as it goes.
TEST(AgfctlSampleBench, NumbersWithJunkAndOptionsGivenTwiceAreRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bound", "1x", "10"}, {"--bound", "0", "10"}, {"--bound", "", "10"}, {"--runs", "-1", "10"},
      {"--runs", "1", "12abc"}, {"--runs", "1", "+10"}, {"--runs", "1", "99999999999"},
      {"--runs", "1", "--runs", "3", "10"}, {"--bound", "5", "--bound", "7", "10"},
      {"--agfctl", "/bin/true", "--agfctl", "/bin/false", "10"},
  };
  for (const std::vector<std::string>& args : cases) {
    std::vector<char*> argv{const_cast<char*>(AGFCTL_SAMPLE_BENCH)};
    std::string shown;
    for (const std::string& a : args) {
      argv.push_back(const_cast<char*>(a.c_str()));
      shown += " " + a;
    }
    argv.push_back(nullptr);
    const pid_t bench = fork();
    if (bench == 0) {
      const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
      dup2(null, 1);
      dup2(null, 2);
      execv(AGFCTL_SAMPLE_BENCH, argv.data());
      _exit(127);
    }
    ASSERT_GT(bench, 0);
    int status = 0;
    ASSERT_TRUE(agf::reapBy(bench, std::chrono::steady_clock::now() + std::chrono::seconds(120), status))
        << shown << ": the benchmark did not end: killed";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << shown;
  }
}

}  // namespace
