// One requester's connection to the framework socket, as zhpmain serves it.
#pragma once

#include <sys/types.h>

namespace agf {

// Reads the connection's one request frame (waiting a bounded time for it),
// answers it and returns; the caller closes fd. peer is the requester's user,
// which the socket's credentials vouched for. A shutdown request shuts the
// framework down.
void serveConnection(int fd, uid_t peer);

}  // namespace agf
