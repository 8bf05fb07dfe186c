// Test support: a private installation root (AGF_HOST_ROOT) with queue managers started
// through the control programs; everything started is killed when the fixture ends.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "agf/child_output.h"
#include "vx/installation.h"
#include "vx/names.h"

namespace vx::test {

struct RunResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error
};

// Gives the processes started in its scope a clock scale of their own
// (AGF_TIME_SCALE), and puts the installation's back when it ends.
class ScopedTimeScale {
 public:
  explicit ScopedTimeScale(const std::string& scale);
  ~ScopedTimeScale();
  ScopedTimeScale(const ScopedTimeScale&) = delete;
  ScopedTimeScale& operator=(const ScopedTimeScale&) = delete;

 private:
  std::string saved_;
  bool wasSet_;
};

// Waits (real time, bounded by the patience) until the process, killed by the
// test, is gone; true when it is. A queue manager ended so must be gone before
// it is started again.
bool waitUntilGone(pid_t pid, std::chrono::seconds patience = std::chrono::seconds(60));

// The installation file (vxs.ini) of the current root as it stands; empty when absent.
std::string installationFileText();

// Whether anything (a link included, not followed) stands at the path.
bool pathExists(const std::string& path);

// Processes stopped with SIGSTOP while the guard lives, continued when it goes
// (also when the test fails) or at resume(). The constructor returns once every
// thread of each process is stopped: kill() only sends the signal, and a thread
// already running could otherwise still serve a call made after it.
class StoppedProcesses {
 public:
  explicit StoppedProcesses(const std::vector<pid_t>& pids);
  ~StoppedProcesses() { resume(); }
  StoppedProcesses(const StoppedProcesses&) = delete;
  StoppedProcesses& operator=(const StoppedProcesses&) = delete;

  // Whether every process was seen stopped (within 30 real seconds); never
  // when a pid names no process or the list is empty.
  bool inForce() const { return inForce_; }
  void resume();

 private:
  std::vector<pid_t> pids_;
  bool inForce_ = false;
};

// Connections to a socket that nobody takes (its server stopped), made until its
// queue holds no more, with the limit of open files raised for them while the
// guard lives; closed and the limit put back when it goes (also when the test
// fails).
class FullSocketQueue {
 public:
  explicit FullSocketQueue(const std::string& socket);
  ~FullSocketQueue();
  FullSocketQueue(const FullSocketQueue&) = delete;
  FullSocketQueue& operator=(const FullSocketQueue&) = delete;

  // Whether the queue filled (it may hold more than this process can open).
  bool full() const { return full_; }

 private:
  std::vector<int> waiting_;
  rlimit savedLimit_{};
  bool full_ = false;
};

class Installation {
 public:
  // Local: the test's own installation; sets AGF_HOST_ROOT and AGF_TIME_SCALE for this
  // process and its children. Remote: another simulated host's installation beside it,
  // whose root only the programs it runs see, so that its queue managers are absent
  // from the local installation file and reachable only through links.
  enum class Role { Local, Remote };
  explicit Installation(Role role = Role::Local);
  ~Installation();  // kills every queue-manager process of the root, removes the root
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  // Runs one of the middleware's programs with an argument vector, and hands
  // each whole line of its output to onLine (when given) as it comes; one
  // that has not ended within kRunBound (real time) or writes more than
  // kOutputBound bytes is killed and gives exit code -1.
  RunResult run(const std::string& program, const std::vector<std::string>& args, const std::string& input = "",
                const std::function<void(std::string_view)>& onLine = {});
  static constexpr std::chrono::seconds kRunBound{300};
  static constexpr size_t kOutputBound = ::agf::ChildReader::kDefaultBound;
  // crtvxm NAME and strvxm NAME; both must succeed.
  void createAndStart(const std::string& name);
  QMgrFiles files(const std::string& name) const;
  const std::string& root() const { return root_; }

 private:
  Role role_;
  std::string root_;
};

}  // namespace vx::test
