// The receiving half of the conversation with the queue manager: processors
// that wait, each until its deadline, for the messages addressed to them; the
// deadline-ordered list that owns them; and the server that runs the get loop
// over its input queue.
#pragma once

#include <cstdint>

#include "rw/rwtime.h"
#include "rw/tpsrtvec.h"
#include "zvx/runtime/memory_manager.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/runtime/vx_open_queue.h"

namespace zvx {

class VXGetMessageOptions;
class VXInterface;

class QueueMessageProcessor : public CMMemoryManager {
 public:
  // timeout in seconds; 0 stands for 60. The deadline starts as now.
  explicit QueueMessageProcessor(int timeout);
  virtual ~QueueMessageProcessor();
  QueueMessageProcessor(const QueueMessageProcessor&) = delete;
  QueueMessageProcessor& operator=(const QueueMessageProcessor&) = delete;

  // Does this processor accept the message?
  virtual int OKToProcess(const VXMessage& message) const = 0;
  // Handles an accepted message; non-zero when the processor is finished.
  virtual int Process(VXMessage& message) = 0;
  // Whether the message is consumed so that no later processor is offered it.
  virtual int MessageHandled(const VXMessage& message);
  // 1, after TimeoutProcessing, when the deadline is set and has come.
  virtual int TestTimeout();
  // Registers the time-out shutdown error (operation 10).
  virtual void TimeoutProcessing();

  // Deadlines only.
  bool operator==(const QueueMessageProcessor& other) const { return deadline_ == other.deadline_; }
  bool operator<(const QueueMessageProcessor& other) const { return deadline_ < other.deadline_; }

  // Deadline = now + timeout (the zero time, never timing out, for timeout 0).
  void SetProcessorTimeout();
  int Timeout() const { return timeout_; }
  const RWTime& Deadline() const { return deadline_; }

 private:
  int32_t timeout_;
  RWTime deadline_;
};

// Processors ascending by deadline, equal deadlines in registration order; owns them.
class QueueMessageProcessorQueue : public CMMemoryManager, public RWTPtrSortedVector<QueueMessageProcessor> {
 public:
  QueueMessageProcessorQueue() = default;
  ~QueueMessageProcessorQueue();

  // Sets the processor's deadline and takes it over.
  QueueMessageProcessorQueue& operator<<(QueueMessageProcessor* processor);
  // Offers the message in list order; 1 when a processor consumed it.
  int Process(VXMessage& message);
  // Removes (and deletes) every processor whose deadline has passed; 1 when any did.
  int TestTimeout();
  // The first set deadline in list order; the zero time when none is set.
  const RWTime& FindNextTimeout() const;
  // Removes and deletes the processor at index; 0 when there is none.
  int Purge(unsigned index);
};

class QueueMessageServer : public VXOpenQueue {
 public:
  // Opens the queue for exclusive input (from the model queue when one is
  // named); a failed open stays registered in the error state.
  QueueMessageServer(const char* queueName, VXInterface* connection, const char* modelQueue);
  ~QueueMessageServer() override;

  // The get loop: hands every message to the primary list, then to the
  // secondary one, until the primary list is empty, an error ends the loop or
  // (wait 0) the queue is empty. The resource lock, when the caller holds it,
  // is given up while a get waits and taken back before the message is handed on.
  void ProcessMessages(int wait, QueueMessageProcessorQueue* primary, QueueMessageProcessorQueue* secondary);

  // The loop's get wait for the nearest deadline: 1..30000 ms (30000 without one).
  static long WaitInterval(const RWTime& nextDeadline, const RWTime& now);

 protected:
  // Always empty: the fallback list for messages no command took.
  QueueMessageProcessorQueue serverList_;

 private:
  // The next message into received_.
  void getNext(VXGetMessageOptions& options, bool waiting);

  // Kept from get to get: it grows to the largest message seen, so that in the
  // steady state every message takes one get.
  VXMessage received_;
};

}  // namespace zvx
