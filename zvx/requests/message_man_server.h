// The hand-over point of message manipulation: framework threads queue a
// request and wait; the collection thread runs the queued requests in arrival
// order on the queue-manager connection, or fails them while the queue
// manager cannot be reached, and completes each one.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "rw/tpdlist.h"
#include "zvx/runtime/lock.h"
#include "zvx/runtime/memory_manager.h"

namespace zvx {

class AGFVXManagerResource;
class MessageManRequest;
class VXOpenQueue;

class MessageManServer : public CMMemoryManager {
 public:
  explicit MessageManServer(AGFVXManagerResource* resource);
  ~MessageManServer();
  MessageManServer(const MessageManServer&) = delete;
  MessageManServer& operator=(const MessageManServer&) = delete;

  // Framework thread: queues the request, wakes the collection thread and
  // waits until the request is completed. Once the server is closed the
  // request is completed at once as ended by the agent's stop.
  void operator<<(MessageManRequest* request);
  // Collection thread: runs every queued request; the server lock is held for
  // the pass, so a request handed over meanwhile waits for the next pass.
  void Process();
  // Collection thread: completes every queued request as queue manager inactive.
  void ProcessManagerInactive();
  // Collection thread, at its end (the agent stops): completes the queued
  // requests as ended by the stop and refuses new ones.
  void Close();

  // Collection thread, before its connection is deleted: closes every browse
  // handle still open on it; a browse left this way reads no further message.
  void CloseBrowses();
  // Any thread, from a request's destructor: a browse handle it still holds
  // is closed by the collection thread at its next pass.
  void Abandon(MessageManRequest* request);

  // 1 from a request's arrival until the collection thread takes the list;
  // read without the lock.
  int Pending() const { return pending_.load(); }

 private:
  // Keeps the request among the open browses while it holds a handle; lock held.
  void trackBrowseLocked(MessageManRequest& request);
  void closeAbandonedLocked();
  // Runs the operation of the request's code; any other code runs nothing.
  void run(MessageManRequest& request);
  // Completes every queued request: as ended by the agent's stop, or as queue manager inactive.
  void failAllLocked(bool stopping);

  CMLock lock_;
  std::atomic<int32_t> pending_{0};
  std::atomic<int32_t> closed_{0};
  AGFVXManagerResource* resource_;
  RWTPtrDlist<MessageManRequest> requests_;
  std::vector<MessageManRequest*> browsing_;
  std::vector<VXOpenQueue*> abandoned_;
};

}  // namespace zvx
