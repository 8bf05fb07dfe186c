#include "agf/child_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace agf {
namespace {

// A shell command in a child whose standard output is the returned pipe; its
// standard input is a pipe this process keeps open (closed by the caller).
struct Spawned {
  pid_t pid = -1;
  int output = -1;
  int input = -1;
};
Spawned spawnShell(const std::string& command) {
  int out[2], in[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> args{"/bin/sh", "-c", command};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Spawned s;
  if (posix_spawn(&s.pid, "/bin/sh", &actions, nullptr, argv.data(), environ) != 0) s.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(in[0]);
  s.output = out[0];
  s.input = in[1];
  return s;
}

// Whatever the child does, the reading ends by the bound on bytes or the
// deadline, and the child is reaped: killed when it wrote too much or ran on.
TEST(ChildReader, EndsAtTheOutputsEndItsBoundOrTheDeadline) {
  using namespace std::chrono_literals;
  struct Case {
    const char* what;
    const char* command;
    bool whole;        // ended by itself with its whole output read
    bool cut;          // wrote more than the bound
    const char* lines;  // the lines handed over, each followed by '|'
  } cases[] = {
      {"ends by itself", "printf 'one\\ntwo\\nthree'; exit 3", true, false, "one|two|"},
      {"writes without end", "exec yes", false, true, nullptr},
      {"never writes nor ends", "exec cat >/dev/null", false, false, ""},
      {"ends its output but runs on", "exec >/dev/null; exec cat", false, false, ""},
      {"stopped by a signal", "printf 'one\\n'; kill -STOP $$; echo never", false, false, "one|"},
  };
  for (const Case& c : cases) {
    Spawned s = spawnShell(c.command);
    ASSERT_GT(s.pid, 0) << c.what;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + 300ms;
    std::string lines;
    {
      ChildReader reader(s.pid, s.output, 4096);
      reader.readLines(deadline, [&](std::string_view line) {
        lines.append(line).append("|");
        return false;
      });
      EXPECT_EQ(reader.finish(deadline), c.whole) << c.what;
      EXPECT_EQ(reader.cut(), c.cut) << c.what;
      EXPECT_LE(reader.output().size(), 4096u) << c.what;
      if (c.whole) {
        EXPECT_EQ(reader.output(), "one\ntwo\nthree") << c.what;
        EXPECT_TRUE(WIFEXITED(reader.status()) && WEXITSTATUS(reader.status()) == 3) << c.what;
      } else {
        EXPECT_TRUE(WIFSIGNALED(reader.status())) << c.what << ": killed";
      }
    }
    close(s.input);
    if (c.lines != nullptr) {
      EXPECT_EQ(lines, c.lines) << c.what;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << c.what;
    EXPECT_EQ(waitpid(s.pid, nullptr, WNOHANG), -1) << c.what << ": reaped";
  }
}

// A reader that goes before its child has ended (a test that failed half
// way) kills and reaps it.
TEST(ChildReader, GoingKillsAndReapsTheChild) {
  Spawned s = spawnShell("exec cat");
  ASSERT_GT(s.pid, 0);
  { ChildReader reader(s.pid, s.output); }
  EXPECT_EQ(waitpid(s.pid, nullptr, WNOHANG), -1);
  close(s.input);
}

}  // namespace
}  // namespace agf
