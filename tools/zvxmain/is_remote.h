// Whether the agent's command file names a remote queue manager: the first
// SET MANAGER statement carries REMOTE(YES).
#pragma once

namespace zvx {

// 1 when the word after REMOTE in the file's first SET MANAGER statement is
// YES (words compared without regard to case); else 0, also for a missing or
// unreadable file.
int isRemote(const char* commandFile);

}  // namespace zvx
