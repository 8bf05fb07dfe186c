#include "zvx/requests/message_man_server.h"

#include <algorithm>

#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/requests/message_man_request.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/vx_open_queue.h"

namespace zvx {

MessageManServer::MessageManServer(AGFVXManagerResource* resource) : resource_(resource) {}

MessageManServer::~MessageManServer() {
  Close();
  for (MessageManRequest* request : browsing_) request->SetBrowseServer(nullptr);
}

void MessageManServer::operator<<(MessageManRequest* request) {
  lock_.get(LockExclusive, WaitForLock);
  const bool refused = closed_.load() != 0;
  if (!refused) {
    requests_.append(request);
    pending_.store(1);
    resource_->WakeUp.post();
  }
  lock_.release(LockExclusive);
  if (refused) {
    // Nobody is left to serve it: the agent stops.
    request->ProcessAgentStop();
    return;
  }
  request->CompletionEvent().wait();
}

void MessageManServer::run(MessageManRequest& request) {
  VXInterface* connection = resource_->Connection;
  switch (request.RequestCode()) {
    case kMsgManList: request.GetMessageList(connection); break;
    case kMsgManRetry: request.RetryMessage(connection); break;
    case kMsgManGet: request.GetMessage(connection); break;
    case kMsgManDelete: request.DeleteMessage(connection); break;
    case kMsgManStartBrowse: request.StartBrowse(connection); break;
    case kMsgManBrowseNext: request.GetNext(); break;
    case kMsgManEndBrowse: request.EndBrowse(); break;
    case kMsgManGetContents: request.GetMessageContents(connection); break;
    case kMsgManPurgeLimited:
    case kMsgManPurge: request.PurgeMessages(connection); break;
    default: break;
  }
}

void MessageManServer::trackBrowseLocked(MessageManRequest& request) {
  const auto at = std::find(browsing_.begin(), browsing_.end(), &request);
  if (request.IsBrowsing() != 0) {
    if (at == browsing_.end()) browsing_.push_back(&request);
    request.SetBrowseServer(this);
  } else if (at != browsing_.end()) {
    browsing_.erase(at);
    request.SetBrowseServer(nullptr);
  }
}

// Closing a handle whose connection broke registers that failure again; the
// connection's own failure is acted on by the collection thread. An error
// registered before is logged first, so that the close cannot meet it.
static void closeQuietly(VXOpenQueue* handle) {
  if (handle == nullptr) return;
  MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
  if (!errors->IsOK()) errors->HandleAndRemove(0);
  delete handle;
  if (!errors->IsOK()) errors->Remove();
}

void MessageManServer::closeAbandonedLocked() {
  for (VXOpenQueue* handle : abandoned_) closeQuietly(handle);
  abandoned_.clear();
}

void MessageManServer::Process() {
  lock_.get(LockExclusive, WaitForLock);
  pending_.store(0);
  closeAbandonedLocked();
  while (MessageManRequest* request = requests_.get()) {
    run(*request);
    trackBrowseLocked(*request);
    request->CompletionEvent().post();
  }
  lock_.release(LockExclusive);
}

void MessageManServer::CloseBrowses() {
  lock_.get(LockExclusive, WaitForLock);
  closeAbandonedLocked();
  for (MessageManRequest* request : browsing_) {
    closeQuietly(request->TakeBrowseHandle());
    request->SetBrowseServer(nullptr);
  }
  browsing_.clear();
  lock_.release(LockExclusive);
}

void MessageManServer::Abandon(MessageManRequest* request) {
  lock_.get(LockExclusive, WaitForLock);
  const auto at = std::find(browsing_.begin(), browsing_.end(), request);
  if (at != browsing_.end()) {
    browsing_.erase(at);
    if (VXOpenQueue* handle = request->TakeBrowseHandle()) abandoned_.push_back(handle);
  }
  request->SetBrowseServer(nullptr);
  lock_.release(LockExclusive);
}

void MessageManServer::failAllLocked(bool stopping) {
  pending_.store(0);
  while (MessageManRequest* request = requests_.get()) {
    if (stopping) {
      request->ProcessAgentStop();
    } else {
      request->ProcessManagerInactive();
    }
    request->CompletionEvent().post();
  }
}

void MessageManServer::ProcessManagerInactive() {
  lock_.get(LockExclusive, WaitForLock);
  failAllLocked(false);
  lock_.release(LockExclusive);
}

void MessageManServer::Close() {
  lock_.get(LockExclusive, WaitForLock);
  closed_.store(1);
  failAllLocked(true);
  lock_.release(LockExclusive);
}

}  // namespace zvx
