/*
 * Hands signals from the operating-system handler to an ordinary thread: the handler sets a flag
 * for its signal and writes a byte to a pipe, and the thread wakes on the byte, clears the flags
 * and calls the registered functions. Registration keeps its own table of actions under a mutex,
 * which the handler never touches. The pipe and the thread must exist before the recording handler
 * is installed, so registration starts them first.
 */
#include "agf/sig1.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Signals the operating-system handler has recorded and the signal thread has
// not yet dispatched. Written by the handler, so lock-free only.
std::array<std::atomic<int>, NSIG> pendingSignals{};
int wakePipe[2] = {-1, -1};

struct Registry {
  std::mutex mutex;
  std::array<SIG1_ACTION, NSIG> actions{};
};

Registry& registry() {
  static Registry r;
  return r;
}

// The flag is set before the byte is written, so the thread that reads the byte finds the flag.
// Arrivals of one signal before its dispatch merge into one call.
extern "C" void recordSignal(int sig) {
  int savedErrno = errno;
  if (sig > 0 && sig < NSIG) pendingSignals[sig].store(1);
  char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(wakePipe[1], &byte, 1);  // a full pipe already wakes the thread
  errno = savedErrno;
}

// Goes by signal number, not by arrival: with 15 and 2 both pending, 2 is handled first. Each flag
// is cleared before its handler runs, so an arrival during the call is kept for a later pass.
void dispatchPending() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (pendingSignals[sig].exchange(0) == 0) continue;
    void (*handler)(int) = nullptr;
    {
      std::lock_guard lock(registry().mutex);
      handler = registry().actions[sig].handler;
    }
    // Called with the mutex released, so a handler may itself call SIG1_Action.
    if (handler != nullptr) handler(sig);
  }
}

void signalThread() {
  char buffer[64];
  while (true) {
    ssize_t n = ::read(wakePipe[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    dispatchPending();
  }
}

bool startSignalThread() {
  static const bool started = [] {
    if (::pipe2(wakePipe, O_CLOEXEC) != 0) return false;
    ::fcntl(wakePipe[1], F_SETFL, O_NONBLOCK);
    std::thread(signalThread).detach();
    return true;
  }();
  return started;
}

bool registrable(int sig) {
  if (sig <= 0 || sig >= NSIG) return false;
  switch (sig) {
    case SIGKILL: case SIGSTOP:
    case SIGSEGV: case SIGBUS: case SIGFPE: case SIGILL:  // returning from these would repeat the fault
      return false;
    default:
      return true;
  }
}

}  // namespace

int SIG1_Action(int sig, const SIG1_ACTION* action, SIG1_ACTION* previous) {
  if (!registrable(sig)) {
    errno = EINVAL;
    return -1;
  }
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (previous != nullptr) *previous = r.actions[sig];
  if (action == nullptr) return 0;
  struct sigaction installed {};
  sigemptyset(&installed.sa_mask);
  if (action->handler == nullptr) {
    installed.sa_handler = SIG_DFL;
  } else {
    if (!startSignalThread()) return -1;
    installed.sa_handler = recordSignal;
    installed.sa_flags = (action->flags & SIG1_RESTART) != 0 ? SA_RESTART : 0;
  }
  // The mutex is still held: a signal that arrives before the table is updated waits in
  // dispatchPending and then finds the new handler.
  if (::sigaction(sig, &installed, nullptr) != 0) return -1;
  r.actions[sig] = *action;
  return 0;
}

bool SIG1_Ignored(int sig) {
  struct sigaction current {};
  return ::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void SIG1_Unblock(int sig) {
  // SIG1_TakeSignal calls this after SIG1_Action, whose errno must reach the caller.
  const int savedErrno = errno;
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  errno = savedErrno;
}

SIG1_TAKEN SIG1_TakeSignal(int sig, void (*handler)(int)) {
  SIG1_TAKEN taken = SIG1_LEFT_IGNORED;
  if (!SIG1_Ignored(sig)) {
    const SIG1_ACTION action{handler, SIG1_RESTART, 0};
    taken = SIG1_Action(sig, &action, nullptr) == 0 ? SIG1_TAKEN_FOR_HANDLER : SIG1_NOT_TAKEN;
  }
  SIG1_Unblock(sig);
  return taken;
}

const char* SIG1_SignalName(int sig) {
  static const auto names = [] {
    std::array<std::string, NSIG> table;
    for (int s = 1; s < NSIG; ++s) {
      const char* abbreviation = sigabbrev_np(s);
      if (abbreviation != nullptr) table[s] = std::string("SIG") + abbreviation;
    }
    return table;
  }();
  if (sig <= 0 || sig >= NSIG || names[sig].empty()) return nullptr;
  return names[sig].c_str();
}
