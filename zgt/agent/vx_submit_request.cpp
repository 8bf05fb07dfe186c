#include "zgt/agent/vx_submit_request.h"

#include "zgt/agent/vx_records.h"

namespace zgt {

CMAgentVXSubmitPutRequest::~CMAgentVXSubmitPutRequest() { delete message_; }

}  // namespace zgt
