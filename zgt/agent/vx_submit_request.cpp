#include "zgt/agent/vx_submit_request.h"

#include "zgt/agent/vx_connected_qmgr.h"
#include "zgt/agent/vx_records.h"

namespace zgt {

CMAgentVXSubmitPutRequest::CMAgentVXSubmitPutRequest(VXMessage* message, VXOpenQueue* queue,
                                                     CMAgentVXResourceRequest* request, const CMConnectedQmgr* target)
    : CMAgentVXSubmitRequest(PutRequest, queue),
      message_(message),
      request_(request),
      forRemote_(target != nullptr),
      remotePCF_(target != nullptr ? target->isPCFSupported() : 0) {}

CMAgentVXSubmitPutRequest::~CMAgentVXSubmitPutRequest() { delete message_; }

}  // namespace zgt
