// The broker data model's failure reports in the broker agent: allocation
// failures (the thread's pending exception of type 11 handled and removed,
// message 104) and failed system calls (message 71) through the agent's
// logger and exception handler. The data model lies below the agent and sees
// only the ZBN_AgentLog interface; the agent installs this at start-up.
#pragma once

namespace zbn {

// Installs the agent's report route in the data model (once per process).
void ZBN_InstallModelLog();

}  // namespace zbn
