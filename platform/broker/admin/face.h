// The broker's administration face on its queue manager: one thread gets the
// commands of "SYSTEM.BROKER.ADMIN.QUEUE" and the registrations of
// "SYSTEM.BROKER.CONTROL.QUEUE", answers them through the core (core.h) and puts
// the broker's publications. After a connection loss it connects again every 5
// seconds of the platform clock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "broker/admin/core.h"

namespace broker::admin {

class AdminFace {
 public:
  AdminFace(std::string qmgr, AdminCore& core);
  ~AdminFace();

  void start();
  // Ends the thread once the messages handed to send() are put.
  void stop();
  // Puts these messages on the face's thread.
  void send(std::vector<Outgoing> messages);
  // True while the face holds a connection (for tests and status).
  bool connected() const { return connected_; }

 private:
  void run();
  bool serveOne(const char* queue, bool command);
  void putAll(std::vector<Outgoing>& messages);
  bool ensureConnected();
  void disconnect();

  const std::string qmgr_;
  AdminCore& core_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> connected_{false};
  std::mutex mutex_;
  std::condition_variable drained_;
  std::deque<Outgoing> outgoing_;
  int hconn_ = 0;
  int adminQ_ = 0, controlQ_ = 0;
  bool reported_ = false;
};

}  // namespace broker::admin
