/*
 * Moves whole frames over a stream socket, looping until each byte count is met because recv and
 * sendmsg may transfer only part of it. Header words travel in host byte order, length first.
 * After a false return the stream may stand in the middle of a frame, so the connection cannot be
 * used for another.
 */
#include "vx/wire.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

namespace vx::wire {
namespace {

constexpr size_t kBodyStep = 65536;  // body bytes committed ahead of those received

// Waits until fd is readable; false when timeoutMs passed first.
bool readable(int fd, int timeoutMs) {
  if (timeoutMs < 0) return true;
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    int n = poll(&p, 1, timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

bool readAll(int fd, void* out, size_t length, int timeoutMs) {
  auto* p = static_cast<uint8_t*>(out);
  while (length > 0) {
    // The timeout starts afresh for each recv, not once for the whole length.
    if (!readable(fd, timeoutMs)) return false;
    ssize_t n = recv(fd, p, length, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool readFrame(int fd, Frame& frame, uint32_t maxBody, ReadTimeouts timeouts) {
  uint32_t header[2];
  auto* headerBytes = reinterpret_cast<uint8_t*>(header);
  // The first byte is read alone so that waiting for a frame to begin and waiting for its
  // remainder can have different limits.
  if (!readAll(fd, headerBytes, 1, timeouts.firstByteMs) ||
      !readAll(fd, headerBytes + 1, sizeof header - 1, timeouts.restMs))
    return false;
  if (header[0] > maxBody) return false;
  frame.code = header[1];
  frame.body.clear();
  while (frame.body.size() < header[0]) {
    const size_t have = frame.body.size();
    // A 150000-byte body is read in steps of 65536, 65536 and 18928.
    const size_t step = std::min<size_t>(kBodyStep, header[0] - have);
    frame.body.resize(have + step);
    if (!readAll(fd, frame.body.data() + have, step, timeouts.restMs)) return false;
  }
  return true;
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
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE.
    ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    size_t sent = static_cast<size_t>(n);
    // Drops the parts fully sent, empty ones included. With an 8-byte header and a 10-byte body,
    // 12 bytes sent drop the header and leave 6 body bytes, starting at offset 4.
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
