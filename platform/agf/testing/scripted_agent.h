// Test support: an agent that answers every request on its framework socket
// with frames a test chose, however malformed, so that the client and agfctl
// can be tried against answers no real agent gives. The socket lies in a
// private temporary directory, removed with the agent.
#pragma once

#include <string>
#include <thread>
#include <vector>

namespace agf::testing {

class ScriptedAgent {
 public:
  // Each connection's request is read, then every payload is sent as a frame
  // in order. With holdOpen the connection then stays open, sending nothing
  // more, until the client closes it; otherwise it is closed.
  explicit ScriptedAgent(std::vector<std::string> payloads, bool holdOpen = false);
  ~ScriptedAgent();
  ScriptedAgent(const ScriptedAgent&) = delete;
  ScriptedAgent& operator=(const ScriptedAgent&) = delete;

  // Whether it listens; otherwise why not.
  bool listening() const { return listen_ >= 0; }
  const std::string& reason() const { return reason_; }
  const std::string& socket() const { return socket_; }

 private:
  void serve();
  // Waits until fd is readable (true) or the agent is being destroyed (false).
  bool awaitReadable(int fd) const;

  std::vector<std::string> payloads_;
  bool holdOpen_;
  std::string directory_, socket_, reason_;
  int listen_ = -1;
  int stop_[2] = {-1, -1};  // closing the write end ends the serving thread's waits
  std::thread thread_;
};

}  // namespace agf::testing
