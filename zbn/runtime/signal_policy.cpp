#include "zbn/runtime/signal_policy.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <new>

#include "agf/error_output.h"
#include "agf/ras1.h"
#include "zbn/runtime/exception_handler.h"
#include "zbn/runtime/logger.h"

namespace zbn {

std::atomic<int32_t> ExternalSignal{0};
std::atomic<int32_t> signalNum{0};
std::atomic<int32_t> signalID{0};

const char ExternalEventDesc[kSignalDescriptions][70] = {
    "",
    "",
    "Monitor Aborted",
    "",
    "Floating Point Exception",
    "Invalid Instruction",
    "Ctrl-C Detected",
    "Memory Access Violation",
    "",
    "Hangup",
    "Quit",
    "",
    "",
    "Specification Exception",
    "Parameter not valid to subroutine",
    "Write on a pipe when there is no receiving process",
    "Alarm clock",
    "Interactive stop",
    "CPU time limit exceeded",
    "File size limit exceeded",
    "",
    "Virtual time alarm",
};

namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnaexhd", "signalHandler");

struct HandledSignal {
  int signal;
  int description;
  bool ignored;  // logged and ignored; every other signal terminates
};
// In the order in which they are installed.
constexpr HandledSignal kHandled[] = {
    {SIGABRT, 2, false}, {SIGFPE, 4, false},   {SIGILL, 5, false},  {SIGINT, 6, false},
    {SIGSEGV, 7, false}, {SIGHUP, 9, true},    {SIGQUIT, 10, false}, {SIGBUS, 13, false},
    {SIGSYS, 14, false}, {SIGPIPE, 15, false}, {SIGALRM, 16, false}, {SIGTSTP, 17, false},
    {SIGXCPU, 18, false}, {SIGXFSZ, 19, true}, {SIGVTALRM, 21, false}};

constexpr int kRepeatLimit = 10;

// A stop asked for from the terminal (SIGINT, SIGQUIT) was taken.
std::atomic<bool> gStopAsked{false};

std::atomic<bool> gSignalThreadStarted{false};
pthread_t gSignalThread;

bool isFault(int signal) { return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE; }

// The signals that agent threads block: every handled one but the faults,
// which must reach the faulting thread.
sigset_t blockedSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const HandledSignal& h : kHandled)
    if (!isFault(h.signal)) sigaddset(&set, h.signal);
  return set;
}

sigset_t handledSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const HandledSignal& h : kHandled) sigaddset(&set, h.signal);
  return set;
}

// Runs in signal context: async-signal-safe calls only.
void forwardSignal(int signal, siginfo_t* info, void*) {
  const int savedErrno = errno;
  if (isFault(signal) && info != nullptr && info->si_code > 0) {
    // Raised by the faulting instruction: the default action ends the
    // process when the instruction faults again on return. The note never
    // waits: a standard error that nobody reads must not keep the process
    // from ending.
    agf::writeWithoutWaiting(STDERR_FILENO, {"ZBNAgent fatal signal: ",
                                             ExternalEventDesc[ZBN_SignalDescriptionIndex(signal)],
                                             ", program ending\n"});
    ::signal(signal, SIG_DFL);
    errno = savedErrno;
    return;
  }
  if (gSignalThreadStarted.load()) pthread_kill(gSignalThread, signal);
  errno = savedErrno;
}

void cntlCTrampoline(int signal) { CntlC_Handler(signal); }

void* signalLoop(void*) {
  const sigset_t set = handledSet();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    signalHandler(signal);
  }
  return nullptr;
}

void startSignalThread() {
  struct sigaction request {};
  request.sa_sigaction = forwardSignal;
  request.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&request.sa_mask);
  for (const HandledSignal& h : kHandled) ::sigaction(h.signal, &request, nullptr);
  // The thread starts with every handled signal blocked, so none reaches it
  // through a handler before it waits for them.
  const sigset_t all = handledSet();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, signalLoop, nullptr) == 0) {
    gSignalThread = thread;
    gSignalThreadStarted.store(true);
    pthread_detach(thread);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

int ZBN_SignalDescriptionIndex(int signal) {
  for (const HandledSignal& h : kHandled)
    if (h.signal == signal) return h.description;
  return 0;
}

void ZBN_InstallSignalHandlers() {
  const sigset_t set = blockedSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  static std::once_flag started;
  std::call_once(started, startSignalThread);
}

bool ZBN_TerminalStopAsked() { return gStopAsked.load(); }

bool ZBN_InstallCntlCHandler() {
  struct sigaction request {};
  request.sa_handler = cntlCTrampoline;
  sigemptyset(&request.sa_mask);
  return ::sigaction(SIGINT, &request, nullptr) == 0;
}

void signalHandler(int signal) {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Printf(&kTrace, __LINE__, "Receive Signal = %d\n", signal);
  const int description = ZBN_SignalDescriptionIndex(signal);
  if (description == 0) return;
  ExternalSignal.store(description);
  if (signal == SIGSEGV) ::signal(SIGSEGV, SIG_DFL);
  bool ignored = false;
  for (const HandledSignal& h : kHandled)
    if (h.signal == signal) ignored = h.ignored;
  if (ignored) {
    if (pLogger != nullptr) pLogger->logMessage("zbnaexhd.012", 0, 0, 6, "s", ExternalEventDesc[description]);
    ExternalSignal.store(0);
    return;
  }
  // Recorded before the stop it starts, so that whoever sees the stop knows it was asked for.
  if (signal == SIGINT || signal == SIGQUIT) gStopAsked.store(true);
  ZBN_Exception_Handler::getHandler()->terminate(5, ExternalEventDesc[description]);
  const int count = signalNum.fetch_add(1) + 1;
  if (count > 1 && signal != signalID.load()) {
    signalNum.store(1);
  } else if (count == kRepeatLimit) {
    if (pLogger != nullptr) {
      pLogger->logMessage("zbnaexhd.014", 0, 0, 155, "");
    } else {
      agf::writeStandardOutput(
          "ZBNAgent has been exited because there are the same signal for 10 times and it hasn't shut down "
          "normally.\n");
    }
    std::fflush(nullptr);
    _exit(1);
  }
  signalID.store(signal);
}

void CntlC_Handler(int) {
  // In signal context: what standard output does not take at once is dropped.
  agf::writeWithoutWaiting(STDOUT_FILENO,
                           {"<Cntl-C> detected, program terminating\n",
                            "Exception occurred and logger unavailable.  Exception = 5, Parm = Ctrl-C Detected.\n",
                            "Agent termination required; see previous messages.\n"});
  _exit(1);
}

void newHandler() {
  thread_local int retries = 0;
  const int result = ZBN_Exception_Handler::getHandler()->createNewException();
  if (result != 2) {
    retries = 0;
    return;
  }
  if (++retries >= kNewRetryLimit) {
    retries = 0;
    throw std::bad_alloc();
  }
}

}  // namespace zbn
