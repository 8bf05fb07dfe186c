/*
 * Builds and tears down a put item: the constructor takes over the message and holds the request's
 * set in the application, and the destructor deletes the message and drops that hold.
 */
#include "zgt/agent/vx_submit_request.h"

#include "zgt/agent/vx_connected_qmgr.h"
#include "zgt/agent/vx_records.h"
#include "zgt/agent/vx_resource_request.h"
#include "zgt/framework/agent_application.h"
#include "zgt/framework/resource_request.h"

namespace zgt {

CMAgentVXSubmitPutRequest::CMAgentVXSubmitPutRequest(VXMessage* message, VXOpenQueue* queue,
                                                     CMAgentVXResourceRequest* request, const CMConnectedQmgr* target)
    : CMAgentVXSubmitRequest(PutRequest, queue),
      message_(message),
      request_(request),
      forRemote_(target != nullptr),
      remotePCF_(target != nullptr ? target->isPCFSupported() : 0) {
  // Without a request or an application nothing is held; application_ is then null, which makes
  // the destructor skip the drop.
  application_ = request_ != nullptr ? request_->getApplication() : nullptr;
  if (application_ == nullptr) return;
  heldSet_ = request_->getRequestSet();
  application_->holdPendingRequest(heldSet_);
}

CMAgentVXSubmitPutRequest::~CMAgentVXSubmitPutRequest() {
  delete message_;
  if (application_ != nullptr) application_->dropPendingRequest(heldSet_);
}

}  // namespace zgt
