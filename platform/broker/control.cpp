#include "broker/control.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "agf/ready_wait.h"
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

enum class Sent { kAll, kBroken, kLate };

// Sends the text without waiting for room in the socket for longer than the
// answer's bound at a time (each step of progress sets the bound anew): a
// stopped broker holds a connection in its queue without reading it, and the
// socket holds less than a body may be. kBroken when the broker closed it.
Sent sendBounded(int fd, const std::string& text, std::optional<double> replySeconds) {
  const auto nextDeadline = [&replySeconds] {
    return replySeconds ? agf::processDeadlineAfterSeconds(*replySeconds) : std::chrono::steady_clock::time_point::max();
  };
  auto deadline = nextDeadline();
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      deadline = nextDeadline();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return Sent::kBroken;
    const int waited = agf::awaitReady(fd, POLLOUT, deadline, [] { return false; });
    if (waited == ETIMEDOUT) return Sent::kLate;
    if (waited != 0) return Sent::kBroken;
  }
  return Sent::kAll;
}

}  // namespace

std::optional<ControlReply> sendControl(const std::string& socketPath, const std::string& request,
                                        std::optional<double> replySeconds, const std::string& body, bool* closed) {
  if (closed != nullptr) *closed = false;
  // A stopped broker whose queue of connections not yet taken is full holds a
  // connect until it takes one: it is given up within the answer's bound.
  const int connectBound =
      replySeconds ? agf::realMillisecondsUntil(agf::processDeadlineAfterSeconds(*replySeconds)) : -1;
  int fd = vx::connectUnixSocket(socketPath, connectBound);
  if (fd < 0) return std::nullopt;
  std::optional<ControlReply> result;
  // A broker that refuses the connection (busy, another user's peer) may answer
  // and close before the request is written: its answer is read all the same.
  if (sendBounded(fd, request + "\n" + body, replySeconds) == Sent::kLate) {
    close(fd);
    return std::nullopt;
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

namespace {

// What one of a component's marks tells: its state, and why (for kRunning and
// kUnknown).
struct Mark {
  BrokerState state = BrokerState::kStopped;
  std::string reason;
};

Mark running(std::string reason) { return {BrokerState::kRunning, std::move(reason)}; }
Mark unknown(std::string reason) { return {BrokerState::kUnknown, std::move(reason)}; }

// A file of the component, opened without waiting, never through a link, and
// only when it is a regular file; -1 when it is absent, also -1 with *mark
// unknown when it cannot be looked at.
int openMark(const std::string& path, Mark* mark) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && errno != ENOENT) *mark = unknown("cannot open " + path + ": " + std::strerror(errno));
  if (fd < 0) return -1;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    *mark = unknown(path + " is not a regular file");
    return -1;
  }
  return fd;
}

Mark lockMark(const std::string& lockFile) {
  Mark mark;
  const int fd = openMark(lockFile, &mark);
  if (fd < 0) return mark;
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0;
  close(fd);
  return held ? running(lockFile + " is held") : mark;
}

// A process's state letter and start (clock ticks after boot) from /proc/PID/stat;
// nullopt when it cannot be read, with errno set.
struct ProcessStart {
  char state = '?';
  unsigned long long ticks = 0;
};
std::optional<ProcessStart> processStart(pid_t pid) {
  const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[1024];
  const ssize_t n = read(fd, text, sizeof text - 1);
  const int error = errno;
  close(fd);
  errno = error;
  if (n <= 0) return std::nullopt;
  text[n] = '\0';
  // The command name, in parentheses, may hold anything: the fields follow its last ')'.
  const char* name = std::strrchr(text, ')');
  ProcessStart start;
  // Fields 3 (state) and 22 (start), that is 19 fields after the state.
  const char* fields = " %c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu";
  if (name == nullptr || std::sscanf(name + 1, fields, &start.state, &start.ticks) != 2) {
    errno = EINVAL;
    return std::nullopt;
  }
  return start;
}

// A process's effective user from /proc/PID/status; nullopt when it cannot be read.
std::optional<uid_t> processUser(pid_t pid) {
  const int fd = open(("/proc/" + std::to_string(pid) + "/status").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[4096];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return std::nullopt;
  text[n] = '\0';
  const char* line = std::strstr(text, "\nUid:");
  unsigned long real = 0, effective = 0;
  if (line == nullptr || std::sscanf(line + 5, "%lu %lu", &real, &effective) != 2) return std::nullopt;
  return static_cast<uid_t>(effective);
}

// A decimal number of at most 19 digits without sign or blanks; nullopt else.
std::optional<unsigned long long> decimal(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  unsigned long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

// The process the pid file names ("PID START"), when it runs; its id in *pid.
Mark pidMark(const std::string& pidFile, pid_t* pid = nullptr) {
  Mark mark;
  const int fd = openMark(pidFile, &mark);
  if (fd < 0) return mark;
  char buffer[64];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  // The process writes its pid file itself, so the file is its user's.
  struct stat written {};
  const bool owned = fstat(fd, &written) == 0;
  close(fd);
  const std::string_view text(buffer, static_cast<size_t>(std::max<ssize_t>(n, 0)));
  const size_t blank = text.find(' ');
  // Written as "%d %llu\n": an id with a leading 0 was not.
  const auto id = blank == std::string_view::npos || text.front() == '0' ? std::nullopt : decimal(text.substr(0, blank));
  const auto ticks = blank == std::string_view::npos || !text.ends_with('\n')
                         ? std::nullopt
                         : decimal(text.substr(blank + 1, text.size() - blank - 2));
  if (!id || !ticks || *id > INT32_MAX) return unknown(pidFile + " does not name a process (PID START)");
  const pid_t named = static_cast<pid_t>(*id);
  const auto start = processStart(named);
  const int error = errno;
  if (!start && error != ENOENT && (kill(named, 0) == 0 || errno == EPERM))
    return unknown("cannot look at process " + std::to_string(named) + " that " + pidFile + " names: " +
                   std::strerror(error));
  // A process that has ended (a zombie), or that has the id since, is not the one named.
  if (!start || start->state == 'Z' || start->state == 'X' || start->ticks != *ticks) return mark;
  // A process of another user than the file's did not write it: the file was
  // written by someone else, and that process is never taken for the component
  // (nor signalled as it).
  const auto user = processUser(named);
  if (!owned || !user || *user != written.st_uid)
    return unknown(pidFile + " names process " + std::to_string(named) + " of another user than the file's");
  if (pid != nullptr) *pid = named;
  return running("process " + std::to_string(named) + " that " + pidFile + " names runs");
}

// A process that listens on the control socket takes a connection at once, also
// when it is stopped (into its backlog; a full backlog is not waited for).
Mark socketMark(const std::string& socket) {
  const int fd = vx::connectUnixSocket(socket, 0);
  const int error = errno;
  if (fd >= 0) close(fd);
  if (fd >= 0 || error == EAGAIN || error == EINTR) return running("a process listens on " + socket);
  if (error == ECONNREFUSED || error == ENOENT || error == ENOTDIR) return {};
  return unknown("cannot look at " + socket + ": " + std::strerror(error));
}

// Running when one mark tells so; else unknown when one cannot be looked at
// (the first such reason); else stopped.
BrokerState combine(std::initializer_list<Mark> marks, std::string* reason) {
  const Mark* told = nullptr;
  for (const Mark& m : marks)
    if (m.state == BrokerState::kRunning || (m.state == BrokerState::kUnknown && told == nullptr)) {
      told = &m;
      if (m.state == BrokerState::kRunning) break;
    }
  if (told == nullptr) return BrokerState::kStopped;
  if (reason != nullptr) *reason = told->reason;
  return told->state;
}

}  // namespace

BrokerState brokerState(const BrokerFiles& f, std::string* reason) {
  // The lock first: while it is held, nothing else is looked at.
  Mark lock = lockMark(f.lockFile);
  if (lock.state == BrokerState::kRunning) return combine({lock}, reason);
  return combine({lock, pidMark(f.pidFile), socketMark(f.socket)}, reason);
}

BrokerState otherProcessState(const BrokerFiles& f, std::string* reason) {
  return combine({pidMark(f.pidFile), socketMark(f.socket)}, reason);
}

bool brokerRunning(const BrokerFiles& f) { return brokerState(f) != BrokerState::kStopped; }

bool waitBrokerEnded(const BrokerFiles& f, double seconds) {
  const auto deadline = agf::processDeadlineAfterSeconds(seconds);
  while (brokerState(f) == BrokerState::kRunning) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    agf::pollPause(std::chrono::milliseconds(50));
  }
  return true;
}

std::optional<pid_t> runningProcess(const BrokerFiles& f) {
  pid_t pid = 0;
  if (pidMark(f.pidFile, &pid).state != BrokerState::kRunning) return std::nullopt;
  return pid;
}

std::string pidFileText() {
  const auto start = processStart(getpid());
  return std::to_string(getpid()) + " " + std::to_string(start ? start->ticks : 0) + "\n";
}

}  // namespace broker
