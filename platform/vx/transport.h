// How a binding library reaches the queue-manager process. Each binding defines
// openTransport once: vxserver over the local socket, vxclient over TCP.
#pragma once

#include <string>

#include "vx/vxc.h"

namespace vx::binding {

struct Transport {
  int fd = -1;
  std::string qmgrName;  // the queue manager asked for (the default one for a blank name)
  std::string key;       // client authentication key; empty for server bindings
};

// Opens a connected socket to the queue manager, or returns fd -1 and sets the reason.
// A connect that a stopped queue manager holds (its queue of connections not yet
// taken full) fails after connectTimeoutMs real milliseconds (over TCP the
// system's own retries bound it).
Transport openTransport(const std::string& qmgrName, VXLONG& reason, int connectTimeoutMs);

}  // namespace vx::binding
