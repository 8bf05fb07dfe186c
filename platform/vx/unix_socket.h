// Local stream sockets by path. Paths longer than a socket address holds are reached
// through the directory's descriptor (/proc/self/fd/N/name).
#pragma once

#include <string>

namespace vx {

// A connected socket, or -1. A listener whose queue of connections not yet taken is
// full (a stopped server) holds a connect until it takes one: timeoutMs (real
// milliseconds, when not negative) bounds that wait, after which the connect fails.
int connectUnixSocket(const std::string& path, int timeoutMs = -1);
// A listening socket bound to path (an old socket file there is replaced), or -1.
int listenUnixSocket(const std::string& path);

}  // namespace vx
