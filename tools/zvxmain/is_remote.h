// Whether the agent's command file names a remote queue manager: the first
// SET MANAGER statement carries REMOTE(YES).
#pragma once

namespace zvx {

// 1 when the first SET MANAGER statement of the file carries REMOTE(YES),
// else 0 (also for a missing or unreadable file).
int isRemote(const char* commandFile);

}  // namespace zvx
