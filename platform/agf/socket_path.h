// The framework socket: its path and its private directory.
#pragma once

#include <string>

namespace agf {

// AGF_SOCKET, or /tmp/agf-<uid>/agf.sock when it is unset or empty.
std::string frameworkSocketPath();

// Listens on path. The directory that holds it must be the caller's own and
// closed to everybody else (it is created so when missing); a stale socket
// left there is replaced, a live one or any other file is not. Returns the
// listening descriptor, or -1 with the reason.
int listenOnPrivateSocket(const std::string& path, std::string& reason);

// Connects to the framework socket at path; -1 with the reason.
int connectToSocket(const std::string& path, std::string& reason);

}  // namespace agf
