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
  std::lock_guard<std::mutex> hold(browseMutex_);
  for (MessageManRequest* request : browsing_) request->SetBrowseServer(nullptr);
}

bool MessageManServer::operator<<(MessageManRequest* request) {
  using Wait = HandOverQueue<MessageManRequest>::Wait;
  // Refused once the server is closed, or withdrawn still queued once the
  // agent stops: nobody serves it, the agent stops.
  if (!queue_.append(request, resource_->WakeUp)) {
    request->ProcessAgentStop();
    return true;
  }
  switch (queue_.awaitCompletion(request, request->CompletionEvent(), [&] { return giveUp(request); })) {
    case Wait::kWithdrawn: request->ProcessAgentStop(); return true;
    case Wait::kGivenUp: return false;
    case Wait::kCompleted: break;
  }
  return true;
}

bool MessageManServer::giveUp(MessageManRequest* request) {
  std::lock_guard<std::mutex> hold(runMutex_);
  // Not running: taken but not yet begun (asked again a slice later), or
  // completed (its completion is posted at once).
  if (running_ != request) return false;
  runningGivenUp_ = true;
  return true;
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

void MessageManServer::trackBrowse(MessageManRequest& request) {
  std::lock_guard<std::mutex> hold(browseMutex_);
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

void MessageManServer::closeHandles(bool browses) {
  std::vector<VXOpenQueue*> handles;
  {
    std::lock_guard<std::mutex> hold(browseMutex_);
    handles.swap(abandoned_);
    if (browses) {
      for (MessageManRequest* request : browsing_) {
        handles.push_back(request->TakeBrowseHandle());
        request->SetBrowseServer(nullptr);
      }
      browsing_.clear();
    }
  }
  for (VXOpenQueue* handle : handles) closeQuietly(handle);
}

void MessageManServer::Process() {
  lock_.get(LockExclusive, WaitForLock);
  closeHandles(false);
  while (MessageManRequest* request = queue_.takeFirst()) {
    {
      std::lock_guard<std::mutex> hold(runMutex_);
      running_ = request;
      runningGivenUp_ = false;
    }
    // Nothing is sent for a request taken once the agent stops: it is
    // answered as the stop answers every request it finds.
    if (MAGFExceptionHandler::Get()->IsShutdown() != 0) {
      request->ProcessAgentStop();
    } else {
      run(*request);
    }
    bool givenUp = false;
    {
      std::lock_guard<std::mutex> hold(runMutex_);
      givenUp = runningGivenUp_;
      running_ = nullptr;
    }
    if (givenUp) {
      // Its submitter gave it up: the request is the server's to free (a
      // browse handle it holds is closed with the abandoned ones).
      delete request;
      continue;
    }
    trackBrowse(*request);
    request->CompletionEvent().post();
  }
  lock_.release(LockExclusive);
}

void MessageManServer::CloseBrowses() {
  lock_.get(LockExclusive, WaitForLock);
  closeHandles(true);
  lock_.release(LockExclusive);
}

void MessageManServer::Abandon(MessageManRequest* request) {
  std::lock_guard<std::mutex> hold(browseMutex_);
  const auto at = std::find(browsing_.begin(), browsing_.end(), request);
  if (at != browsing_.end()) {
    browsing_.erase(at);
    if (VXOpenQueue* handle = request->TakeBrowseHandle()) abandoned_.push_back(handle);
  }
  request->SetBrowseServer(nullptr);
}

void MessageManServer::ProcessManagerInactive() {
  lock_.get(LockExclusive, WaitForLock);
  for (MessageManRequest* request : queue_.takeAll()) {
    request->ProcessManagerInactive();
    request->CompletionEvent().post();
  }
  lock_.release(LockExclusive);
}

void MessageManServer::Close() {
  lock_.get(LockExclusive, WaitForLock);
  for (MessageManRequest* request : queue_.close()) {
    request->ProcessAgentStop();
    request->CompletionEvent().post();
  }
  lock_.release(LockExclusive);
}

}  // namespace zvx
