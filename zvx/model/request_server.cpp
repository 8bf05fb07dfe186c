#include "zvx/model/request_server.h"

namespace zvx {

RequestServer::RequestServer(CMEvent& wakeUp) : wakeUp_(wakeUp) {}

RequestServer::~RequestServer() { Close(); }

void RequestServer::operator<<(Request* request) {
  // Read first: an asynchronous request may be gone once it is queued.
  const int synchronous = request->IsSynchronous();
  request->server_ = this;
  // The refused request completes here: a synchronous one posts its event, so
  // the wait below returns at once; an asynchronous one is deleted.
  if (!queue_.append(request, wakeUp_)) request->ProcessManagerInactive();
  if (!synchronous) return;
  if (!queue_.awaitCompletion(request, request->CompletionEvent())) request->ProcessManagerInactive();
}

void RequestServer::Process() {
  lock_.get(LockExclusive, WaitForLock);
  for (Request* request : queue_.takeAll()) request->ProcessRequest();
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
  for (Request* request : queue_.takeAll()) request->ProcessManagerInactive();
  lock_.release(LockExclusive);
}

void RequestServer::Close() {
  lock_.get(LockExclusive, WaitForLock);
  for (Request* request : queue_.close()) request->ProcessManagerInactive();
  lock_.release(LockExclusive);
}

}  // namespace zvx
