// RequestServer: the queue through which framework threads hand requests to
// the collection thread. Submitters append and wake the collection thread; the
// collection thread runs the queued requests in its next pass, and each
// request reports its completion back, which wakes its submitter or, for an
// asynchronous request, deletes it.
#pragma once

#include <mutex>

#include "zvx/model/request.h"
#include "zvx/runtime/event.h"
#include "zvx/runtime/hand_over_queue.h"
#include "zvx/runtime/lock.h"
#include "zvx/runtime/memory_manager.h"

namespace zvx {

class RequestServer : public CMMemoryManager {
 public:
  // wakeUp: the monitored queue manager's wake-up event, posted on every append.
  explicit RequestServer(CMEvent& wakeUp);
  ~RequestServer();
  RequestServer(const RequestServer&) = delete;
  RequestServer& operator=(const RequestServer&) = delete;

  // Framework thread: queues the request and wakes the collection thread; a
  // synchronous submitter then waits until the request is completed. Once the
  // server is closed the request is answered as queue manager inactive at once;
  // once the agent stops, a request still queued is withdrawn and answered so
  // (the collection thread may be held in a call to a queue manager that does
  // not answer). The caller must hold neither the resource lock nor this
  // server's lock. True while the caller owns a synchronous request; false
  // when, taken once the agent stops and not completed within a few clock
  // seconds (held in a call to a queue manager that does not answer), it has
  // been given up: the server deletes it when it completes, and the caller
  // must not touch it.
  bool operator<<(Request* request);

  // Collection thread, resource lock held: runs the requests queued when the
  // call starts, in arrival order (later arrivals wait for the next pass).
  void Process();
  // Collection thread: completes one request; 0 when its submitter was woken,
  // 1 when it was asynchronous or given up and has been deleted.
  int RequestCompleted(Request* request);
  // Collection thread: answers every queued request as queue manager inactive.
  void ProcessManagerInactive();
  // Collection thread, at its end: refuses new requests from now on and
  // answers every queued one as queue manager inactive, so no submitter waits
  // for a thread that is gone.
  void Close();

  // 1 while a request is queued (from an append until the collection thread takes the list).
  int Pending() const { return queue_.pending(); }
  int IsClosed() const { return queue_.closed(); }

 private:
  // Hands the request over to the server unless it has completed.
  bool giveUp(Request* request);

  CMEvent& wakeUp_;
  // Held by the collection thread's calls; the list has its own mutex, so that
  // appending and withdrawing never wait for a pass.
  CMLock lock_;
  HandOverQueue<Request> queue_;
  // Orders a completion and a submitter's giving up.
  std::mutex completionMutex_;
};

}  // namespace zvx
