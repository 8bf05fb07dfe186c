#include "zgt/agent/vx_indirect_qmgr.h"

#include <memory>

#include "clock/clock.h"
#include "vx/vxc.h"
#include "zgt/agent/agent_vx_log.h"
#include "zgt/agent/vx_application.h"
#include "zgt/agent/vx_open_queue.h"
#include "zgt/agent/vx_submit_request.h"
#include "zgt/agent/vx_unix_connection.h"
#include "zgt/framework/attribute.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/pending_requests.h"
#include "zgt/framework/resource_collect.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZGTCAGIC";
constexpr const char* kPCFCommandQueue = "SYSTEM.ADMIN.COMMAND.QUEUE";
constexpr const char* kTextCommandQueue = "SYSTEM.COMMAND.INPUT";
constexpr short kCommandLevelKey = 31, kPlatformKey = 32;
constexpr long kUnixPlatform = 13, kTandemPlatform = 993, kTandemLevelAbove = 510;

int firstInteger(const CMAttributeSet& attributes, short key) {
  const CMAttribute* attribute = attributes.findAttrKey(key, 1);
  if (attribute == nullptr) return 0;
  int valid = 0;
  return attribute->getValue(valid, 0);
}

}  // namespace

CMIndirectConnectedQmgr::CMIndirectConnectedQmgr(const RWCString& name, int versionNumber,
                                                 CMDirectConnectedQmgr* direct, int pcf,
                                                 const CMAttributeSet& connectAttributes)
    : CMIndirectConnectedCfgSys(name, versionNumber, direct),
      CMConnectedQmgr(connectAttributes),
      direct_(direct),
      capability_(versionNumber) {
  ZGT_TRACE_FUNCTION(kUnit, "CMIndirectConnectedQmgr constructor", ZDW_TRACE_PUBLIC);
  pcfSupported_ = pcf;
  remoteCommandQueue_ = new VXOpenQueue;
  if (direct_ == nullptr) {
    returnCode_ = 710;
  } else if (!ZDWNamesSystem(getName())) {
    returnCode_ = 709;
    reasonCode_ = VXRC_Q_MGR_NAME_ERROR;
  } else {
    const int result = open(pcf == 1 ? kPCFCommandQueue : kTextCommandQueue);
    if (result != 0) {
      returnCode_ = 709;
      reasonCode_ = result;
    }
  }
  if (returnCode_ == 0) return;
  delete remoteCommandQueue_;
  remoteCommandQueue_ = nullptr;
}

CMIndirectConnectedQmgr::~CMIndirectConnectedQmgr() {
  ZGT_TRACE_FUNCTION(kUnit, "CMIndirectConnectedQmgr destructor", ZDW_TRACE_PUBLIC);
  if (remoteCommandQueue_ == nullptr) return;
  // The direct connection's thread closes and deletes the queue object. The
  // destructor does not wait: it may run under the application lock, which
  // that thread takes to match its replies.
  if (direct_ != nullptr) direct_->submitCloseAndDelete(remoteCommandQueue_);
  else delete remoteCommandQueue_;
}

int CMIndirectConnectedQmgr::open(const RWCString& queueName) {
  ZGT_TRACE_FUNCTION(kUnit, "CMIndirectConnectedQmgr::open", ZDW_TRACE_PUBLIC);
  // A direct connection that is ending never serves its list again: nothing
  // is waited for (an item listed after its thread ended is answered at once).
  if (direct_->isQuiescing() != 0) return VXRC_CONNECTION_BROKEN;
  // Shared with the listed item, which keeps it for the thread's answer also
  // once this wait has given up on it.
  const auto done = std::make_shared<CMAgentRequest>();
  direct_->submitOpenRequest(remoteCommandQueue_, queueName, getName(), done, 1);
  // The direct connection's thread may be held up (its proxy stopped, say):
  // the wait has the deadline of a proxy call, and a stop ends it at once.
  CMAgentVXApplication* application = CMAgentVXApplication::getApplication();
  const auto stopping = [application] { return application != nullptr && application->isStopping(); };
  if (done->waitForRequestUntil(agf::processDeadlineAfterSeconds(kVXProxyAnswerSeconds), stopping))
    return done->getReturnCode();
  // Still listed: taken back, and the open fails as on a lost connection.
  ZGT_TRACE_LINE("The open of %s at %s through %s was not served in time", queueName.data(), getName().data(),
                 direct_->getName().data());
  if (direct_->withdrawOpenRequest(done.get())) return VXRC_CONNECTION_BROKEN;
  // Taken by the thread: its call to the proxy has a deadline of its own and
  // the thread answers every item it took, but the wait is bounded all the same.
  if (done->waitForRequestUntil(agf::processDeadlineAfterSeconds(kVXProxyAnswerSeconds), stopping))
    return done->getReturnCode();
  // Given up while the thread may still open the queue object: the object is
  // the thread's now, closed and deleted by the item listed after the open,
  // never deleted under it.
  ZGT_TRACE_LINE("The open of %s at %s through %s was given up", queueName.data(), getName().data(),
                 direct_->getName().data());
  direct_->submitCloseAndDelete(remoteCommandQueue_);
  remoteCommandQueue_ = nullptr;
  return VXRC_CONNECTION_BROKEN;
}

bool CMIndirectConnectedQmgr::isEqual(const RWCollectable* other) const {
  if (other == nullptr || (other->isA() != CMIndirectConnectedQmgrID && other->isA() != CMConnectedCfgSysID))
    return false;
  return CMConnectedCfgSys::isEqual(other);
}

void CMIndirectConnectedQmgr::submitRequest(VXMessage* message, CMAgentVXResourceRequest* request) {
  direct_->addRequest(new CMAgentVXSubmitPutRequest(message, remoteCommandQueue_, request, this));
}

int CMIndirectConnectedQmgr::remoteVersionLevel(long platform, long level) {
  if (platform == kUnixPlatform && level > kTandemLevelAbove) platform = kTandemPlatform;
  return getVersionLevel(platform, level, 0);
}

int CMIndirectConnectedQmgr::determineVersionLevel() {
  ZGT_TRACE_FUNCTION(kUnit, "CMIndirectConnectedQmgr::determineVersionLevel", ZDW_TRACE_PUBLIC);
  CMAgentVXApplication* application = CMAgentVXApplication::getApplication();
  if (application == nullptr) return ZGT_TRACE_RESULT(getReturnCode());
  CMAgentGetResourceRequestSet* set = application->createGetResourceRequestSet(getName(), 0);
  // Held, so that a caller's collect of the same unit-of-work id (sets are
  // found by that id alone) cannot delete it under this poll.
  application->definePendingRequestInUse(*set);
  CMAgentResourceRequest* request =
      application->createGetResourceRequest(set, RWCString(), CMResourceType(1, 0), 0, RWCString(), nullptr);
  set->processResourceRequest(*request);
  // A stop of the agent ends the polls at once.
  for (int polls = 0; request->isDone() == 0 && polls < kVersionPolls; ++polls)
    if (!application->pauseUnlessStopping(1)) break;
  if (request->isDone() == 0) {
    returnCode_ = 703;
    // The command may still be listed for the direct connection's thread or
    // wait for its reply: the set stays registered, to be answered when this
    // connection is forgotten and dropped once done and uncollected.
    application->dropPendingRequest(set);
    return ZGT_TRACE_RESULT(getReturnCode());
  }
  {
    CMSerializedObjectHold setHold(*set, LockExclusive);
    CMSerializedObjectHold requestHold(*request, LockExclusive);
    const std::list<CMAgentResourceResult*>& results = request->getResults();
    if (results.empty() || request->getReasonCode() != 0) {
      returnCode_ = request->getReturnCode();
      reasonCode_ = request->getReasonCode();
    } else {
      const CMAttributeSet& attributes = results.front()->getAttributes();
      capability_ = remoteVersionLevel(firstInteger(attributes, kPlatformKey), firstInteger(attributes, kCommandLevelKey));
    }
  }
  // Connected only now: the remote queue manager has answered.
  if (getReturnCode() == 0 && Logger != nullptr) Logger->LogMessage(27, getName().data(), direct_->getName().data());
  application->withdrawPendingRequest(*set);
  application->dropPendingRequest(set);
  return ZGT_TRACE_RESULT(getReturnCode());
}

}  // namespace zgt
