// Helpers of the end-to-end tests that drive an agent through agfctl: child
// processes with their output on pipes, and an agent serving on a socket in a
// private directory, killed and cleaned up when the test ends, also on failure.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace agftest {

struct Outcome {
  int status = -1;  // exit status, or -1 when killed
  std::string out, err;
};

// A child process (argument vector, no shell) with AGF_SOCKET set to the
// socket and a fast clock (AGF_TIME_SCALE, 0.01 unless given), its standard
// error on errorOutput when one is given (else on a pipe that finish reads);
// killed when destroyed while it still runs. With outputUnread its standard
// output is a pipe whose reading end is closed before it starts, so that
// every write there fails, the first one too, however the two are scheduled.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::string& socket, const std::string& timeScale = "0.01",
          int errorOutput = -1, bool outputUnread = false);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool running();
  // The CPU time the process has used so far (clock ticks, user and system);
  // -1 once it has ended.
  long long cpuTicks() const;
  // Sends the signal to the process while it has not been reaped.
  void signal(int number);
  // Waits for the end (at most the given clock seconds, then kills), reading the output.
  Outcome finish(double seconds = 30);

 private:
  pid_t pid_ = -1;
  int outFd_ = -1, errFd_ = -1;
  bool reaped_ = false;
  int status_ = -1;
};

// An agent program serving the framework socket in a new mkdtemp directory.
class AgentUnderTest {
 public:
  AgentUnderTest() = default;
  ~AgentUnderTest();  // kills the agent when it still runs and removes the directory
  AgentUnderTest(const AgentUnderTest&) = delete;
  AgentUnderTest& operator=(const AgentUnderTest&) = delete;

  // Starts the program (with the arguments) and waits until it accepts
  // connections; false with the reason otherwise.
  bool start(const std::string& program, std::string& why, const std::vector<std::string>& args = {});
  // The agent's clock scale from the next start on (0.01 unless set).
  void setTimeScale(const std::string& scale) { timeScale_ = scale; }
  // How long start waits for the agent to serve (real time; 60 s unless set).
  void setStartBound(std::chrono::milliseconds bound) { startBound_ = bound; }
  const std::string& socket() const { return socket_; }
  Process& process() { return *agent_; }
  // Runs agfctl (the program at agfctlPath) with the arguments against this agent.
  Outcome agfctl(const std::string& agfctlPath, std::vector<std::string> args) const;

 private:
  std::string dir_, socket_;
  std::string timeScale_ = "0.01";
  std::chrono::milliseconds startBound_ = std::chrono::seconds(60);
  std::unique_ptr<Process> agent_;
};

// Whether the process's main thread waits to write into its standard error:
// in the write ("pipe_write", or "anon_pipe_write" on later kernels) or in the
// bounded wait for room before it ("poll_schedule_timeout...").
bool waitsForItsStandardError(pid_t pid);

}  // namespace agftest
