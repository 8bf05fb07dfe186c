// The end of a child process awaited with a bound: a program or test that
// started a child never hangs on it.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace agf {

// Waits for the child to end until the deadline (real time): true, with its
// wait status and, when asked, its resource use. When it has not ended by
// then, or as soon as giveUp (when given) answers true (the caller is being
// stopped, and nobody will use the program's result), kills and reaps it and
// returns false.
inline bool reapBy(pid_t child, std::chrono::steady_clock::time_point deadline, int& status, rusage* used = nullptr,
                   bool (*giveUp)() = nullptr) {
  for (;;) {
    const pid_t reaped = ::wait4(child, &status, WNOHANG, used);
    if (reaped == child) return true;
    if (reaped < 0 && errno != EINTR) return false;  // not a child of this process
    if (std::chrono::steady_clock::now() >= deadline || (giveUp != nullptr && giveUp())) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(child, SIGKILL);
  while (::wait4(child, &status, 0, used) < 0 && errno == EINTR) {
  }
  return false;
}

}  // namespace agf
