#include "zvx/model/request_server.h"

#include <utility>

namespace zvx {

RequestServer::RequestServer(CMEvent& wakeUp) : wakeUp_(wakeUp) {}

RequestServer::~RequestServer() { Close(); }

void RequestServer::operator<<(Request* request) {
  // Read first: an asynchronous request may be gone once it is queued.
  const int synchronous = request->IsSynchronous();
  request->server_ = this;
  lock_.get(LockExclusive, WaitForLock);
  const bool refused = closed_.load() != 0;
  if (!refused) {
    requests_.push_back(request);
    pending_.store(1);
    wakeUp_.post();
  }
  lock_.release(LockExclusive);
  // The refused request completes here: a synchronous one posts its event, so
  // the wait below returns at once; an asynchronous one is deleted.
  if (refused) request->ProcessManagerInactive();
  if (synchronous) request->CompletionEvent().wait();
}

std::deque<Request*> RequestServer::takeAllLocked() {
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
  closed_.store(1);
  std::deque<Request*> taken = takeAllLocked();
  for (Request* request : taken) request->ProcessManagerInactive();
  lock_.release(LockExclusive);
}

}  // namespace zvx
