// Request: work that a framework thread hands to the collection thread
// through the request server (on-demand inquiries, take-action commands).
#pragma once

#include <cstdint>

#include "zvx/runtime/event.h"
#include "zvx/runtime/exceptions.h"
#include "zvx/runtime/memory_manager.h"
#include "zvx/runtime/signals.h"

namespace zvx {

class RequestServer;

class Request : public CMMemoryManager {
 public:
  // synchronous 1: the submitter waits for completion and deletes the request
  // (unless it gave it up once the agent stopped: see RequestServer);
  // 0: nobody waits, and the request server deletes it when it completes.
  explicit Request(int synchronous) : synchronous_(synchronous) {}
  virtual ~Request() = default;
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // Called inside every completion, before the submitter is woken or the
  // request deleted; subclasses write their completion messages here.
  virtual void LogCompletion() {}
  // Run by the collection thread when it takes the request: starts its work,
  // or completes it at once when it cannot.
  virtual void ProcessRequest() {}
  // Run instead of ProcessRequest when the queue manager cannot be reached
  // (and for every request still queued, or handed over, at shutdown): records
  // the inactive answer and completes the request.
  virtual void ProcessManagerInactive() {}

  // What Execute returns for a request given up by its submitter once the
  // agent stopped (RequestServer::operator<<): it is no longer the caller's,
  // and its answer is the stop's, RC0 9, RC1 2, RC2 2059.
  static constexpr int kGivenUp = -1;
  static constexpr long kStopRC0 = 9, kStopRC1 = 2, kStopRC2 = 2059;

  int IsSynchronous() const { return synchronous_; }
  // Whether a command request meets the agent's stop: the stop is under way
  // and what its submission found (errorClass; ExpNone before it) is not its
  // own failure (a queue error, a lost connection), but the stop's quiesce or
  // nothing. Such a request is answered as the stop answers every request it
  // finds handed over (ProcessManagerInactive), and the quiesce is left to the
  // signal thread, which logs it.
  static bool MeetsTheStop(int errorClass) {
    return errorClass != ExpQueue && errorClass != ExpShutdown && StopUnderWay();
  }
  CMEvent& CompletionEvent() { return completion_; }
  // The server the request was handed to; subclasses complete through it.
  RequestServer* Server() const { return server_; }

 private:
  friend class RequestServer;

  CMEvent completion_;
  int32_t synchronous_;
  RequestServer* server_ = nullptr;
  // Under the server's completion mutex: completed (its submitter woken), or
  // given up by its submitter (the server deletes it when it completes).
  bool completed_ = false;
  bool givenUp_ = false;
};

}  // namespace zvx
