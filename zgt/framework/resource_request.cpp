#include "zgt/framework/resource_request.h"

#include "zgt/framework/function_trace.h"
#include "zgt/framework/pending_requests.h"

namespace zgt {

namespace {
constexpr const char* kResultUnit = "ZDWCAGRR";
constexpr const char* kRequestUnit = "ZDWCAGRQ";
}  // namespace

CMAgentResourceResult::CMAgentResourceResult(const RWCString& resourceName, const CMResourceType& resourceType,
                                             const CMAttributeSet& attributes)
    : resourceName_(resourceName), resourceType_(resourceType), attributes_(attributes) {
  ZGT_TRACE_FUNCTION(kResultUnit, "CMAgentResourceResult constructor", ZDW_TRACE_PUBLIC);
}

CMAgentResourceResult::CMAgentResourceResult(const CMAgentResourceResult& other)
    : CMCollectable(other),
      resourceName_(other.resourceName_),
      resourceType_(other.resourceType_),
      attributes_(other.attributes_) {}

CMAgentResourceResult& CMAgentResourceResult::operator=(const CMAgentResourceResult& other) {
  if (this == &other) return *this;
  resourceName_ = other.resourceName_;
  resourceType_ = other.resourceType_;
  attributes_ = other.attributes_;
  return *this;
}

CMAgentResourceRequest::CMAgentResourceRequest(const RWCString& resourceName, const CMResourceType& resourceType,
                                               int correlatorId, const RWCString& userId, _ResourceRequestType kind,
                                               CMAgentResourceRequestSet* set, CMAgentApplication* application,
                                               const CMAttributeSet& attributes, const char* qualifier)
    : CMAgentRequest(ResourceRequest, application),
      correlatorId_(correlatorId),
      kind_(kind),
      resourceName_(resourceName),
      resourceType_(resourceType),
      inputAttributes_(attributes),
      set_(set),
      userId_(userId) {
  ZGT_TRACE_FUNCTION(kRequestUnit, "CMAgentResourceRequest constructor", ZDW_TRACE_PUBLIC);
  if (qualifier != nullptr) qualifier_ = qualifier;
}

CMAgentResourceRequest::~CMAgentResourceRequest() {
  ZGT_TRACE_FUNCTION(kRequestUnit, "CMAgentResourceRequest destructor", ZDW_TRACE_PUBLIC);
  for (CMAgentResourceResult* result : results_) delete result;
}

bool CMAgentResourceRequest::isEqual(const RWCollectable* other) const {
  ZGT_TRACE_FUNCTION(kRequestUnit, "CMAgentResourceRequest::isEqual", ZDW_TRACE_MINOR);
  return other != nullptr && other->isA() == CMAgentResourceRequestID &&
         *this == *static_cast<const CMAgentResourceRequest*>(other);
}

bool CMAgentResourceRequest::completeOnce(const Codes* codes) {
  ZGT_TRACE_FUNCTION(kRequestUnit, "CMAgentResourceRequest::completeOnce", ZDW_TRACE_PUBLIC);
  CMAgentResourceRequestSet* set = set_;
  if (set == nullptr) return CMAgentRequest::completeOnce(codes);
  // The set's lock is held from marking this request done until the set has
  // counted it: whoever sees the request done and then takes the set's lock
  // finds the set done too, and may delete it with this request. A request
  // completes once: counted again, it would make the set done while another
  // of its requests still waits for its reply.
  CMSerializedObjectHold hold(*set, LockExclusive);
  if (!CMAgentRequest::completeOnce(codes)) return false;
  set->requestElementIsComplete(*this);
  return true;
}

void CMAgentResourceRequest::newResult(CMAgentResourceResult& result) {
  ZGT_TRACE_FUNCTION(kRequestUnit, "CMAgentResourceRequest::newResult", ZDW_TRACE_PUBLIC);
  CMSerializedObjectHold hold(*this, LockExclusive);
  if (isDone() != 0) {
    delete &result;
    return;
  }
  results_.push_back(&result);
}

}  // namespace zgt
