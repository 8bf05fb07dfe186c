// Test support: a piece of a test run in a child process of its own, for what
// ends the process (a fault, an exit) or may hold it for ever (a write that
// waits): the child is awaited with a bound, so that the test fails rather
// than hangs, which a death test cannot promise.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>

#include "agf/child_wait.h"

namespace agf::testing {

// Forks; the child runs body without leaving a core file, then exits with
// status 0. Returns the child's wait status, or -1 when it had not ended
// within the bound (real time): it is then killed and reaped.
template <typename Body>
int statusOfChild(Body&& body, std::chrono::steady_clock::duration bound) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    body();
    ::_exit(0);
  }
  int status = 0;
  return agf::reapBy(child, std::chrono::steady_clock::now() + bound, status) ? status : -1;
}

}  // namespace agf::testing
