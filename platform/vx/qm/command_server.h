// The command server inside the queue-manager process: reads PCF requests from
// "SYSTEM.ADMIN.COMMAND.QUEUE" and statements of the command language from
// "SYSTEM.COMMAND.INPUT" through the internal queue API, runs them through the command
// core and puts the replies on each request's reply-to queue.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "vx/qm/queue_manager.h"

namespace vx::qm {

// Test switches: ways the command server misbehaves on purpose.
struct CommandServerSwitches {
  bool noAnswer = false;      // the queue stays open but nothing is read
  int delayMs = 0;            // before each reply (platform clock)
  bool reverseOrder = false;  // replies put last first
  bool duplicate = false;     // every reply put twice
  bool wrongFormat = false;   // replies carry the format "VXSTR   "
  bool shortReply = false;    // replies cut to 20 bytes, shorter than the PCF header
  VXLONG failReason = 0;      // every reply fails with this reason (parameters kept)
  bool otherByteOrder = false;  // replies in the byte order the requester did not use
  VXLONG ccsid = 0;           // replies in this character set instead of the requester's
  int textSetSize = 0;        // text replies in sets of this many messages; below 2 one set
};

class CommandServer {
 public:
  explicit CommandServer(QueueManager& qm);
  ~CommandServer();
  CommandServer(const CommandServer&) = delete;
  CommandServer& operator=(const CommandServer&) = delete;

  // Connects, opens the command queues for input and starts serving; false with the reason.
  // A queue manager made before the text command queue existed serves PCF only.
  // A start or stop that comes while a stop waits for the server answers only once
  // that stop is done. stop() is true when it ended a server that ran.
  bool start(VXLONG& reason);
  bool stop();
  bool running() const;

  void setSwitches(const CommandServerSwitches& switches);
  CommandServerSwitches switches() const;

  // One request message in, its reply messages out (descriptor and data), as put.
  struct Outgoing {
    VXMD md;
    std::vector<uint8_t> data;
  };
  std::vector<Outgoing> answer(const VXMD& request, const std::vector<uint8_t>& data);
  // One statement in, its reply sets out; length is the message's whole length.
  std::vector<Outgoing> answerText(const VXMD& request, const std::vector<uint8_t>& data, VXLONG length);
  // Replies put so far, delivered or dead-lettered (benchmarks count gets per reply).
  uint64_t repliesPut() const;

 private:
  // Reads the PCF command queue, and the text command queue on a thread of its own
  // that it starts and ends; both on the server's one connection.
  void serve();
  void serveQueue(VXHOBJ handle, bool text);
  void disconnect();
  // Puts the replies; one that its reply queue refuses goes to the dead-letter queue,
  // and the error log says so.
  void reply(const VXMD& request, const std::vector<Outgoing>& replies);
  // The reply behind a dead-letter header on the dead-letter queue (named in queue):
  // 0, or the reason it could not be put there either.
  VXLONG deadLetter(const VXMD& request, const Outgoing& reply, VXLONG reason, std::string& queue);

  QueueManager& qm_;
  std::mutex control_;  // one start or stop at a time; held while a stop waits for the thread
  mutable std::mutex mutex_;
  CommandServerSwitches switches_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<uint64_t> replies_{0};
  bool running_ = false;
  int32_t connection_ = 0;
  VXHOBJ handle_ = 0, textHandle_ = 0;  // the text command queue's: 0 when it does not exist
};

}  // namespace vx::qm
