/*
 * Moves newline-ended lines and counted blocks of bytes over a stream socket, repeating calls that
 * a signal interrupts and continuing after partial transfers.
 */
#include "broker/flow/channel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace broker {

bool readLine(int fd, std::string& line) {
  line.clear();
  for (;;) {
    char c;
    // Reading single bytes takes nothing beyond the newline, so a block after the line is left for
    // readBytes.
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    if (line.size() >= kMaxChannelLine) return false;
    line += c;
  }
}

namespace {

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // MSG_NOSIGNAL turns a closed peer into a false result instead of a SIGPIPE that would end the
    // process.
    ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool writeLine(int fd, const std::string& line) { return writeAll(fd, line + "\n"); }

bool writeData(int fd, const std::string& bytes) {
  // A block that is too long is refused before any byte is sent, so the caller can still send an
  // error line instead.
  return bytes.size() <= kMaxChannelData && writeAll(fd, "data " + std::to_string(bytes.size()) + "\n" + bytes);
}

bool readBytes(int fd, size_t n, std::string& out) {
  out.resize(n);
  size_t done = 0;
  while (done < n) {
    ssize_t got = read(fd, out.data() + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace broker
