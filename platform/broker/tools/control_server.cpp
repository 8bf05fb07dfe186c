#include "broker/tools/control_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "broker/control.h"
#include "broker/flow/channel.h"
#include "clock/clock.h"

namespace broker {

ControlServer::~ControlServer() {
  for (int fd : stopFds_)
    if (fd >= 0) close(fd);
}

bool ControlServer::run(int wakeFd) {
  if (pipe2(stopFds_, O_CLOEXEC) != 0) return false;
  for (;;) {
    pollfd p[3] = {{listenFd_, POLLIN, 0}, {wakeFd, POLLIN, 0}, {stopFds_[0], POLLIN, 0}};
    if (poll(p, 3, tend()) < 0) continue;
    if (p[1].revents != 0 || p[2].revents != 0) break;
    if (!(p[0].revents & POLLIN)) continue;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    tend();
    std::lock_guard<std::mutex> lock(mutex_);
    if (connections_.size() >= kMaxConnections) {
      writeLine(fd, "error busy");
      close(fd);
      continue;
    }
    Connection& c = connections_.emplace_back();
    c.fd = fd;
    c.deadline = agf::deadlineAfterSeconds(kRequestSeconds);
    c.thread = std::thread([this, &c] { serve(c); });
  }
  // The connections still open end at their deadlines at the latest.
  for (;;) {
    const int wait = tend();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (connections_.empty()) return true;
    }
    poll(nullptr, 0, wait < 0 || wait > 20 ? 20 : wait);
  }
}

int ControlServer::tend() {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  int next = -1;
  for (auto it = connections_.begin(); it != connections_.end();) {
    Connection& c = *it;
    if (c.done) {
      c.thread.join();
      it = connections_.erase(it);
      continue;
    }
    if (!c.overdue && now >= c.deadline) {
      // What the client has not sent by now never counts.
      c.overdue = true;
      if (c.fd >= 0) shutdown(c.fd, SHUT_RD);
    }
    if (!c.overdue) {
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now).count();
      next = next < 0 ? static_cast<int>(ms) : std::min(next, static_cast<int>(ms));
    }
    ++it;
  }
  return next;
}

void ControlServer::serve(Connection& c) {
  const int fd = c.fd;
  bool stop = false;
  ucred cred{};
  socklen_t length = sizeof cred;
  std::string request;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || (cred.uid != geteuid() && cred.uid != 0)) {
    writeLine(fd, "error not authorized");
  } else if (!readLine(fd, request) || request.size() > kMaxRequest) {
    writeLine(fd, "error malformed request");
  } else {
    stop = handler_(fd, request);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    close(c.fd);
    c.fd = -1;
  }
  if (stop) (void)!write(stopFds_[1], "s", 1);
  // The main loop joins this thread at its next turn.
  c.done = true;
}

}  // namespace broker
