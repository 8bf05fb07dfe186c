#include "zvx/model/request_server.h"

#include <algorithm>
#include <utility>

#include "zvx/runtime/exception_handler.h"

namespace zvx {

namespace {

// How often a waiting submitter looks whether the agent stops (clock milliseconds).
constexpr long kStopSliceMs = 1000;

}  // namespace

RequestServer::RequestServer(CMEvent& wakeUp) : wakeUp_(wakeUp) {}

RequestServer::~RequestServer() { Close(); }

void RequestServer::operator<<(Request* request) {
  // Read first: an asynchronous request may be gone once it is queued.
  const int synchronous = request->IsSynchronous();
  request->server_ = this;
  bool refused = false;
  {
    std::lock_guard<std::mutex> queue(queueMutex_);
    refused = closed_.load() != 0;
    if (!refused) {
      requests_.push_back(request);
      pending_.store(1);
      wakeUp_.post();
    }
  }
  // The refused request completes here: a synchronous one posts its event, so
  // the wait below returns at once; an asynchronous one is deleted.
  if (refused) request->ProcessManagerInactive();
  if (!synchronous) return;
  while (request->CompletionEvent().waitWithTimeout(kStopSliceMs) == 0) {
    if (MAGFExceptionHandler::Get()->IsShutdown() == 0 || !withdraw(request)) continue;
    request->ProcessManagerInactive();
    return;
  }
}

bool RequestServer::withdraw(Request* request) {
  std::lock_guard<std::mutex> queue(queueMutex_);
  const auto at = std::find(requests_.begin(), requests_.end(), request);
  if (at == requests_.end()) return false;
  requests_.erase(at);
  return true;
}

std::deque<Request*> RequestServer::takeAllLocked() {
  std::lock_guard<std::mutex> queue(queueMutex_);
  pending_.store(0);
  std::deque<Request*> taken;
  taken.swap(requests_);
  return taken;
}

void RequestServer::Process() {
  lock_.get(LockExclusive, WaitForLock);
  std::deque<Request*> taken = takeAllLocked();
  for (Request* request : taken) request->ProcessRequest();
  lock_.release(LockExclusive);
}

int RequestServer::RequestCompleted(Request* request) {
  request->LogCompletion();
  if (request->IsSynchronous()) {
    request->CompletionEvent().post();
    return 0;
  }
  delete request;
  return 1;
}

void RequestServer::ProcessManagerInactive() {
  lock_.get(LockExclusive, WaitForLock);
  std::deque<Request*> taken = takeAllLocked();
  for (Request* request : taken) request->ProcessManagerInactive();
  lock_.release(LockExclusive);
}

void RequestServer::Close() {
  lock_.get(LockExclusive, WaitForLock);
  {
    std::lock_guard<std::mutex> queue(queueMutex_);
    closed_.store(1);
  }
  std::deque<Request*> taken = takeAllLocked();
  for (Request* request : taken) request->ProcessManagerInactive();
  lock_.release(LockExclusive);
}

}  // namespace zvx
