// Test support: one connection of a test to a stand-in queue manager (server
// bindings), with the puts, gets and depth inquiries end-to-end tests make.
// Failures of the calls are recorded as test failures.
#pragma once

#include <optional>
#include <string>

#include "vx/vxc.h"

namespace vx::test {

// A message got from a queue: its descriptor and its data.
struct Message {
  VXMD md;
  std::string data;
  std::string format() const { return std::string(md.Format, 8); }
  std::string correl() const { return std::string(reinterpret_cast<const char*>(md.CorrelId), 24); }
};

class Client {
 public:
  // Real time a stand-in gets to answer a get.
  static constexpr VXLONG kPatienceMs = 30000;

  explicit Client(const std::string& qmgr) : qmgr_(qmgr) { connect(); }
  ~Client() { disconnect(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void connect();
  void disconnect();

  // Puts count messages "message 0", "message 1", ... to a queue.
  void put(const std::string& queue, int count, bool persistent = false);
  // Puts one message; the message id the put gave.
  std::string put(const std::string& queue, VXMD md, const std::string& data);
  // The next message of a queue, waiting up to waitMs of real time.
  std::optional<Message> get(const std::string& queue, VXLONG waitMs = kPatienceMs);
  // The queue's current depth, -1 when it cannot be inquired.
  VXLONG depth(const std::string& queue);
  // Waits (bounded) until the queue holds the number of messages.
  bool waitDepth(const std::string& queue, VXLONG expected);

 private:
  VXHOBJ open(const std::string& queue, VXLONG options, VXLONG* cc, VXLONG* reason);

  std::string qmgr_;
  VXHCONN hconn_ = 0;
};

}  // namespace vx::test
