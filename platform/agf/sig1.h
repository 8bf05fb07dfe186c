// Signal actions. The installed operating-system handler only records the
// signal; the registered function then runs on the signal thread (one ordinary
// thread per process, started by the first registration), so it may lock, trace
// and allocate. Signals of processor faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) and
// SIGKILL, SIGSTOP cannot be registered.
#pragma once

#include <cstdint>

// Flag of SIG1_ACTION: system calls interrupted by the signal are restarted.
constexpr uint32_t SIG1_RESTART = 0x1000;

// An action record: the handler, then the flags; 16 bytes.
struct SIG1_ACTION {
  void (*handler)(int);  // null restores the default action
  uint32_t flags;
  uint32_t reserved;
};
static_assert(sizeof(SIG1_ACTION) == 16);

// Sets the action of signal sig; the previous one goes to *previous when given.
// Returns 0, or -1 with errno set (EINVAL for a signal that cannot be registered).
int SIG1_Action(int sig, const SIG1_ACTION* action, SIG1_ACTION* previous);

// The signal's name ("SIGPIPE"), or null for an unknown number.
const char* SIG1_SignalName(int sig);
