// The serving side of the control socket (control.h). Every connection runs on a
// thread of its own, so that an idle or slow client never delays another, nor the
// broker's end. A connection has kRequestSeconds (platform clock) from its
// acceptance for its whole request, body included: then its reading side is shut
// down, so that a client that sent nothing or half a line gets "error malformed
// request" and is closed. Peers of another user (root excepted) are refused.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace broker {

inline constexpr double kRequestSeconds = 5;
inline constexpr size_t kMaxConnections = 32;

class ControlServer {
 public:
  // Answers one request on fd; true when it asks the broker to stop.
  using Handler = std::function<bool(int fd, const std::string& request)>;

  ControlServer(int listenFd, Handler handler) : listenFd_(listenFd), handler_(std::move(handler)) {}
  ~ControlServer();

  // Serves until a request asks to stop or wakeFd becomes readable; then waits for
  // the connections still being answered. False when it could not start.
  bool run(int wakeFd);

 private:
  struct Connection {
    int fd = -1;  // under mutex_; -1 once closed
    std::chrono::steady_clock::time_point deadline;
    bool overdue = false;
    std::atomic<bool> done{false};
    std::thread thread;
  };
  void serve(Connection& c);
  // Shuts the reading side of overdue connections and joins the finished ones; the
  // time until the next deadline in milliseconds (-1 for none).
  int tend();

  int listenFd_;
  Handler handler_;
  int stopFds_[2] = {-1, -1};
  std::mutex mutex_;
  std::list<Connection> connections_;
};

}  // namespace broker
