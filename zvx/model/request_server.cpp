#include "zvx/model/request_server.h"

namespace zvx {

RequestServer::RequestServer(CMEvent& wakeUp) : wakeUp_(wakeUp) {}

RequestServer::~RequestServer() { Close(); }

bool RequestServer::operator<<(Request* request) {
  using Wait = HandOverQueue<Request>::Wait;
  // Read first: an asynchronous request may be gone once it is queued.
  const int synchronous = request->IsSynchronous();
  request->server_ = this;
  request->completed_ = false;
  request->givenUp_ = false;
  // The refused request completes here: a synchronous one posts its event, so
  // the wait below returns at once; an asynchronous one is deleted.
  if (!queue_.append(request, wakeUp_)) request->ProcessManagerInactive();
  if (!synchronous) return true;
  switch (queue_.awaitCompletion(request, request->CompletionEvent(), [&] { return giveUp(request); })) {
    case Wait::kWithdrawn: request->ProcessManagerInactive(); return true;
    case Wait::kGivenUp: return false;
    case Wait::kCompleted: break;
  }
  return true;
}

bool RequestServer::giveUp(Request* request) {
  std::lock_guard<std::mutex> hold(completionMutex_);
  if (request->completed_) return false;  // its completion is posted
  request->givenUp_ = true;
  return true;
}

void RequestServer::Process() {
  lock_.get(LockExclusive, WaitForLock);
  for (Request* request : queue_.takeAll()) request->ProcessRequest();
  lock_.release(LockExclusive);
}

int RequestServer::RequestCompleted(Request* request) {
  request->LogCompletion();
  if (request->IsSynchronous()) {
    std::lock_guard<std::mutex> hold(completionMutex_);
    if (!request->givenUp_) {
      request->completed_ = true;
      request->CompletionEvent().post();
      return 0;
    }
  }
  // Asynchronous, or given up by its submitter: nobody else frees it.
  delete request;
  return 1;
}

void RequestServer::ProcessManagerInactive() {
  lock_.get(LockExclusive, WaitForLock);
  for (Request* request : queue_.takeAll()) request->ProcessManagerInactive();
  lock_.release(LockExclusive);
}

void RequestServer::Close() {
  lock_.get(LockExclusive, WaitForLock);
  for (Request* request : queue_.close()) request->ProcessManagerInactive();
  lock_.release(LockExclusive);
}

}  // namespace zvx
