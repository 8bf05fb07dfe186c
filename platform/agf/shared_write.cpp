#include "agf/shared_write.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace agf {

SharedWrite::SharedWrite(int fd, bool inSignal) : fd_(fd), inSignal_(inSignal) {}

void SharedWrite::findWay() {
  struct stat facts {};
  way_ = Way::kWrite;  // also when fd cannot be looked at: the write reports the error
  if (::fstat(fd_, &facts) != 0) return;
  if (S_ISSOCK(facts.st_mode)) way_ = Way::kSend;
  if (S_ISFIFO(facts.st_mode)) way_ = Way::kNoWait;
}

void SharedWrite::findPipeWay() {
  way_ = Way::kWrite;
  if (!inSignal_) {
    // A description of its own on the same pipe, non-blocking, and no other
    // writer's flags changed. Opening a FIFO for writing without waiting
    // fails (ENXIO) when it has no reader, which a write would find too.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    own_[1] = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own_[1] >= 0) {
      way_ = Way::kOwnOpen;
      return;
    }
  }
  if (::pipe2(own_, O_NONBLOCK | O_CLOEXEC) == 0) {
    way_ = Way::kSpliced;
    return;
  }
  // No descriptor left: the line is written as it is rather than lost, since
  // it may be the one that tells of the shortage.
  own_[0] = own_[1] = -1;
}

SharedWrite::~SharedWrite() {
  for (const int fd : own_)
    if (fd >= 0) ::close(fd);
}

ssize_t SharedWrite::write(const char* data, size_t size) {
  if (way_ == Way::kUnknown) findWay();
  if (way_ == Way::kNoWait) {
    // The write itself asked not to wait: no descriptor, no /proc, the
    // piece merged with what the pipe holds, all of it or none.
    iovec piece{const_cast<char*>(data), size};
    const ssize_t n = ::pwritev2(fd_, &piece, 1, -1, RWF_NOWAIT);
    if (n >= 0 || errno != EOPNOTSUPP) return n;
    findPipeWay();  // a FIFO, or a kernel whose pipes cannot be asked
  }
  switch (way_) {
    case Way::kOwnOpen:
      return ::write(own_[1], data, size);
    case Way::kSpliced: {
      // The private pipe is empty and takes the piece whole, in one page.
      // splice between two pipes with SPLICE_F_NONBLOCK never waits for room,
      // whatever the flags of either, and moves that page whole or not at all.
      const ssize_t put = ::write(own_[1], data, size);
      if (put <= 0) return put;
      ssize_t moved;
      do {
        moved = ::splice(own_[0], nullptr, fd_, nullptr, static_cast<size_t>(put), SPLICE_F_NONBLOCK);
      } while (moved < 0 && errno == EINTR);
      if (moved != put) {
        // What did not move is dropped, for the caller to write again.
        const int error = errno;
        char scrap[PIPE_BUF];
        while (::read(own_[0], scrap, sizeof scrap) > 0) {
        }
        errno = error;
      }
      return moved;
    }
    case Way::kSend:
      return ::send(fd_, data, size, MSG_DONTWAIT);
    case Way::kWrite:
    case Way::kNoWait:
    case Way::kUnknown:
      break;
  }
  return ::write(fd_, data, size);
}

}  // namespace agf
