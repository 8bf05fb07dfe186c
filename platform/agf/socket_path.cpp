// The framework socket's path, its private directory and connecting to it.
#include "agf/socket_path.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace agf {
namespace {

// The path must fit with its terminating zero: where sun_path has 108 bytes, 107 characters pass
// and 108 are refused. Both listening and connecting go through this check before they make a
// socket.
bool socketAddress(const std::string& path, sockaddr_un& address, std::string& reason) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    reason = "the socket path '" + path + "' is empty or too long";
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// "/run/agf/agf.sock" gives "/run/agf", "/agf.sock" gives "/", and a bare "agf.sock" gives ".".
std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Reads errno, so it must come straight after the failed call, before a close can change it.
std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::string frameworkSocketPath() {
  const char* setting = std::getenv("AGF_SOCKET");
  if (setting != nullptr && *setting != '\0') return setting;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative runtime directory is passed over, since the path would then depend on the working
  // directory.
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/agf/agf.sock";
  return "/tmp/agf-" + std::to_string(geteuid()) + "/agf.sock";
}

bool isPrivateDirectory(const std::string& directory, std::string& reason) {
  struct stat facts{};
  // lstat does not follow a symbolic link, so a link is refused as not a directory even when its
  // target is private.
  if (::lstat(directory.c_str(), &facts) != 0) {
    reason = failure("cannot examine the socket directory " + directory);
    return false;
  }
  if (!S_ISDIR(facts.st_mode)) {
    reason = "the socket directory " + directory + " is not a directory";
  } else if (facts.st_uid != geteuid()) {
    reason = "the socket directory " + directory + " belongs to user " + std::to_string(facts.st_uid) +
             ", not to this user (" + std::to_string(geteuid()) + ")";
  } else if ((facts.st_mode & 077) != 0) {
    // Four octal digits and the terminator fit. Any group or other bit leads here: 0750 & 077
    // leaves 050, while 0700 leaves 0.
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(facts.st_mode & 07777));
    reason = "the socket directory " + directory + " is open to other users (mode " + mode + ", must be 0700)";
  } else {
    return true;
  }
  return false;
}

int listenOnPrivateSocket(const std::string& path, std::string& reason) {
  sockaddr_un address;
  if (!socketAddress(path, address, reason)) return -1;
  const std::string directory = directoryOf(path);
  // Makes only the last directory; its parent must exist. An existing one is accepted here and
  // judged by the next check, as it may belong to someone else or be open.
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    reason = failure("cannot create " + directory);
    return -1;
  }
  if (!isPrivateDirectory(directory, reason)) return -1;
  struct stat facts{};
  // Reached only once the directory is known to be private, so the probing and removal below act
  // on a file in the caller's own directory.
  if (::lstat(path.c_str(), &facts) == 0) {
    if (!S_ISSOCK(facts.st_mode)) {
      reason = path + " exists and is not a socket";
      return -1;
    }
    std::string ignored;
    // A connection that succeeds shows that a process still listens. Otherwise the old file has to
    // go, because bind fails on a path that exists.
    const int probe = connectToSocket(path, ignored);
    if (probe >= 0) {
      ::close(probe);
      reason = "another agent already serves " + path;
      return -1;
    }
    ::unlink(path.c_str());
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    reason = failure("cannot create a socket");
    return -1;
  }
  // The system's largest backlog (capped at net.core.somaxconn): a burst of
  // clients waits to be accepted instead of being refused.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    reason = failure("cannot listen on " + path);
    ::close(fd);
    return -1;
  }
  // The caller owns the descriptor. Closing it leaves the socket file behind, which the next call
  // finds and replaces as stale.
  return fd;
}

int connectToSocket(const std::string& path, std::string& reason) {
  sockaddr_un address;
  if (!socketAddress(path, address, reason)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    reason = failure("cannot create a socket");
    return -1;
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    reason = failure("cannot connect to " + path);
    ::close(fd);
    return -1;
  }
  return fd;
}

// Checks the directory before connecting and the peer after it, so the caller gets a descriptor
// only when both hold.
int connectToAgent(const std::string& path, std::string& reason) {
  if (!isPrivateDirectory(directoryOf(path), reason)) {
    reason = "refusing to use " + path + ": " + reason;
    return -1;
  }
  const int fd = connectToSocket(path, reason);
  if (fd < 0) return -1;
  struct ucred peer{};
  socklen_t size = sizeof peer;
  // The kernel supplies the peer's credentials, so the serving process cannot choose what is
  // reported. Root is accepted beside the calling user.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || (peer.uid != geteuid() && peer.uid != 0)) {
    reason = "refusing to use " + path + ": it is served by user " + std::to_string(peer.uid) +
             ", neither this user nor root";
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace agf
