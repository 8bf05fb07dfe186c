// The hand-over point of message manipulation: framework threads queue a
// request and wait; the collection thread runs the queued requests in arrival
// order on the queue-manager connection, or fails them while the queue
// manager cannot be reached, and completes each one.
#pragma once

#include <mutex>
#include <vector>

#include "zvx/runtime/hand_over_queue.h"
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
  // request is completed at once as ended by the agent's stop; once the agent
  // stops, a request still queued is withdrawn and answered so (the
  // collection thread may be held in a call to a queue manager that does not
  // answer). Appending never waits for a pass. True while the caller owns the
  // request; false when, taken once the agent stops and not back from its
  // call within a few clock seconds, it has been given up to the server,
  // which frees it when its run ends (the caller must not touch it).
  bool operator<<(MessageManRequest* request);
  // Collection thread: runs the queued requests, one after the other, until
  // none is left (a request handed over meanwhile is run in the same pass).
  // Once the agent stops a request taken is not run: it is answered as ended
  // by the agent's stop, and nothing is sent for it.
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

  // 1 while a request is queued; read without a lock.
  int Pending() const { return queue_.pending(); }

 private:
  // Keeps the request among the open browses while it holds a handle.
  void trackBrowse(MessageManRequest& request);
  // Closes the abandoned browse handles and, with browses, every handle still
  // open; the closes are made outside the browse mutex.
  void closeHandles(bool browses);
  // Runs the operation of the request's code; any other code runs nothing.
  void run(MessageManRequest& request);
  // Hands the request over to the server if a pass is running it now.
  bool giveUp(MessageManRequest* request);

  // Held by the collection thread's passes. The request list and the browse
  // lists have mutexes of their own, never held across a call to the queue
  // manager: a submitter, and a request's destructor that abandons its
  // browse, never wait for a pass.
  CMLock lock_;
  AGFVXManagerResource* resource_;
  HandOverQueue<MessageManRequest> queue_;
  // The request a pass runs now, and whether its submitter gave it up.
  std::mutex runMutex_;
  MessageManRequest* running_ = nullptr;
  bool runningGivenUp_ = false;
  std::mutex browseMutex_;
  std::vector<MessageManRequest*> browsing_;
  std::vector<VXOpenQueue*> abandoned_;
};

}  // namespace zvx
