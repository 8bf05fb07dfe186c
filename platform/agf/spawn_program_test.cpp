/*
 * Runs real programs through spawnProgram and compares what they print with what each SpawnSetup
 * asks for. The helper supplies the output pipe and reaps the child; one test feeds it a table of
 * setups, the other checks that a program that cannot be started is reported in the parent. The
 * table's cases share one input pipe and the thread's signal mask, so their order matters.
 */
#include "agf/spawn_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace agf {
namespace {

// Runs a program with the setup, its standard output (and error, when asked) a
// pipe read here; what it wrote.
std::string run(const std::vector<std::string>& argv, SpawnSetup setup, bool errorToo) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return "no pipe";
  setup.out = out[1];
  if (errorToo) setup.err = out[1];
  const pid_t child = spawnProgram(ExecArgs(argv), setup);
  // This copy of the write end must go before the read loop: while it is open, read never reports
  // end of file.
  close(out[1]);
  std::string output;
  char buffer[512];
  for (ssize_t n; child > 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  close(out[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return output;
}

TEST(SpawnProgram, TheChildGetsWhatTheSetupAsks) {
  int in[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(write(in[1], "given\n", 6), 6);
  // With the write end closed, a reader gets the six bytes and then end of file.
  close(in[1]);
  sigset_t usr1, before;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);  // signal 10: 0x200 in the blocked mask
  pthread_sigmask(SIG_BLOCK, &usr1, &before);
  // Not through the shell, which unblocks every signal.
  const std::vector<std::string> blocked{"/bin/grep", "SigBlk", "/proc/self/status"};
  auto shell = [](const std::string& command) { return std::vector<std::string>{"/bin/sh", "-c", command}; };
  // The shell opens the file and read is a builtin, so "self" is the shell; the fifth field is its
  // process group.
  const std::string ownGroup = "read pid name state parent group rest < /proc/self/stat; [ $pid = $group ] && echo own";
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    SpawnSetup setup;
    bool errorToo;
    std::string output;
  } cases[] = {
      // The first leaves the pipe's line for the second.
      {"input from /dev/null", shell("cat; echo end"), {.in = in[0], .inputFromNull = true}, false, "end\n"},
      {"input, output and error", shell("read line; echo \"$line\"; echo error >&2"), {.in = in[0]}, true, "given\nerror\n"},
      {"a group of its own", shell(ownGroup), {.ownGroup = true}, false, "own\n"},
      {"the parent's group", shell(ownGroup + " || echo shared"), {}, false, "shared\n"},
      {"no signal blocked", blocked, {.noSignalBlocked = true}, false, "SigBlk:\t0000000000000000\n"},
      {"the thread's blocked signals", blocked, {}, false, "SigBlk:\t0000000000000200\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.argv, c.setup, c.errorToo), c.output) << c.what;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  close(in[0]);
}

TEST(SpawnProgram, AProgramThatCannotRunIsAnErrorHere) {
  // Cleared so that an ENOENT left from earlier cannot satisfy the check below.
  errno = 0;
  EXPECT_EQ(spawnProgram(ExecArgs({"/nonexistent/program"}), {}), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace agf
