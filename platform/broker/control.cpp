#include "broker/control.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "broker/flow/channel.h"
#include "clock/clock.h"
#include "vx/unix_socket.h"

namespace broker {

namespace {

enum class Read { kLine, kClosed, kLate };

// Reads one line of an answer (without its newline) by the deadline: kClosed at
// the end, on an error or on a line longer than 4096 bytes, kLate when the
// deadline passed.
Read readAnswerLine(int fd, std::string& line, std::chrono::steady_clock::time_point deadline) {
  line.clear();
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    const int ready = left > 0 ? poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 60000))) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Read::kClosed;
    if (ready == 0 && std::chrono::steady_clock::now() >= deadline) return Read::kLate;
    if (ready == 0) continue;
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Read::kClosed;
    if (c == '\n') return Read::kLine;
    if (line.size() >= kMaxChannelLine) return Read::kClosed;
    line += c;
  }
}

}  // namespace

std::optional<ControlReply> sendControl(const std::string& socketPath, const std::string& request,
                                        std::optional<double> replySeconds, const std::string& body, bool* closed) {
  if (closed != nullptr) *closed = false;
  int fd = vx::connectUnixSocket(socketPath);
  if (fd < 0) return std::nullopt;
  std::optional<ControlReply> result;
  // A broker that refuses the connection (busy, another user's peer) may answer
  // and close before the request is written: its answer is read all the same.
  bool sent = writeLine(fd, request);
  for (size_t done = 0; sent && done < body.size();) {
    const ssize_t n = send(fd, body.data() + done, body.size() - done, MSG_NOSIGNAL);
    sent = n > 0;
    if (sent) done += static_cast<size_t>(n);
  }
  ControlReply reply;
  std::string line;
  for (;;) {
    const auto deadline = replySeconds ? agf::processDeadlineAfterSeconds(*replySeconds)
                                       : std::chrono::steady_clock::time_point::max();
    const Read read = readAnswerLine(fd, line, deadline);
    if (read != Read::kLine) {
      if (closed != nullptr) *closed = read == Read::kClosed;
      break;
    }
    if (line == "wait") continue;
    if (line == "ok" || line.rfind("error", 0) == 0) {
      reply.ok = line == "ok";
      if (!reply.ok) reply.error = line.size() > 6 ? line.substr(6) : "";
      result = reply;
      break;
    }
    reply.lines.push_back(line);
  }
  close(fd);
  return result;
}

bool waitBrokerEnded(const std::string& lockFile, double seconds) {
  const auto deadline = agf::processDeadlineAfterSeconds(seconds);
  while (brokerRunning(lockFile)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    agf::pollPause(std::chrono::milliseconds(50));
  }
  return true;
}

BrokerState brokerState(const std::string& lockFile, std::string* problem) {
  // Without waiting: a FIFO put in the lock file's place must not hold the caller.
  int fd = open(lockFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return BrokerState::kStopped;
  if (fd < 0) {
    if (problem != nullptr) *problem = "cannot open " + lockFile + ": " + std::strerror(errno);
    return BrokerState::kUnknown;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    if (problem != nullptr) *problem = lockFile + " is not a regular file";
    return BrokerState::kUnknown;
  }
  bool held = flock(fd, LOCK_SH | LOCK_NB) != 0;
  close(fd);
  return held ? BrokerState::kRunning : BrokerState::kStopped;
}

bool brokerRunning(const std::string& lockFile) { return brokerState(lockFile) != BrokerState::kStopped; }

}  // namespace broker
