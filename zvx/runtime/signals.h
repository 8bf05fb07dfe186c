// Signals, the quiesce test and the new-handler. Signal handlers only record
// the signal; a dedicated thread does the work for each recorded signal.
// Synchronous faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE raised by an
// instruction) write a short note and end the process with the default action.
#pragma once

#include <atomic>
#include <cstdint>

namespace zvx {

// The quiesce reason of the last recorded signal; 0 when none.
extern std::atomic<int32_t> ExternalSignal;

// The reason code of a handled signal (0 for any other signal).
int QuiesceReasonForSignal(int signalNumber);
// The name of a quiesce reason ("" for unnamed codes).
const char* QuiesceReasonName(int reason);

// Records SIGABRT, SIGFPE, SIGILL, SIGINT, SIGSEGV, SIGHUP, SIGQUIT, SIGBUS,
// SIGSYS, SIGALRM, SIGTSTP, SIGXCPU and SIGXFSZ for QuiesceHandler.
void SetSignalHandlers();
// Records SIGINT for CntlC_Handler; false when it cannot be installed.
bool InstallCntlCHandler();
// Records SIGTERM for the agent's own stop, which then runs on the signal
// thread. The framework takes SIGTERM only once its loop runs, and leaves an
// action the agent set to the agent: taken from the start, a SIGTERM while the
// agent starts ends it in order instead of killing it.
bool InstallStopHandler(void (*stop)());

// The work done for a recorded signal (on the signal thread).
void QuiesceHandler(int signalNumber);
void CntlC_Handler(int signalNumber);

int IsQuiescing();
// Whether a stop asked for (Ctrl-C, quit, terminal stop, SIGTERM, a shutdown
// request) is being ended in order: the shutdown is set and no fatal error
// set it. Only a stop sets it otherwise, and before its quiesce (if any) is
// registered. No thread may take what it finds pending then (the quiesce, or
// an error raised as the agent stops) for a fatal error.
bool StopUnderWay();

// The new-handler: registers the preallocated out-of-memory error and lets the
// allocation be retried; after kNewRetryLimit retries while that error stands
// it gives up with std::bad_alloc, so a nothrow allocation yields NULL.
void VXNewHandler();
inline constexpr int kNewRetryLimit = 8;

// Blocks until every signal recorded so far has been handled.
void WaitForRecordedSignals();

}  // namespace zvx
