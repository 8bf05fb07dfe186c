// zgtagent: the configuration agent. main takes the stop signals first of
// all, creates the agent message log and the application, installs the other
// signal handling, logs the start-up message and hands the process to the
// agent framework; agf_sendCommand takes the framework's commands (only
// SHUTDOWN does anything); a stop of the framework begins the application's
// stop.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "agf/agf.h"
#include "agf/bss1.h"
#include "agf/pfm1.h"
#include "agf/ras1.h"
#include "agf/sig1.h"
#include "agf/standard_streams.h"
#include "zdw_rnodests_agent.h"
#include "zgt/agent/agent_vx_log.h"
#include "zgt/agent/vx_application.h"

using zgt::CMAgentVXApplication;
using zgt::CMAgentVXLog;
using zgt::Logger;
using zgt::pApplication;

const char CompileDate[] = __DATE__;
const char CompileTime[] = __TIME__;

namespace {

RAS1_EPB mainPoint = RAS1_POINT("ZGTCAGMN", "main");
RAS1_EPB signalPoint = RAS1_POINT("ZGTCAGMN", "SignalHandler");
RAS1_EPB commandPoint = RAS1_POINT("ZGTCAGMN", "agf_sendCommand");

}  // namespace

// Its address is logged as the program's entry address.
void RCADummyFunction() {}

// SIGPIPE, on the base services' signal thread: traced, and the process goes on.
void SignalHandler(int signal) {
  if (const char* name = SIG1_SignalName(signal)) RAS1_Printf(&signalPoint, __LINE__, "Signal captured: %s\n", name);
}

// SIGTERM, SIGINT and SIGQUIT, on the base services' signal thread: a stop
// asked for, as the framework takes these signals once its loop runs (it
// leaves an action the agent set). Taken from the start of main, one that
// comes while the agent still starts makes the framework skip its loop, and
// the agent ends in order with status 0 instead of being killed.
void StopHandler(int) { AGF_Shutdown(0); }

// Takes each stop signal for StopHandler; an ignore inherited from the parent
// stays, as the framework leaves it.
void TakeStopSignals() {
  for (const int signal : {SIGTERM, SIGINT, SIGQUIT}) {
    if (SIG1_TakeSignal(signal, StopHandler) == SIG1_NOT_TAKEN && (RAS1_Sync(&mainPoint) & RAS1_ERROR) != 0)
      RAS1_Printf(&mainPoint, __LINE__, "SIG1_Action for %s failed, errno %d", SIG1_SignalName(signal), errno);
  }
}

// SIGABRT, on the base services' signal thread: the agent ends with status 0.
// The message log and the application stay: framework and connection threads
// may still be using them while the process ends.
void QuiesceHandler(int signal) {
  RAS1_Printf(&signalPoint, __LINE__, "Signal captured: %d\n", signal);
  if (signal != SIGABRT) return;
  RAS1_Printf(&signalPoint, __LINE__, "Signal SIGABRT cause agent quiescence. ");
  std::fflush(nullptr);
  _exit(0);
}

extern "C" int agf_sendCommand(int count, char** words) {
  if (count <= 0 || words == nullptr) return 0;
  if ((RAS1_Sync(&commandPoint) & RAS1_DETAIL) != 0) {
    for (int i = 0; i < count; ++i) RAS1_Printf(&commandPoint, __LINE__, "%s\n", words[i] != nullptr ? words[i] : "");
  }
  const char* last = words[count - 1];
  if (last != nullptr && std::strcmp(last, "SHUTDOWN") == 0) {
    BSS1_Sleep(4);
    zdw_rnodests_agent::SetOffline();
    RAS1_Printf(&commandPoint, __LINE__, "ZGTAgent is shutting down");
  }
  return 0;
}

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  TakeStopSignals();
  Logger = new CMAgentVXLog;
  PFM1_Signal(SIGPIPE, SignalHandler);
  PFM1_Signal(SIGABRT, QuiesceHandler);
  SIG1_ACTION action{};
  action.handler = SignalHandler;
  action.flags = SIG1_RESTART;
  if (SIG1_Action(SIGPIPE, &action, nullptr) != 0 && (RAS1_Sync(&mainPoint) & RAS1_ERROR) != 0)
    RAS1_Printf(&mainPoint, __LINE__, "SIG1_Action for SIGPIPE failed, errno %d", errno);
  pApplication = new CMAgentVXApplication;
  // A stop (agfctl shutdown, SIGTERM) ends the waits of the requests in
  // progress and the connection threads before the framework waits for them.
  AGF_RegisterShutdownCallback([] { pApplication->beginStop(); });
  Logger->LogMessage(2, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&RCADummyFunction)),
                     static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pApplication)), CompileDate, CompileTime);
  const int result = pApplication->Process(argc, argv);
  // The application first: its connection threads may still log (ZGTRCA020I
  // as they disconnect) until its destructor has ended them.
  delete pApplication;
  pApplication = nullptr;
  delete Logger;
  Logger = nullptr;
  return result;
}
