// Message channels that are real links: a sender or server channel whose connection
// name is a loopback address with a port ("127.0.0.1(port)") connects, when started, to
// the client-bindings listener of the queue manager there, authenticates with that queue
// manager's key and moves the messages of its transmission queue to it. Channels with
// any other connection name keep their simulated status only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vx/qm/queue_manager.h"

namespace vx::qm {

// The port of a connection name "127.0.0.1(port)" or "localhost(port)"; none otherwise.
std::optional<int> loopbackPort(const std::string& connectionName);
// True when the channel is a sender or server whose connection name is a loopback port.
bool isLinkChannel(const AdminObject& channel);

class ChannelLinks {
 public:
  // Installs itself as the queue manager's control of link channels.
  explicit ChannelLinks(QueueManager& qm);
  ~ChannelLinks();  // ends every link and waits for it
  ChannelLinks(const ChannelLinks&) = delete;
  ChannelLinks& operator=(const ChannelLinks&) = delete;

  // Called by the command core under the queue manager's lock: they only signal the
  // link's thread and never wait for it or call back into the queue manager.
  void start(const std::string& channel);
  void stop(const std::string& channel);

 private:
  struct Link {
    std::thread thread;
    bool stopping = false;  // guarded by ChannelLinks::mutex_, as are the two below
    bool finished = false;  // the thread has ended by itself (definition gone, queue manager ending)
    int fd = -1;            // the socket to the target while there is one
    std::condition_variable wake;
  };
  struct Target {
    int port = 0;
    std::string xmitQueue, keyFile;
    double retrySeconds = 60;
  };
  enum class Moved { LinkFailed, Stopped };

  void run(const std::string& channel, Link& link);
  std::optional<Target> target(const std::string& channel);
  // A connected and authenticated socket to the target (also left in link.fd), or -1.
  int connectTarget(const std::string& channel, Link& link, const Target& t);
  Moved moveMessages(const std::string& channel, Link& link, int fd, const std::string& xmitQueue);
  // Moves one message got from the transmission queue; false when the link failed.
  bool deliver(int fd, const std::string& channel, int32_t connection, const VXMD& md,
               const std::vector<uint8_t>& data);
  // A message the target cannot take goes to the local dead-letter queue; false when
  // even that failed (the message then stays on the transmission queue).
  bool deadLetter(int32_t connection, const VXMD& md, const std::vector<uint8_t>& data, VXLONG reason);
  // Sets the status of the channel's instance unless the link is being stopped.
  void setStatus(const std::string& channel, const Link& link, VXLONG status);
  bool stopping(const Link& link);
  // Waits the retry interval on the platform clock; false when the link is stopped.
  bool waitRetry(Link& link, double seconds);

  QueueManager& qm_;
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Link>> links_;
  std::vector<std::unique_ptr<Link>> ended_;  // stopped links whose threads are joined at the end
};

}  // namespace vx::qm
