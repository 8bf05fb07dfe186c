// A benchmark program that aborts leaves no folder and no process behind: its
// parent (cleanup_parent.cpp) removes and ends them; and what it printed on its
// standard output before the abort is not lost.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "agf/child_wait.h"

namespace {

// The test's own temporary directory, and whatever the probe left, removed and
// ended also when an expectation fails.
struct Leftovers {
  std::string directory;
  std::string folder;
  pid_t daemon = 0;
  ~Leftovers() {
    if (daemon > 0) kill(daemon, SIGKILL);
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    std::filesystem::remove_all(directory, ignored);
  }
};

bool running(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

TEST(CleanupParent, AnAbortedProgramLeavesNoFolderNoProcessAndKeepsItsOutput) {
  Leftovers left;
  left.directory = (std::filesystem::temp_directory_path() / "cleanup-test.XXXXXX").string();
  ASSERT_NE(mkdtemp(left.directory.data()), nullptr);
  const std::string report = left.directory + "/report", output = left.directory + "/output";
  const pid_t probe = fork();
  if (probe == 0) {
    // Its standard output a file, as under ctest: fully buffered unless the
    // parent says otherwise.
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) _exit(127);
    dup2(out, 1);
    setenv("TMPDIR", left.directory.c_str(), 1);
    execl(CLEANUP_PARENT_PROBE, CLEANUP_PARENT_PROBE, report.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(probe, 0);
  int status = 0;
  ASSERT_TRUE(agf::reapBy(probe, std::chrono::steady_clock::now() + std::chrono::seconds(120), status))
      << "the probe did not end within two minutes: killed";

  std::ifstream in(report);
  std::string temporary;
  ASSERT_TRUE(in >> temporary >> left.folder >> left.daemon) << "the probe wrote no report";
  // It exits as the program ended: by SIGABRT.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGABRT) << "status " << status;
  EXPECT_NE(temporary, left.directory) << "the program ran in a temporary directory of its own";
  EXPECT_FALSE(std::filesystem::exists(temporary)) << temporary;
  EXPECT_FALSE(std::filesystem::exists(left.folder)) << left.folder;
  EXPECT_FALSE(running(left.daemon)) << "process " << left.daemon;
  // What it printed before the abort is on its output, not lost in a buffer.
  std::ifstream printed(output);
  const std::string text((std::istreambuf_iterator<char>(printed)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("probe: printed before the abort\n"), std::string::npos) << text;
}

}  // namespace
