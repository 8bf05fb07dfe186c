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

// What SIG1_TakeSignal did with a signal.
enum SIG1_TAKEN : int {
  SIG1_TAKEN_FOR_HANDLER = 0,  // the handler is set
  SIG1_LEFT_IGNORED = 1,       // the parent left the signal ignored, and the ignore stays
  SIG1_NOT_TAKEN = -1,         // SIG1_Action failed; errno says why
};

// Whether the signal is ignored now, as a process inherits an ignore from its
// parent (false also when its action cannot be read).
bool SIG1_Ignored(int sig);

// Unblocks signal sig in the calling thread (errno is kept).
void SIG1_Unblock(int sig);

// Takes signal sig for handler (with SIG1_RESTART) unless it is ignored: how
// a program takes the signals that stop it, first thing in main. Either way
// the signal is then unblocked in the calling thread: a launcher that replaces
// itself with the program blocks the stop signals first, so that one that
// comes before the handler is set waits, pending, and reaches it now.
SIG1_TAKEN SIG1_TakeSignal(int sig, void (*handler)(int));

// The signal's name ("SIGPIPE"), or null for an unknown number.
const char* SIG1_SignalName(int sig);
