#include "broker/tools/control_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "broker/control.h"
#include "broker/flow/channel.h"
#include "clock/clock.h"

namespace broker {
namespace {

// Writes a short answer to a connection that is not waited on: it goes into the
// socket's empty buffer, or not at all.
void writeNow(int fd, const char* answer) {
  const std::string line = std::string(answer) + "\n";
  (void)!send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Closes a connection after taking what its client has sent already: a socket
// closed with input unread gives the client a reset after its answer.
void drainAndClose(int fd) {
  char buffer[4096];
  for (int turn = 0; turn < 16 && recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0; ++turn) {
  }
  close(fd);
}

bool otherUser(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || (cred.uid != geteuid() && cred.uid != 0);
}

// The time a client has for its request, and the answering thread for each write
// to it: kRequestSeconds of the platform clock, yet never less than kRequestFloor
// of real time, so that on a fast test clock a client that the machine's load
// holds up for a moment still has its request read.
constexpr std::chrono::seconds kRequestFloor{2};
constexpr int kListenerLookMilliseconds = 1000;
std::chrono::nanoseconds requestLimit() {
  return std::max<std::chrono::nanoseconds>(agf::realDurationSeconds(kRequestSeconds), kRequestFloor);
}

}  // namespace

ControlServer::~ControlServer() {
  for (int fd : stopFds_)
    if (fd >= 0) close(fd);
}

bool ControlServer::run(int wakeFd) {
  if (pipe2(stopFds_, O_CLOEXEC) != 0) return false;
  // An answering thread never waits on its note.
  fcntl(stopFds_[1], F_SETFL, O_NONBLOCK);
  std::vector<pollfd> polled;
  for (;;) {
    reap();
    const auto now = std::chrono::steady_clock::now();
    // The listening descriptor may be made a new socket's (its file removed and
    // made again): a wait that began on the old one ends within a second.
    int wait = kListenerLookMilliseconds;
    for (const Pending& p : pending_) {
      const auto ms = std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(p.deadline - now).count());
      wait = std::min(wait, static_cast<int>(ms));
    }
    polled.assign({{listenFd_, POLLIN, 0}, {wakeFd, POLLIN, 0}, {stopFds_[0], POLLIN, 0}});
    for (const Pending& p : pending_) polled.push_back({p.fd, POLLIN, 0});
    if (poll(polled.data(), polled.size(), wait) < 0) continue;
    if (polled[1].revents != 0) break;
    if (polled[2].revents != 0) {
      // An answering thread ended ('e'), one whose request asks to stop first ('s').
      char notes[256];
      const ssize_t n = ::read(stopFds_[0], notes, sizeof notes);
      if (n > 0 && std::find(notes, notes + n, 's') != notes + n) break;
    }
    size_t i = 3;
    for (auto it = pending_.begin(); it != pending_.end(); ++i) {
      bool keep = true;
      if (polled[i].revents != 0) keep = read(*it);
      if (keep && std::chrono::steady_clock::now() >= it->deadline) keep = overdue(*it);
      it = keep ? std::next(it) : pending_.erase(it);
    }
    if (polled[0].revents & POLLIN) accept();
  }
  // Requests not yet whole are not answered; those being answered finish.
  for (Pending& p : pending_) close(p.fd);
  pending_.clear();
  while (reap() > 0) poll(nullptr, 0, 20);
  return true;
}

void ControlServer::accept() {
  int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  if (pending_.size() >= kMaxPending) {
    // The connection read longest makes room: a refused one, it has its answer;
    // else the oldest is refused now and goes at the next connection (or when
    // its client closes), so at most one place more is taken.
    auto refused = std::find_if(pending_.begin(), pending_.end(), [](const Pending& p) { return p.refused; });
    if (refused != pending_.end()) {
      drainAndClose(refused->fd);
      pending_.erase(refused);
    } else {
      refuse(pending_.front(), "error busy");
    }
  }
  Pending& p = pending_.emplace_back(bodyLength_);
  p.fd = fd;
  p.deadline = std::chrono::steady_clock::now() + requestLimit();
  if (otherUser(fd)) refuse(p, "error not authorized");
}

bool ControlServer::read(Pending& p) {
  // A bounded share per turn, so that a client that keeps writing holds up no other.
  for (int turn = 0; turn < 64; ++turn) {
    // Byte by byte on the line: what follows it is the body, for the answering thread.
    char buffer[4096];
    const ssize_t n = ::read(p.fd, buffer, p.refused ? sizeof buffer : std::min(sizeof buffer, p.request.wanted()));
    if (n > 0 && !p.refused) p.request.take(buffer, static_cast<size_t>(n));
    if (!p.refused && p.request.malformed()) {
      refuse(p, "error malformed request");
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) {
      // The client sent all it will: a refused one is done, a request not whole is malformed.
      if (!p.refused && !p.request.whole()) {
        if (p.request.lineRead()) return !answer(p);
        writeNow(p.fd, "error malformed request");
      }
      close(p.fd);
      return false;
    }
    if (!p.refused && p.request.whole()) return !answer(p);
  }
  return true;
}

bool ControlServer::overdue(Pending& p) {
  // What the client has not sent by now never counts.
  if (!p.refused && p.request.lineRead() && answer(p)) return false;  // with the part of the body that came
  if (!p.refused) writeNow(p.fd, "error malformed request");
  drainAndClose(p.fd);
  return false;
}

void ControlServer::refuse(Pending& p, const char* answer) {
  writeNow(p.fd, answer);
  // Its answer is all it gets: what it still writes is dropped until it closes.
  shutdown(p.fd, SHUT_WR);
  p.refused = true;
  p.request = ControlRequest(bodyLength_);
}

bool ControlServer::answer(Pending& p) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (answering_.size() >= kMaxConnections) {
    refuse(p, "error busy");
    return false;
  }
  // The answering thread writes and waits: blocking, but never for ever on a
  // client that does not read.
  const int fd = p.fd;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(requestLimit()).count();
  timeval tv{static_cast<time_t>(micros / 1000000), static_cast<suseconds_t>(micros % 1000000)};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  Answering& a = answering_.emplace_back();
  a.thread = std::thread([this, &a, fd, request = std::move(p.request.line()), body = std::move(p.request.body())] {
    const bool stop = handler_(fd, request, body);
    close(fd);
    a.done = true;
    (void)!write(stopFds_[1], stop ? "s" : "e", 1);
  });
  return true;
}

size_t ControlServer::reap() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = answering_.begin(); it != answering_.end();) {
    if (it->done) {
      it->thread.join();
      it = answering_.erase(it);
    } else {
      ++it;
    }
  }
  return answering_.size();
}

}  // namespace broker
