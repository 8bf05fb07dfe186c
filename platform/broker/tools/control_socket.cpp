#include "broker/tools/control_socket.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "broker/cni.h"
#include "vx/unix_socket.h"

namespace broker::tools {

int ControlSocket::listen(std::string* why) {
  mkdir(ipcDir_.c_str(), 0700);
  // Never through a link, and only a folder of this user's, for this user alone.
  struct stat folder {};
  if (lstat(ipcDir_.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) || folder.st_uid != geteuid() ||
      chmod(ipcDir_.c_str(), 0700) != 0) {
    *why = ipcDir_ + " is not a folder of this user's";
    return -1;
  }
  const int fd = vx::listenUnixSocket(path_);
  struct stat socket {};
  if (fd < 0 || lstat(path_.c_str(), &socket) != 0) {
    *why = "cannot listen on " + path_ + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  device_ = socket.st_dev;
  inode_ = socket.st_ino;
  return fd;
}

bool ControlSocket::open() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string why;
  fd_ = listen(&why);
  return fd_ >= 0;
}

void ControlSocket::keep() {
  std::lock_guard<std::mutex> lock(mutex_);
  struct stat socket {};
  if (closed_ || fd_ < 0 ||
      (lstat(path_.c_str(), &socket) == 0 && socket.st_dev == device_ && socket.st_ino == inode_))
    return;
  std::string why;
  const int fd = listen(&why);
  if (fd < 0) {
    if (why != failure_)
      log_(CCI_LOG_ERROR, path_ + " no longer leads to the control socket, and it cannot be made again: " + why +
                              "; it is tried again every second");
    failure_ = why;
    return;
  }
  // The server accepts on the same descriptor, now the new socket's.
  dup3(fd, fd_, O_CLOEXEC);
  ::close(fd);
  failure_.clear();
  log_(CCI_LOG_WARNING, path_ + " no longer led to the control socket (removed or replaced); it is made again");
}

void ControlSocket::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_ || fd_ < 0) return;
  closed_ = true;
  ::close(fd_);
  // Only the file of this socket: never one that another made in its place.
  struct stat socket {};
  if (lstat(path_.c_str(), &socket) == 0 && socket.st_dev == device_ && socket.st_ino == inode_) unlink(path_.c_str());
}

}  // namespace broker::tools
