// The queue-manager process's socket side: the server-bindings socket, the
// client-bindings listener on the loopback address, one thread per connection, and
// the administrative requests of the control programs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

#include "vx/installation.h"
#include "vx/qm/command_server.h"
#include "vx/qm/queue_manager.h"
#include "vx/wire.h"

namespace vx::qm {

class Server {
 public:
  Server(QueueManager& qm, QMgrFiles files);
  ~Server();
  // Opens the socket and the listener and writes the port and key files.
  bool start(std::string& error);
  // Serves until a stop is requested; returns the requested mode.
  wire::StopMode run();
  // Asks run() to return (from a signal-waiting thread, for example); a later request
  // may make the stop harder, never softer.
  void requestStop(wire::StopMode mode);
  wire::StopMode stopMode();
  // Ends every connection thread (closing its socket) and waits for them.
  void closeConnections();
  // Ends the command server (when running) and waits for it.
  void stopCommandServer();

 private:
  void acceptLoop();
  void serve(int fd, bool local);
  bool handleAdmin(int fd, const wire::Frame& frame);
  bool handleConnect(int fd, bool local, const wire::Frame& frame, int32_t& connection);
  bool handleCall(int fd, int32_t connection, const wire::Frame& frame, bool& keep);

  bool setSwitch(const std::string& name, const std::string& argument, int32_t value);
  VXLONG applyScenario(const std::string& text);

  QueueManager& qm_;
  CommandServer commandServer_{qm_};
  QMgrFiles files_;
  std::string key_;
  int unixFd_ = -1, tcpFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable cv_;
  std::set<int> clients_;
  int threads_ = 0;
  bool stopRequested_ = false;
  wire::StopMode stopMode_ = wire::kStopControlled;
  std::atomic<bool> closing_{false};
};

}  // namespace vx::qm
