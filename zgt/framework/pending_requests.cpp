/*
 * Keeps the requests of one unit of work together until all have completed, and collects the text
 * of an update that arrives in pieces. A set records a request under its lock and calls its
 * process() after letting go; completions are counted under the same lock until they meet the
 * number of requests. The partial request compares itself at three widths: ids alone, ids with
 * user and route, and these with the resource and update type.
 */
#include "zgt/framework/pending_requests.h"

#include "zgt/framework/configured_system.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/resource_request.h"

namespace zgt {

namespace {
constexpr const char* kSetUnit = "ZDWCAGRS";
constexpr const char* kPartialUnit = "ZDWCAGPA";
}  // namespace

CMAgentResourceRequestSet::CMAgentResourceRequestSet(int correlatorId, _RequestType type,
                                                     const RWCString& systemName, CMAgentApplication* application)
    : CMAgentCfgSysRequest(type, systemName, application), correlatorId_(correlatorId) {}

CMAgentResourceRequestSet::~CMAgentResourceRequestSet() {
  ZGT_TRACE_FUNCTION(kSetUnit, "CMAgentResourceRequestSet destructor", ZDW_TRACE_PUBLIC);
  for (CMAgentResourceRequest* request : elements_) delete request;
}

int CMAgentResourceRequestSet::processResourceRequest(CMAgentResourceRequest& request) {
  ZGT_TRACE_FUNCTION(kSetUnit, "CMAgentResourceRequestSet::processResourceRequest", ZDW_TRACE_PUBLIC);
  {
    CMSerializedObjectHold hold(*this, LockExclusive);
    // A retired set refuses here, before the request is stored, so on 0 the caller still owns it.
    if (retired_ != 0) return ZGT_TRACE_RESULT(0);
    // Stored before process() runs: a completion is compared with the size of this list, so it
    // must already count the request.
    elements_.push_back(&request);
    reopen();
  }
  // The hold has ended with the block above, because requestElementIsComplete takes the same lock
  // when a completion arrives.
  request.process();
  return ZGT_TRACE_RESULT(1);
}

void CMAgentResourceRequestSet::requestElementIsComplete(CMAgentResourceRequest& /*request*/) {
  ZGT_TRACE_FUNCTION(kSetUnit, "CMAgentResourceRequestSet::requestElementIsComplete", ZDW_TRACE_PUBLIC);
  CMSerializedObjectHold hold(*this, LockExclusive);
  ++completed_;
  // With three requests the first two completions return here and the third finishes the set. Each
  // request must report once, or the counts would no longer meet at the right moment.
  if (static_cast<size_t>(completed_) != elements_.size()) return;
  // An uncollected unit of work ages from here: waiting for its replies is
  // not waiting for a collect.
  completedAt_ = std::chrono::steady_clock::now();
  setRequestComplete();
}

void CMAgentResourceRequestSet::setThroughSystemName(const RWCString& name) {
  throughSystemName_ = CMConnectedCfgSys::systemName(name);
}

int CMAgentResourceRequestSet::isOfSystem(const RWCString& systemName, const RWCString& throughSystemName) const {
  return CMSystemRoute(getCfgSysName(), throughSystemName_) == CMSystemRoute(systemName, throughSystemName) ? 1 : 0;
}

bool CMAgentResourceRequestSet::isEqual(const RWCollectable* other) const {
  ZGT_TRACE_FUNCTION(kSetUnit, "CMAgentResourceRequestSet::isEqual", ZDW_TRACE_MINOR);
  return other != nullptr && other->isA() == CMAgentResourceRequestSetID &&
         *this == *static_cast<const CMAgentResourceRequestSet*>(other);
}

// Ids are all that operator== reads, so this short form is enough as a search key.
CMPartialAgentRequest::CMPartialAgentRequest(int unitOfWorkId, int correlatorId)
    : unitOfWorkId_(unitOfWorkId), correlatorId_(correlatorId), resourceType_(0) {
  ZGT_TRACE_FUNCTION(kPartialUnit, "CMPartialAgentRequest constructor1", ZDW_TRACE_MINOR);
}

CMPartialAgentRequest::CMPartialAgentRequest(int unitOfWorkId, int correlatorId, const RWCString& resourceName,
                                             const CMResourceType& resourceType)
    : unitOfWorkId_(unitOfWorkId), correlatorId_(correlatorId), resourceName_(resourceName),
      resourceType_(resourceType) {
  ZGT_TRACE_FUNCTION(kPartialUnit, "CMPartialAgentRequest constructor2", ZDW_TRACE_PUBLIC);
}

int CMPartialAgentRequest::isOfRow(const CMSystemRoute& route, const RWCString& resourceName,
                                   const CMResourceType& resourceType, int updateType) const {
  // Names are compared as stripped copies: "QM1 " matches "QM1", and the stored name stays as it
  // came.
  return route_ == route && updateType_ == updateType && resourceType_.getType() == resourceType.getType() &&
                 resourceName_.strip(RWCString::trailing, ' ') == resourceName.strip(RWCString::trailing, ' ')
             ? 1
             : 0;
}

int CMPartialAgentRequest::isSameResource(const CMPartialAgentRequest& other) const {
  return isOfCaller(other) != 0 &&
                 isOfRow(other.route_, other.resourceName_, other.resourceType_, other.updateType_) != 0
             ? 1
             : 0;
}

int CMPartialAgentRequest::isOfCaller(const CMPartialAgentRequest& other) const {
  return *this == other && submitter_ == other.submitter_ && route_ == other.route_ ? 1 : 0;
}

bool CMPartialAgentRequest::isEqual(const RWCollectable* other) const {
  ZGT_TRACE_FUNCTION(kPartialUnit, "CMPartialAgentRequest::isEqual", ZDW_TRACE_PUBLIC);
  return other != nullptr && other->isA() == CMPartialAgentRequestID &&
         *this == *static_cast<const CMPartialAgentRequest*>(other);
}

void CMPartialAgentRequest::createAttributeSet(CMAttributeSet& set) const {
  ZGT_TRACE_FUNCTION(kPartialUnit, "CMPartialAgentRequest::createAttributeSet", ZDW_TRACE_PUBLIC);
  // Parsed into a set of its own first, so the assignment replaces what the caller's set held
  // instead of adding to it.
  CMAttributeSet parsed(text_.data(), 1);
  set = parsed;
}

}  // namespace zgt
