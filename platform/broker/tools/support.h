// Shared parts of the broker's administration programs (vxsibrk, vxsistart,
// vxsistop, the change commands): finding the programs beside them, running one
// with an argument vector, and the lock they take over a registry's changes.
#pragma once

#include <string>
#include <vector>

namespace broker::tools {

// The program of that name beside the running one, else the bare name (found
// through the search path).
std::string programPath(const std::string& name);

// Runs a program with an argument vector, input on its standard input; its exit
// code (-1 when it could not run or was killed) and its output.
int runProgram(const std::vector<std::string>& argv, const std::string& input, std::string* output);

// The lock over the changes of a registry: "registry.lock" in the directory that
// VXSI_REGISTRY names (the parent of "registry/"), an owner-only file. A program
// holds it from its check of the registry to the end of its change (creating,
// deploying to, starting, stopping, changing or deleting a component), so that
// two programs never decide on what the other is about to change; the second
// waits, up to kRegistryLockSeconds (platform clock, at least the process floor).
inline constexpr double kRegistryLockSeconds = 600;
class RegistryLock {
 public:
  explicit RegistryLock(const std::string& registry);
  ~RegistryLock();
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;

  bool held() const { return fd_ >= 0; }
  // Gives the lock up before the end (before waiting on a running broker, which
  // orders the changes it is asked for itself).
  void release();
  // Why it is not held: the lock file and what kept it.
  const std::string& problem() const { return problem_; }

 private:
  int fd_ = -1;
  std::string problem_;
};

}  // namespace broker::tools
