// The queue-manager process's socket side: the server-bindings socket, the
// client-bindings listener on the loopback address, one thread per connection, and
// the administrative requests of the control programs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <thread>

#include "vx/installation.h"
#include "vx/qm/command_server.h"
#include "vx/qm/queue_manager.h"
#include "vx/wire.h"

namespace vx::qm {

// Limits that keep other local users from exhausting the queue manager.
struct ServerLimits {
  // Connections served at once on each of the two sockets (setting VXMAXCONNS);
  // one more is answered 2025 and closed.
  int maxConnections = 256;
  // Clock seconds a client-bindings connection may take to authenticate, and that
  // each part of a started frame may take to arrive; never less than
  // minimumWaitMs real milliseconds, so a fast test clock on a loaded machine
  // does not cut off a slow but honest peer.
  double authenticateSeconds = 60;
  double frameSeconds = 60;
  int minimumWaitMs = 2000;
  // Starts a connection's thread; throws std::system_error when it cannot (tests
  // replace it to make that happen).
  std::function<void(std::function<void()>)> startThread = [](std::function<void()> body) {
    std::thread(std::move(body)).detach();
  };
};

// The limits with VXMAXCONNS applied when it holds a positive number.
ServerLimits serverLimitsFromEnvironment();

class Server {
 public:
  Server(QueueManager& qm, QMgrFiles files, ServerLimits limits = ServerLimits{});
  ~Server();
  // Opens the socket and the listener and writes the port and key files;
  // nothing is accepted before serve().
  bool start(std::string& error);
  // Starts accepting connections.
  void serve();
  // Serves until a stop is requested; returns the requested mode.
  wire::StopMode run();
  // Puts the end in force and asks run() to return (from a signal-waiting thread, for
  // example); a later request may make the stop harder, never softer.
  void requestStop(wire::StopMode mode);
  wire::StopMode stopMode();
  // Ends every connection thread (closing its socket) and waits for them.
  void closeConnections();
  // Ends the command server (when running) and waits for it; true when it ran.
  bool stopCommandServer();

 private:
  void acceptLoop();
  void admit(int fd, bool local);
  void serve(int fd, bool local);
  // unsynced: the connection ran script statements whose changes are not yet on disk.
  bool handleAdmin(int fd, const wire::Frame& frame, bool& unsynced);
  bool handleConnect(int fd, bool local, const wire::Frame& frame, int32_t& connection);
  bool handleCall(int fd, int32_t connection, const wire::Frame& frame, bool& keep);
  // strvxcsv (start) and endvxcsv: answers 2161 or 2162 while the queue manager ends.
  bool controlCommandServer(int fd, bool start);

  // The end of that mode takes effect: the queue manager refuses what it refuses
  // and the status file says so. Never softens an end in force. The caller holds mutex_.
  void putEndInForce(wire::StopMode mode);
  bool setSwitch(const std::string& name, const std::string& argument, int32_t value);
  VXLONG applyScenario(const std::string& text);
  VXLONG putScenarioEvent(const std::vector<std::string>& words);

  QueueManager& qm_;
  CommandServer commandServer_{qm_};
  QMgrFiles files_;
  ServerLimits limits_;
  std::string key_;
  int unixFd_ = -1, tcpFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable cv_;
  std::set<int> clients_;
  int served_[2] = {0, 0};  // connections served on the client-bindings [0] and local [1] sockets
  int threads_ = 0;
  bool stopRequested_ = false;
  wire::StopMode stopMode_ = wire::kStopControlled;
  std::optional<wire::StopMode> endInForce_;
  std::atomic<bool> closing_{false};
};

}  // namespace vx::qm
