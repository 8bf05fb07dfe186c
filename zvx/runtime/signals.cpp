#include "zvx/runtime/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "agf/error_output.h"
#include "agf/sig1.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/trace.h"

namespace zvx {

std::atomic<int32_t> ExternalSignal{0};

namespace {

TracePoint kQuiesceTrace = RAS1_POINT("zvxsig", "QuiesceHandler");

constexpr int kReasonRows = 19;
const char kReasonNames[kReasonRows][70] = {
    "", "Monitor Aborted", "", "Floating Point Exception", "Invalid Instruction", "Ctrl-C Detected",
    "Memory Access Violation", "", "Hangup", "Quit", "", "", "Specification Exception",
    "Parameter not valid to subroutine", "", "Alarm clock", "Interactive stop", "CPU time limit exceeded",
    "File size limit exceeded"};

struct SignalReason {
  int signalNumber;
  int reason;
};
// In the order the handlers are installed.
constexpr SignalReason kHandled[] = {
    {SIGABRT, 2},  {SIGFPE, 4},   {SIGILL, 5},  {SIGINT, 6},   {SIGSEGV, 7},  {SIGHUP, 9},   {SIGQUIT, 10},
    {SIGBUS, 13},  {SIGSYS, 14},  {SIGALRM, 16}, {SIGTSTP, 17}, {SIGXCPU, 18}, {SIGXFSZ, 19}};

enum Action : int { kNone = 0, kCntlC = 1, kQuiesce = 2, kStop = 3 };
std::atomic<int> gActions[NSIG];
// The agent's own stop, for kStop.
std::atomic<void (*)()> gStop{nullptr};

int gPipe[2] = {-1, -1};
std::atomic<uint64_t> gRecorded{0};
uint64_t gHandled = 0;
std::mutex gHandledMutex;
std::condition_variable gHandledChanged;

bool isFault(int signalNumber) {
  return signalNumber == SIGSEGV || signalNumber == SIGBUS || signalNumber == SIGILL || signalNumber == SIGFPE;
}

// Stops asked from the terminal or by a user, not faults of the process.
bool isStopRequest(int signalNumber) {
  return signalNumber == SIGINT || signalNumber == SIGQUIT || signalNumber == SIGTSTP;
}

// The only code that runs in signal context: async-signal-safe calls only.
void recordSignal(int signalNumber, siginfo_t* info, void*) {
  const int savedErrno = errno;
  if (isFault(signalNumber) && info != nullptr && info->si_code > 0) {
    // Raised by the faulting instruction: returning would fault again. The
    // note never waits: a standard error that nobody reads must not keep
    // the process from ending.
    agf::writeWithoutWaiting(STDERR_FILENO, {"Fatal signal: ", QuiesceReasonName(QuiesceReasonForSignal(signalNumber)),
                                             ", program ending\n"});
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
    errno = savedErrno;
    return;
  }
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  gRecorded.fetch_add(1);
  if (::write(gPipe[1], &byte, 1) != 1) gRecorded.fetch_sub(1);
  errno = savedErrno;
}

void markHandled() {
  std::lock_guard<std::mutex> guard(gHandledMutex);
  ++gHandled;
  gHandledChanged.notify_all();
}

void dispatchSignals() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  for (;;) {
    unsigned char byte = 0;
    const ssize_t n = ::read(gPipe[0], &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return;
    const int signalNumber = byte;
    switch (gActions[signalNumber].load()) {
      case kCntlC: CntlC_Handler(signalNumber); break;
      case kQuiesce: QuiesceHandler(signalNumber); break;
      case kStop:
        if (void (*stop)() = gStop.load()) stop();
        break;
      default: break;
    }
    markHandled();
  }
}

bool startDispatcher() {
  static const bool started = [] {
    if (::pipe2(gPipe, O_CLOEXEC) != 0) return false;
    // A handler never waits for the signal thread: with the pipe full (that
    // thread held in a long stop), a further signal is dropped.
    ::fcntl(gPipe[1], F_SETFL, O_NONBLOCK);
    std::thread(dispatchSignals).detach();
    return true;
  }();
  return started;
}

bool install(int signalNumber, Action action) {
  if (!startDispatcher()) return false;
  gActions[signalNumber].store(action);
  struct sigaction request {};
  request.sa_sigaction = recordSignal;
  request.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&request.sa_mask);
  const bool installed = ::sigaction(signalNumber, &request, nullptr) == 0;
  // zvxmain holds the stop signals blocked across its exec: one sent before
  // the agent takes it waits, pending, and reaches the handler now; the
  // threads and programs the agent starts inherit the mask unblocked.
  SIG1_Unblock(signalNumber);
  return installed;
}

}  // namespace

int QuiesceReasonForSignal(int signalNumber) {
  for (const SignalReason& entry : kHandled)
    if (entry.signalNumber == signalNumber) return entry.reason;
  return 0;
}

const char* QuiesceReasonName(int reason) {
  return reason >= 1 && reason <= kReasonRows ? kReasonNames[reason - 1] : "";
}

void SetSignalHandlers() {
  for (const SignalReason& entry : kHandled) install(entry.signalNumber, kQuiesce);
}

bool InstallCntlCHandler() { return install(SIGINT, kCntlC); }

bool InstallStopHandler(void (*stop)()) {
  // An ignore inherited from the parent stays, as the framework leaves it.
  if (SIG1_Ignored(SIGTERM)) {
    SIG1_Unblock(SIGTERM);
    return true;
  }
  gStop.store(stop);
  return install(SIGTERM, kStop);
}

void QuiesceHandler(int signalNumber) {
  if (signalNumber == SIGABRT) ::signal(SIGABRT, SIG_IGN);
  TracePrintf(kQuiesceTrace, kTraceFlow, "_SigReason = %d\n", signalNumber);
  const int reason = QuiesceReasonForSignal(signalNumber);
  ExternalSignal.store(reason);
  MAGFExceptionHandler* handler = MAGFExceptionHandler::Get();
  handler->Unlock(nullptr, __LINE__);
  if (signalNumber == SIGHUP) {
    MAGFQuiescing hangup(reason, 1);
    hangup.LogError();
    ExternalSignal.store(0);
    return;
  }
  MAGFQuiescing quiesce(reason, 0);
  if (isStopRequest(signalNumber)) {
    // An error another thread has registered and not yet handled is logged
    // and cleared first, as the Ctrl-C handler does: a stop request ends the
    // agent in order instead of aborting it as a second error.
    // The shutdown is set before the quiesce stands, so that a thread that
    // meets the quiesce knows the stop is under way (StopUnderWay).
    handler->Lock(nullptr, __LINE__);
    if (!handler->IsOK()) handler->HandleAndRemove(0);
    handler->SetShutdown();
    handler->Create(quiesce);
    handler->Unlock(nullptr, __LINE__);
    // Message 4 names the stop and the fatal line follows, as for every quiesce
    // signal; the exit status stays the framework loop's.
    handler->EndOnRequest();
    return;
  }
  handler->Create(quiesce);
  handler->Terminate(nullptr);
}

bool StopUnderWay() {
  // Not whether the quiesce still stands: the signal thread clears it once
  // logged, also between a thread's look at the error and this call.
  const MAGFExceptionHandler* handler = MAGFExceptionHandler::Get();
  return handler->IsShutdown() && handler->EndedFatally() == 0;
}

void CntlC_Handler(int) {
  agf::writeStandardOutput("<Cntl-C> detected, program terminating\n");
  MAGFExceptionHandler* handler = MAGFExceptionHandler::Get();
  if (!handler->IsOK()) handler->HandleAndRemove(0);
  handler->SetShutdown();
  handler->CallExits();
}

int IsQuiescing() {
  const MAGFExceptionHandler* handler = MAGFExceptionHandler::Get();
  return handler->IsShutdown() || !handler->IsOK() || ExternalSignal.load() != 0 ? 1 : 0;
}

void VXNewHandler() {
  thread_local int retries = 0;
  MAGFExceptionHandler* handler = MAGFExceptionHandler::Get();
  if (handler->GetExpType() != ExpNoMemory) retries = 0;
  if (++retries > kNewRetryLimit) {
    retries = 0;
    throw std::bad_alloc();
  }
  handler->CreateNewException();
}

void WaitForRecordedSignals() {
  const uint64_t target = gRecorded.load();
  std::unique_lock<std::mutex> guard(gHandledMutex);
  gHandledChanged.wait(guard, [&] { return gHandled >= target; });
}

}  // namespace zvx
