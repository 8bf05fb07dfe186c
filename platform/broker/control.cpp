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
#include "broker/component_process.h"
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

std::string cannotConnectText(const std::string& socketPath, int error) {
  const std::string what = error == ENOENT || error == ENOTDIR ? "no such socket"
                           : error == ECONNREFUSED             ? "no process listens on"
                                                               : std::strerror(error) + std::string(":");
  return "cannot connect: " + what + " " + socketPath;
}

std::optional<ControlReply> sendControl(const std::string& socketPath, const std::string& request,
                                        std::optional<double> replySeconds, const std::string& body, NoAnswer* why) {
  NoAnswer none;
  if (why == nullptr) why = &none;
  *why = {};
  // A stopped broker whose queue of connections not yet taken is full holds a
  // connect until it takes one: it is given up within the answer's bound.
  const int connectBound =
      replySeconds ? agf::realMillisecondsUntil(agf::processDeadlineAfterSeconds(*replySeconds)) : -1;
  int fd = vx::connectUnixSocket(socketPath, connectBound);
  if (fd < 0) {
    // A connection not taken in time is no answer in time; anything else is no connection.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ETIMEDOUT && errno != EINTR)
      why->connectError = errno != 0 ? errno : EINVAL;
    return std::nullopt;
  }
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
      why->closed = read == Read::kClosed;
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

// What a pid file holds: "PID START\n" (written as "%d %llu\n"), or "PID\n" as
// earlier builds wrote it, without the process's start.
struct PidText {
  pid_t pid = 0;
  std::optional<unsigned long long> start;
};
std::optional<PidText> readPidText(std::string_view text) {
  if (!text.ends_with('\n')) return std::nullopt;
  text.remove_suffix(1);
  const size_t blank = text.find(' ');
  const std::string_view id = text.substr(0, blank);
  // An id with a leading 0 was not written so.
  const std::optional<unsigned long long> number = id.starts_with('0') ? std::nullopt : decimal(id);
  if (!number.has_value() || number.value() > INT32_MAX) return std::nullopt;
  PidText read;
  read.pid = static_cast<pid_t>(number.value());
  if (blank == std::string_view::npos) return read;
  read.start = decimal(text.substr(blank + 1));
  if (!read.start.has_value()) return std::nullopt;
  return read;
}

// The process the pid file names, when it runs and is a process of the
// component; it in *named.
Mark pidMark(const BrokerFiles& f, ComponentProcess* named = nullptr) {
  Mark mark;
  const int fd = openMark(f.pidFile, &mark);
  if (fd < 0) return mark;
  char buffer[64];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  // The process writes its pid file itself, so the file is its user's.
  struct stat written {};
  const bool owned = fstat(fd, &written) == 0;
  close(fd);
  const auto text = n > 0 && owned ? readPidText(std::string_view(buffer, static_cast<size_t>(n))) : std::nullopt;
  if (!text) return unknown(f.pidFile + " does not name a process (PID START)");
  // The id of the process that looks is its own now: the file was left by a
  // process that had the id before (the last run of a component that is given
  // the same id at each start, in a container say), and tells of no other.
  if (text->pid == getpid()) return mark;
  const std::string process = "process " + std::to_string(text->pid);
  const auto start = processStart(text->pid);
  const int error = errno;
  if (!start && error != ENOENT && (kill(text->pid, 0) == 0 || errno == EPERM))
    return unknown("cannot look at " + process + " that " + f.pidFile + " names: " + std::strerror(error));
  // A process that has ended (a zombie), or that has the id since, is not the one named.
  if (!start || start->state == 'Z' || start->state == 'X' || (text->start && start->ticks != *text->start))
    return mark;
  // A live process that is not one of the component (a process of another user
  // than the file's, a pid file written by someone else, one of an earlier build
  // naming an id taken since) is never taken for it, nor signalled as it.
  const ProcessCheck check = checkComponentProcess(text->pid, f, written.st_uid);
  if (check.identity == Identity::kCannotTell) return unknown(check.reason);
  const std::string names = f.pidFile + " names " + process;
  if (check.identity == Identity::kOtherUser) return unknown(names + " of another user than the file's");
  if (check.identity == Identity::kOther) return unknown(names + ", which is " + check.reason);
  if (named != nullptr) *named = {text->pid, written.st_uid};
  return running(process + " that " + f.pidFile + " names runs");
}

// A process of the component found by what it is, whatever became of its files.
Mark processMark(const BrokerFiles& f, std::vector<ComponentProcess>* found = nullptr) {
  std::string cannotTell;
  const std::vector<ComponentProcess> processes = findComponentProcesses(f, &cannotTell);
  if (found != nullptr) *found = processes;
  if (!processes.empty())
    return running("process " + std::to_string(processes.front().pid) + " of " + f.name + " runs");
  if (!cannotTell.empty()) return unknown(cannotTell);
  return {};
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
  return combine({lock, pidMark(f), socketMark(f.socket), processMark(f)}, reason);
}

BrokerState otherProcessState(const BrokerFiles& f, std::string* reason) {
  return combine({pidMark(f), socketMark(f.socket), processMark(f)}, reason);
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

std::vector<ComponentProcess> runningProcesses(const BrokerFiles& f) {
  std::vector<ComponentProcess> found;
  processMark(f, &found);
  ComponentProcess named;
  if (pidMark(f, &named).state == BrokerState::kRunning &&
      std::none_of(found.begin(), found.end(), [&](const ComponentProcess& p) { return p.pid == named.pid; }))
    found.insert(found.begin(), named);
  return found;
}

std::string pidFileText() {
  const auto start = processStart(getpid());
  return std::to_string(getpid()) + " " + std::to_string(start ? start->ticks : 0) + "\n";
}

}  // namespace broker
