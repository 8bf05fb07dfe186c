// The process shell of zbnagent: the start-up steps up to the framework's
// main loop and the end of the process, with the exit status.
#pragma once

namespace zbn {

// Exit statuses besides zhpmain's own code.
inline constexpr int kExitCollectorsFailed = 50;
inline constexpr int kExitParametersFailed = 51;
inline constexpr int kExitNoBasicClasses = 304;

// main's work: returns the process's exit status.
int ZBN_AgentMain(int argc, char** argv);

// The code page main uses for a locale's: 5488 is taken as 1392.
int ZBN_AgentCodepage(int localeCodepage);

}  // namespace zbn
