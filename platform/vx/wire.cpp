#include "vx/wire.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace vx::wire {
namespace {

bool readAll(int fd, void* out, size_t length) {
  auto* p = static_cast<uint8_t*>(out);
  while (length > 0) {
    ssize_t n = recv(fd, p, length, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool readFrame(int fd, Frame& frame, uint32_t maxBody) {
  uint32_t header[2];
  if (!readAll(fd, header, sizeof header)) return false;
  if (header[0] > maxBody) return false;
  frame.code = header[1];
  frame.body.resize(header[0]);
  return header[0] == 0 || readAll(fd, frame.body.data(), header[0]);
}

bool writeFrame(int fd, uint32_t code, const void* body, size_t length, const void* tail, size_t tailLength) {
  if (length + tailLength > kMaxBody) return false;
  uint32_t header[2] = {static_cast<uint32_t>(length + tailLength), code};
  iovec parts[3] = {{header, sizeof header}, {const_cast<void*>(body), length}, {const_cast<void*>(tail), tailLength}};
  int count = 3;
  iovec* iov = parts;
  while (count > 0) {
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<size_t>(count);
    ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    size_t sent = static_cast<size_t>(n);
    while (count > 0 && sent >= iov->iov_len) {
      sent -= iov->iov_len;
      ++iov;
      --count;
    }
    if (count > 0) {
      iov->iov_base = static_cast<uint8_t*>(iov->iov_base) + sent;
      iov->iov_len -= sent;
    }
  }
  return true;
}

}  // namespace vx::wire
