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
#include <thread>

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
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (waitpid(guard.bench, &status, WNOHANG) != guard.bench) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the benchmark did not end: its wait has no bound";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  guard.bench = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
  std::ifstream in(errors);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(said.find(hang + " did not end within 1 s: killed"), std::string::npos) << said;
}

}  // namespace
