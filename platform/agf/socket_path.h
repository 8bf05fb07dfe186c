// The framework socket: its path and its private directory.
#pragma once

#include <string>

namespace agf {

// AGF_SOCKET; when it is unset or empty, $XDG_RUNTIME_DIR/agf/agf.sock, or
// /tmp/agf-<uid>/agf.sock without a runtime directory.
std::string frameworkSocketPath();

// True when directory is a directory of the calling user that no other user may
// enter; otherwise false with what is wrong with it.
bool isPrivateDirectory(const std::string& directory, std::string& reason);

// Listens on path. The directory that holds it must be the caller's own and
// closed to everybody else (it is created so when missing); a stale socket
// left there is replaced, a live one or any other file is not. Returns the
// listening descriptor, or -1 with the reason.
int listenOnPrivateSocket(const std::string& path, std::string& reason);

// Connects to the framework socket at path; -1 with the reason.
int connectToSocket(const std::string& path, std::string& reason);

// Connects to an agent: the socket's directory must be private (isPrivateDirectory)
// and the serving process must run as the calling user or root, so that another
// user cannot pose as the agent. -1 with the reason.
int connectToAgent(const std::string& path, std::string& reason);

}  // namespace agf
