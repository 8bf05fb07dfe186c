/*
 * Runs child programs for the tests and gathers their exit status and output through pipes. The
 * Process constructor starts the child, and running or finish reaps it; reaped_ records that, so
 * that no later call signals or waits for a process ID the system may have given to another
 * process. AgentUnderTest builds on this: start launches the agent and tries its socket until a
 * connection succeeds, and agfctl runs a client against the same socket.
 */
#include "agf_test_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "agf/socket_path.h"
#include "clock/clock.h"

#include "agf/child_wait.h"
#include "agf/spawn_program.h"

namespace agftest {

Process::Process(const std::vector<std::string>& argv, const std::string& socket, const std::string& timeScale,
                 int errorOutput, bool outputUnread) {
  int out[2], err[2] = {-1, -1};
  if (pipe2(out, O_CLOEXEC) != 0) return;
  if (outputUnread) {
    close(out[0]);
    out[0] = -1;
  }
  if (errorOutput < 0 && pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return;
  }
  const agf::ExecArgs exec(argv, {{"AGF_SOCKET", socket}, {"AGF_TIME_SCALE", timeScale}});
  pid_ = agf::spawnProgram(exec, {.out = out[1], .err = errorOutput >= 0 ? errorOutput : err[1]});
  // The child holds its own copies; with these left open finish would never see the end of the
  // output.
  close(out[1]);
  if (err[1] >= 0) close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
  // A failed start counts as reaped, so finish returns status -1 without waiting.
  if (pid_ < 0) reaped_ = true;
}

Process::~Process() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

long long Process::cpuTicks() const {
  if (reaped_) return -1;
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the program's name, which is in parentheses and may hold blanks.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  // Skips the parenthesis and the blank, so the first field read is number 3; 14 and 15 are user
  // and system time.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return utime + stime;
}

bool Process::running() {
  if (reaped_) return false;
  int status;
  // The wait status can be fetched only once, so it is kept in status_ for a later finish.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    reaped_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  return true;
}

void Process::signal(int number) {
  if (pid_ > 0 && !reaped_) kill(pid_, number);
}

Outcome Process::finish(double seconds) {
  Outcome outcome;
  const auto deadline = agf::deadlineAfterSeconds(seconds);
  bool outOpen = outFd_ >= 0, errOpen = errFd_ >= 0;
  // Both pipes are watched together, since a child blocked on a full one would never get to close
  // the other.
  while (outOpen || errOpen) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Less than a whole millisecond counts as none: 0.4 ms is cut to 0 and ends the reading.
    if (left.count() <= 0) {
      if (pid_ > 0 && !reaped_) kill(pid_, SIGKILL);
      break;
    }
    // poll skips a negative descriptor and sets its revents to 0, so a closed pipe drops out.
    pollfd fds[2] = {{outOpen ? outFd_ : -1, POLLIN, 0}, {errOpen ? errFd_ : -1, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        (i == 0 ? outOpen : errOpen) = false;
      } else {
        (i == 0 ? outcome.out : outcome.err).append(buffer, static_cast<size_t>(n));
      }
    }
  }
  // A child that closed its output yet runs on is waited for until the same
  // deadline, then killed.
  if (!reaped_) {
    int status = 0;
    agf::reapBy(pid_, deadline, status);
    reaped_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  outcome.status = status_;
  return outcome;
}

AgentUnderTest::~AgentUnderTest() {
  // A failed test shows what the agent wrote: a crash's report is there.
  if (agent_ != nullptr && testing::Test::HasFailure()) {
    // Killed first, so that finish reads what is left in the pipe instead of waiting for an agent
    // that serves on.
    agent_->signal(SIGKILL);
    const std::string said = agent_->finish(5).err;
    if (!said.empty()) std::cerr << "The agent's standard error:\n" << said << "\n";
  }
  // The agent must be gone before its directory is removed, or it could still write there.
  agent_.reset();
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

bool AgentUnderTest::start(const std::string& program, std::string& why, const std::vector<std::string>& args) {
  char pattern[] = "/tmp/agf-e2e-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    why = "no private directory";
    return false;
  }
  dir_ = pattern;  // mkdtemp makes it with mode 0700
  socket_ = dir_ + "/run/agent.sock";
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  agent_ = std::make_unique<Process>(argv, socket_, timeScale_);
  const auto deadline = std::chrono::steady_clock::now() + startBound_;
  while (std::chrono::steady_clock::now() < deadline) {
    std::string ignored;
    const int fd = agf::connectToSocket(socket_, ignored);
    if (fd >= 0) {
      close(fd);
      return true;
    }
    if (!agent_->running()) {
      why = program + " ended before it served: " + agent_->finish().err;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  why = program + " did not open " + socket_;
  return false;
}

Outcome AgentUnderTest::agfctl(const std::string& agfctlPath, std::vector<std::string> args) const {
  args.insert(args.begin(), agfctlPath);
  // This child keeps the default scale 0.01 whatever setTimeScale gave the agent.
  return Process(args, socket_).finish();
}

bool waitsForItsStandardError(pid_t pid) {
  if (pid <= 0) return false;
  std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
  std::string waits;
  std::getline(in, waits);
  // Comparing the last 10 characters accepts both pipe_write and anon_pipe_write; the size check
  // keeps size() - 10 from wrapping round on a shorter text.
  return (waits.size() >= 10 && waits.compare(waits.size() - 10, 10, "pipe_write") == 0) ||
         waits.starts_with("poll_schedule_timeout");
}

}  // namespace agftest
