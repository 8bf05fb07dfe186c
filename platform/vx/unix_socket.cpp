#include "vx/unix_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace vx {
namespace {

// Fills addr for path; dirFd receives a descriptor to close afterwards when the short
// form through /proc/self/fd was needed.
bool makeAddress(const std::string& path, sockaddr_un& addr, int& dirFd) {
  dirFd = -1;
  addr = {};
  addr.sun_family = AF_UNIX;
  std::string target = path;
  if (target.size() >= sizeof addr.sun_path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    dirFd = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    target = "/proc/self/fd/" + std::to_string(dirFd) + path.substr(slash);
    if (target.size() >= sizeof addr.sun_path) return false;
  }
  std::memcpy(addr.sun_path, target.c_str(), target.size() + 1);
  return true;
}

}  // namespace

int connectUnixSocket(const std::string& path, int timeoutMs) {
  sockaddr_un addr;
  int dirFd;
  if (!makeAddress(path, addr, dirFd)) {
    if (dirFd >= 0) close(dirFd);
    return -1;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The send timeout bounds a local connect's wait for room in the listener's queue
  // (a zero one would mean no bound: at least a microsecond); the socket is handed
  // back without it.
  timeval bound{};
  if (timeoutMs >= 0) {
    bound.tv_sec = timeoutMs / 1000;
    bound.tv_usec = timeoutMs % 1000 * 1000;
    if (timeoutMs == 0) bound.tv_usec = 1;
  }
  if (fd >= 0 && ((timeoutMs >= 0 && setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound) != 0) ||
                  connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)) {
    close(fd);
    fd = -1;
  }
  const timeval none{};
  if (fd >= 0 && timeoutMs >= 0 && setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none) != 0) {
    close(fd);
    fd = -1;
  }
  if (dirFd >= 0) close(dirFd);
  return fd;
}

int listenUnixSocket(const std::string& path) {
  sockaddr_un addr;
  int dirFd;
  if (!makeAddress(path, addr, dirFd)) {
    if (dirFd >= 0) close(dirFd);
    return -1;
  }
  unlink(addr.sun_path);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The system's largest backlog (the kernel caps it at net.core.somaxconn): a
  // burst of clients waits to be accepted instead of being refused.
  if (fd >= 0 && (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, SOMAXCONN) != 0)) {
    close(fd);
    fd = -1;
  }
  if (dirFd >= 0) close(dirFd);
  return fd;
}

}  // namespace vx
