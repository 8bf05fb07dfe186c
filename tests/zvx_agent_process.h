// The queue-manager agent as a child process of an end-to-end test: its output
// to a file in a private directory (its standard output elsewhere when a
// descriptor is given, or its standard input, output and error closed with
// kClosedStreams), its framework socket there too; killed when the test ends
// while it still runs.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "agf/exec_args.h"
#include "clock/clock.h"

namespace zvxtest {

using namespace std::chrono_literals;

inline std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline size_t countOf(const std::string& text, const std::string& fragment) {
  size_t count = 0;
  for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++count;
  return count;
}

// For standardOutput: the agent starts with descriptors 0-2 closed, as a
// service manager may start it.
inline constexpr int kClosedStreams = -2;

class Agent {
 public:
  Agent(const std::vector<std::string>& argv, const std::string& dir, const std::string& path = "",
        int standardOutput = -1) {
    static int started = 0;
    socket_ = dir + "/agf.sock";
    output_ = dir + "/agent" + std::to_string(++started) + ".out";
    const int fd = open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<std::pair<std::string, std::string>> env{{"AGF_SOCKET", socket_}};
    if (!path.empty()) env.emplace_back("PATH", path);
    const agf::ExecArgs exec(argv, env);
    pid_ = fork();
    if (pid_ == 0) {
      if (standardOutput == kClosedStreams) {
        close_range(0, 2, 0);
      } else {
        dup2(standardOutput >= 0 ? standardOutput : fd, 1);
        dup2(fd, 2);
      }
      execve(exec.path(), exec.argv(), exec.envp());
      _exit(127);
    }
    close(fd);
  }
  ~Agent() {
    if (!reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string output() const { return readFile(output_); }
  // Waits (clock seconds, never less than agf::kProcessWaitFloor of real
  // time) until the output holds the fragment count times.
  bool waitFor(const std::string& fragment, size_t count = 1, double seconds = 6000) {
    return eventually([&] { return countOf(output(), fragment) >= count; }, seconds);
  }
  // Waits the same way until the condition holds; false when the agent ended
  // without it.
  template <class Condition>
  bool eventually(Condition condition, double seconds = 6000) {
    const auto deadline = agf::processDeadlineAfterSeconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (condition()) return true;
      if (exited()) return condition();
      agf::pollPause(100ms);
    }
    return false;
  }
  bool exited() {
    if (reaped_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      status_ = status;
    }
    return reaped_;
  }
  // The exit status once it ended within the clock seconds (never less than
  // agf::kProcessWaitFloor of real time); -1 when killed or still running.
  int exitStatus(double seconds) {
    const auto deadline = agf::processDeadlineAfterSeconds(seconds);
    while (!exited() && std::chrono::steady_clock::now() < deadline) agf::pollPause(20ms);
    if (!exited() || !WIFEXITED(status_)) return -1;
    return WEXITSTATUS(status_);
  }
  void signal(int number) { kill(pid_, number); }
  pid_t pid() const { return pid_; }
  const std::string& socket() const { return socket_; }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::string socket_, output_;
};

}  // namespace zvxtest
