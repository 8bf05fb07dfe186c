// Whether the configuration agent is stopping, for the waits of the middleware
// layer (control programs, calls to the proxy) that lie below the application:
// the application sets the check once; without one the agent never stops here.
#pragma once

namespace zgt {

using AgentStopCheck = bool (*)();
void ZGT_SetAgentStopCheck(AgentStopCheck check);
bool ZGT_AgentStopping();

}  // namespace zgt
