// The signal, allocation-failure and termination policy of the broker agent.
//
// Fifteen signals are handled. Sent to the process, they are taken by one
// dedicated thread that waits for them (every agent thread blocks them) and
// does the work of signalHandler there, so no lock that an interrupted thread
// holds is ever taken again. A processor fault (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE raised by the faulting instruction) writes a short note and ends the
// process with the signal's default action. A SIGPIPE that a write raises in
// the writing thread stays blocked there, so the write fails with EPIPE.
// Before main, SIGINT goes to CntlC_Handler, which writes its texts and ends
// the process with status 1.
#pragma once

#include <atomic>
#include <cstdint>

namespace zbn {

// The description index of the signal being handled (0 when none).
extern std::atomic<int32_t> ExternalSignal;
// Consecutive deliveries of one signal since the last shutdown request.
extern std::atomic<int32_t> signalNum;
// The signal last counted.
extern std::atomic<int32_t> signalID;

// Signal descriptions by description index (at most 69 characters each).
inline constexpr int kSignalDescriptions = 22;
extern const char ExternalEventDesc[kSignalDescriptions][70];

// The description index of a handled signal; 0 for any other.
int ZBN_SignalDescriptionIndex(int signal);

// The work for one delivered signal (runs on the signal thread).
void signalHandler(int signal);
// The handler of SIGINT before main: writes its texts, ends with status 1.
void CntlC_Handler(int signal);
// The new-handler: records the allocation failure for the thread. While the
// agent shuts down, after kNewRetryLimit retries the allocation is given up
// (std::bad_alloc; a nothrow allocation yields null).
void newHandler();
inline constexpr int kNewRetryLimit = 8;

// Blocks the handled signals in the calling thread; the first call also
// installs the fault handlers and starts the signal thread.
void ZBN_InstallSignalHandlers();
// True once signalHandler took a SIGINT or SIGQUIT: a stop asked for, which it
// starts with the agent's shutdown (never a failure of the agent's start-up).
bool ZBN_TerminalStopAsked();
// Installs CntlC_Handler for SIGINT; false when that failed.
bool ZBN_InstallCntlCHandler();

}  // namespace zbn
