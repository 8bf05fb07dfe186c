// The running queue manager's lock: a record lock on its lock file, held by the
// queue-manager process for its whole life. The lock file lies in the queue
// manager's directory, which is closed to other users, and is itself owner-only.
#pragma once

#include <sys/types.h>

#include <string>

#include "vx/installation.h"

namespace vx {

// Takes the lock for the calling process (the queue-manager process) after closing
// the directory to others; the descriptor to keep open, or -1 with the reason
// (the directory is not the caller's own, the lock is held already, or the file is
// not the owner's own).
int lockQueueManager(const QMgrFiles& files, std::string& reason);

// The process id of the queue manager's own process when it holds the lock; 0
// when nobody holds it, or when the holder is another program or another user's
// (such a holder does not make the queue manager running).
pid_t runningQueueManager(const QMgrFiles& files);
// The process that holds the lock, whatever it is; 0 when nobody does. A
// queue-manager process that is ending keeps its lock until its very end,
// after it has stopped looking like one.
pid_t lockHolder(const QMgrFiles& files);

}  // namespace vx
