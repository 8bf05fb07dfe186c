// The serving side of the control socket (control.h). One thread accepts the
// connections and reads their requests without waiting on any client; a request
// that has arrived whole (its line, and the body that follows some lines) is
// answered on a thread of its own, at most kMaxConnections at once. So a slow or
// idle client holds no answering thread and delays no other request, nor the
// broker's end: it only takes one of kMaxPending places among the connections
// being read, and has kRequestSeconds (platform clock, at least 2 seconds of real
// time) from its acceptance for its whole request; then it reads "error malformed request" and is closed. When
// every place is taken, the connection read longest makes room for a new one
// ("error busy"); a whole request that finds every answering thread busy reads
// "error busy" too. Peers of another user (root excepted) read "error not
// authorized" at once. A refused client reads its answer, never a reset: what it
// still writes is read and dropped until it closes or its time is up.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "broker/tools/control_request.h"

namespace broker {

inline constexpr double kRequestSeconds = 5;
inline constexpr size_t kMaxConnections = 32;
inline constexpr size_t kMaxPending = 64;

class ControlServer {
 public:
  // Answers one whole request on fd; true when it asks the broker to stop.
  using Handler = std::function<bool(int fd, const std::string& request, const std::string& body)>;
  using BodyLength = ControlRequest::BodyLength;

  ControlServer(int listenFd, Handler handler, BodyLength bodyLength)
      : listenFd_(listenFd), handler_(std::move(handler)), bodyLength_(std::move(bodyLength)) {}
  ~ControlServer();

  // Serves until a request asks to stop or wakeFd becomes readable; then closes
  // the connections not yet answered and waits for those being answered. False
  // when it could not start.
  bool run(int wakeFd);

 private:
  // A connection whose request is being read, or that was refused and whose
  // input is dropped until it closes.
  struct Pending {
    explicit Pending(const BodyLength& bodyLength) : request(bodyLength) {}
    int fd = -1;
    std::chrono::steady_clock::time_point deadline;
    ControlRequest request;
    bool refused = false;
  };
  // A connection whose request is being answered.
  struct Answering {
    std::atomic<bool> done{false};
    std::thread thread;
  };

  void accept();
  // Reads what the connection has sent; false when it is finished with (closed
  // or handed to an answering thread).
  bool read(Pending& p);
  // Past its deadline; false when it is finished with.
  bool overdue(Pending& p);
  // Answers and shuts the writing side; the input is dropped from then on.
  void refuse(Pending& p, const char* answer);
  // Hands the request to an answering thread; false when all are busy and the
  // client was refused ("error busy").
  bool answer(Pending& p);
  // Joins the answering threads that are done; the number still answering.
  size_t reap();

  int listenFd_;
  Handler handler_;
  BodyLength bodyLength_;
  int stopFds_[2] = {-1, -1};
  std::list<Pending> pending_;  // oldest first
  std::mutex mutex_;
  std::list<Answering> answering_;
};

}  // namespace broker
