// Shared parts of the broker's administration programs (vxsibrk, vxsistart,
// vxsistop, the change commands) and of qfnbroker: finding the programs beside
// them, running one with an argument vector and a time limit, and the locks they
// take over a registry's changes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace broker::tools {

// The program of that name beside the running one, else the bare name (found
// through the search path).
std::string programPath(const std::string& name);

// Runs a program with an argument vector, input on its standard input; its exit
// code and its output (standard output and error). The program runs in a process
// group of its own; one that has not ended after limitSeconds (platform clock, at
// least the floor of a wait on another process) is killed with that group and
// gives kTimedOut. -1 when it could not run or ended by a signal. Every program
// the stand-in runs has a limit; only a test may run one without.
inline constexpr int kTimedOut = -2;
int runProgram(const std::vector<std::string>& argv, const std::string& input, std::string* output,
               std::optional<double> limitSeconds = std::nullopt);
// The limit of the queue manager's control programs that the commands run
// (runvxsc, endvxm), and what a command says when one ran out of it.
inline constexpr double kControlProgramSeconds = 120;
std::string timedOutText(const std::string& program, double seconds);

// Makes a write past a file-size limit (as on a full file system) fail with an
// error that the program reports and cleans up after, instead of ending it.
void failWritesPastFileSizeLimit();

// The locks over the changes of a registry, owner-only files beside its
// "registry/" directory (VXSI_REGISTRY names the directory): "registry.lock" over
// the registry as a whole, "locks/NAME.lock" over one component. A program holds
// the component's lock from its check of the registry to the end of its change
// (creating, deploying to, starting, stopping, changing or deleting it), so that
// two programs never decide on what the other is about to change, and takes the
// registry's lock after it, only for as long as it looks at or changes the
// entries of other components too (create, delete). So a command that waits long
// (a start, a stop) holds up no command for another component. The second waits,
// up to kRegistryLockSeconds (platform clock, at least the process floor).
inline constexpr double kRegistryLockSeconds = 600;
class RegistryLock {
 public:
  // The lock over the registry as a whole.
  explicit RegistryLock(const std::string& registry);
  // The lock over one component of it.
  RegistryLock(const std::string& registry, const std::string& component);
  ~RegistryLock();
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;

  bool held() const { return fd_ >= 0; }
  // Gives the lock up before the end (before waiting on a running broker, which
  // orders the changes it is asked for itself).
  void release();
  // Removes the lock file while it is held (its component is deleted): a program
  // that waits for it takes the new file that the next one makes.
  void removeFile();
  // Why it is not held: the lock file and what kept it.
  const std::string& problem() const { return problem_; }

 private:
  void take(const std::string& path);

  int fd_ = -1;
  std::string path_;
  std::string problem_;
};

}  // namespace broker::tools
