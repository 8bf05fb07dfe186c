#include "agf/child_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "agf/spawn_program.h"
#include "clock/clock.h"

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
  const ExecArgs exec({"/bin/sh", "-c", command});
  Spawned s;
  s.pid = spawnProgram(exec, {.in = in[0], .out = out[1]});
  close(out[1]);
  close(in[0]);
  s.output = out[0];
  s.input = in[1];
  return s;
}

// Waits (30 s of real time at most) until the child has stopped itself.
bool waitUntilStopped(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  const std::string statPath = "/proc/" + std::to_string(pid) + "/stat";
  while (std::chrono::steady_clock::now() < deadline) {
    std::string stat;
    if (FILE* f = std::fopen(statPath.c_str(), "r")) {
      char buffer[512];
      stat.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
      std::fclose(f);
    }
    const size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T') return true;
    pollPause(std::chrono::milliseconds(5));
  }
  return false;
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
    bool stops;        // stops itself: read once it has (the reading then runs into the deadline)
  } cases[] = {
      {"ends by itself", "printf 'one\\ntwo\\nthree'; exit 3", true, false, "one|two|", false},
      {"writes without end", "exec yes", false, true, nullptr, false},
      {"never writes nor ends", "exec cat >/dev/null", false, false, "", false},
      {"ends its output but runs on", "exec >/dev/null; exec cat", false, false, "", false},
      {"stopped by a signal", "printf 'one\\n'; kill -STOP $$; echo never", false, false, "one|", true},
  };
  for (const Case& c : cases) {
    Spawned s = spawnShell(c.command);
    ASSERT_GT(s.pid, 0) << c.what;
    if (c.stops) {
      ASSERT_TRUE(waitUntilStopped(s.pid)) << c.what;
    }
    const auto start = std::chrono::steady_clock::now();
    // A child that ends its reading by itself (its output's end, the bound) gets
    // all the time a loaded machine needs to start it; the others end by the
    // deadline, which only they wait for.
    const bool endsReading = c.whole || c.cut;
    const auto deadline = start + (endsReading ? std::chrono::milliseconds(60s) : 300ms);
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
