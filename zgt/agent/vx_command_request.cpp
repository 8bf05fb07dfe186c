#include "zgt/agent/vx_command_request.h"

#include "vx/vxc.h"
#include "vx/vxpcf.h"
#include "zgt/agent/vx_connected_qmgr.h"
#include "zgt/agent/vx_indirect_qmgr.h"
#include "zgt/agent/vx_reply_handler.h"
#include "zgt/framework/agent_application.h"
#include "zgt/framework/attribute.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/pending_requests.h"
#include "zgt/framework/resource_collect.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZGTCAGSC";

// The command attributes (application type 1).
constexpr short kDefQmgr = 3837, kLogType = 3823, kLogPath = 3819, kLogSize = 3820, kLogPrimary = 3822,
                kLogSecondary = 3821, kAutoListen = 3830, kMyComPort = 3828, kMyConName = 3829, kAutoChinit = 3825,
                kChinitQueue = 3824, kAutoTrigMon = 3791, kTrigMonQueue = 3790, kNoPCF = 3833;

// The attributes the commands read as numbers (the connect switches aside).
constexpr short kNumberKeys[] = {kDefQmgr, kLogType, kAutoListen, kMyComPort, kAutoChinit, kAutoTrigMon, kNoPCF};

// An empty text is no value for the runner.
const char* orNull(const RWCString& text) { return text.isNull() ? nullptr : text.data(); }

}  // namespace

CMAgentVXCommandRequest::CMAgentVXCommandRequest(int command, const RWCString& system, const RWCString& throughSystem,
                                                 const CMAttributeSet& attributes, CMAgentApplication* application)
    : CMAgentCommandRequest(command, system, throughSystem, attributes, application) {}

int CMAgentVXCommandRequest::flag(short key) const { return integer(key) == 1 ? 1 : 0; }

int CMAgentVXCommandRequest::integer(short key) const {
  const CMAttribute* attribute = getAttributes().findAttrKey(key, 1);
  if (attribute == nullptr) return 0;
  int valid = 0;
  return attribute->getValue(valid, 0);
}

RWCString CMAgentVXCommandRequest::text(short key) const {
  RWCString value;
  if (const CMAttribute* attribute = getAttributes().findAttrKey(key, 1)) attribute->getValue(value, 0);
  return value;
}

int CMAgentVXCommandRequest::unreadableNumber() const {
  for (const short key : kNumberKeys) {
    const CMAttribute* attribute = getAttributes().findAttrKey(key, 1);
    if (attribute != nullptr && attribute->integerUnreadable(0)) return key;
  }
  return CMConnectedQmgr::connectSwitchUnreadable(getAttributes());
}

void CMAgentVXCommandRequest::process() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXCommandRequest::process", ZDW_TRACE_PUBLIC);
  if (const int key = unreadableNumber()) {
    ZGT_TRACE_LINE("Command attribute %d is no number that fits 32 bits: nothing is run", key);
    setReasonCode(VXRCCF_PARM_VALUE_ERROR);
    setReturnCode(2);
    setRequestComplete();
    return;
  }
  int result = 0;
  if (!namesItsSystems()) {
    ZGT_TRACE_LINE("Command Type=%d refused: an empty or blank queue manager name names none", getCommandType());
    setReasonCode(kZDWNameErrorReason);
    result = kZDWNameError;
  } else if (!getViaSystemName().isNull()) {
    result = performRemoteConnect();
  } else {
    if ((ZGT_TRACE_FLAGS() & RAS1_FLOW) != 0) ZGT_TRACE_LINE("Command Type=%d", getCommandType());
    switch (getCommandType()) {
      case 1:
        result = performCreate();
        if (result == 0) result = performStartQmgr(0);
        if (result == 0) result = performConnect(1);
        if (result == 0) result = performStartServices();
        break;
      case 2: result = performConnect(0); break;
      case 3:
        result = performStartQmgr(1);
        if (result == 0) result = performConnect(0);
        if (result == 0) result = performStartServices();
        break;
      case 4:
        result = stopCheck();
        if (result == 0) result = performStop(nullptr);
        break;
      case 5: result = deleteChecked(); break;
      case 6:
      case 7:
      case 8:
      case 9: {
        static const char* const kOptions[] = {"c", "w", "i", "p"};
        result = stopCheck();
        if (result == 0) result = performStop(kOptions[getCommandType() - 6]);
        break;
      }
      default: break;
    }
  }
  setReturnCode(result);
  setRequestComplete();
}

bool CMAgentVXCommandRequest::namesItsSystems() const {
  const bool remote = !getViaSystemName().isNull();
  // Commands 1 to 9 act; the others run nothing, whatever they name.
  if (!remote && (getCommandType() < 1 || getCommandType() > 9)) return true;
  return ZDWNamesSystem(getSystemName()) && (!remote || ZDWNamesSystem(getViaSystemName()));
}

int CMAgentVXCommandRequest::stopCheck() {
  CMAgentApplication* application = getApplication();
  CMConnectedCfgSys* removed = nullptr;
  {
    // Looked up, checked and forgotten in one hold: another thread may forget
    // the system too, or submit to it.
    CMAgentApplicationHold hold(*application);
    CMConnectedCfgSys* connection = application->findConnection(getSystemName());
    if (connection == nullptr) return 0;
    // A request for a queue manager reached through this one waits on this
    // one's thread as much as its own requests do.
    struct Search {
      const CMConnectedCfgSys* connection;
      bool pending;
    } search{connection, false};
    application->forEachRequest(
        [](CMSerializedObject* object, void* argument) {
          auto& search = *static_cast<Search*>(argument);
          const CMConnectedCfgSys* system = static_cast<CMAgentResourceRequestSet*>(object)->getCfgSys();
          search.pending = system != nullptr && (system == search.connection ||
                                                 system->isConnectedTo(*search.connection) != 0);
          return search.pending ? 1 : 0;
        },
        &search);
    if (search.pending) return StopRefusedPending;
    if (connection->isA() != CMDirectConnectedQmgrID) return StopRefusedNotDirect;
    removed = application->noLongerConnected(*connection);
  }
  CMConnectedCfgSys::releaseReference(removed);
  return 0;
}

int CMAgentVXCommandRequest::deleteChecked() {
  if (getApplication()->findConnection(getSystemName()) != nullptr) return DeleteRefused;
  const int connected = performConnect(0);
  if (connected == 0) return DeleteRefused;
  return performDelete();
}

int CMAgentVXCommandRequest::reviseConnection(CMConnectedCfgSys* system) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXCommandRequest::reviseConnection", ZDW_TRACE_PUBLIC);
  // Found by its name alone, as every request finds its connection, whatever
  // its route; null when registered by another connect meanwhile and ended since.
  auto* qmgr = dynamic_cast<CMConnectedQmgr*>(system);
  if (qmgr == nullptr) {
    ZGT_TRACE_LINE("Queue Manager %s was connected by another request and its connection has ended since",
                   getSystemName().data());
    setReasonCode(VXRC_CONNECTION_BROKEN);
    return ZGT_TRACE_RESULT(ConnectFailed);
  }
  qmgr->reviseConnectAttributes(getAttributes());
  return ZGT_TRACE_RESULT(0);
}

int CMAgentVXCommandRequest::performConnect(int newQueueManager) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXCommandRequest::performConnect", ZDW_TRACE_PUBLIC);
  CMAgentApplication* application = getApplication();
  {
    const CMConnectedCfgSysUse existing(application->useConnection(getSystemName()));
    if (existing.get() != nullptr) return ZGT_TRACE_RESULT(reviseConnection(existing.get()));
  }
  auto* connection = new CMDirectConnectedQmgr(getSystemName(), 0, getAttributes(), newQueueManager,
                                               dynamic_cast<CMVXReplyHandler*>(application));
  connection->initialize();
  connection->waitForInitializationToFinish();
  if (connection->getReturnCode() != 0) {
    const int result = connection->getReturnCode();
    setReasonCode(connection->getReasonCode());
    delete connection;
    return ZGT_TRACE_RESULT(result);
  }
  connection->saveConnectAttributes(getAttributes());
  if (application->defineNewConnection(*connection) != 0) return ZGT_TRACE_RESULT(0);
  // Two connects of one name at once: the one registered first stays, and
  // this one is a connect of a queue manager connected already.
  delete connection;
  const CMConnectedCfgSysUse registered(application->useConnection(getSystemName()));
  return ZGT_TRACE_RESULT(reviseConnection(registered.get()));
}

int CMAgentVXCommandRequest::performStartQmgr(int startCommandServer) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXCommandRequest::performStartQmgr", ZDW_TRACE_PUBLIC);
  const int result = tasks_.strvxm(getSystemName().data());
  if (result != 0) {
    setReasonCode(tasks_.getErrorCode());
    return ZGT_TRACE_RESULT(result);
  }
  if (startCommandServer == 1) tasks_.strvxcsv(getSystemName().data());
  return ZGT_TRACE_RESULT(0);
}

int CMAgentVXCommandRequest::performStartServices() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXCommandRequest::performStartServices", ZDW_TRACE_PUBLIC);
  const char* name = getSystemName().data();
  int result = 0;
  if (flag(kAutoListen) != 0) result = tasks_.runvxlsr(name, "TCP", integer(kMyComPort), text(kMyConName).data());
  if (result == 0 && flag(kAutoChinit) != 0) result = tasks_.runvxchi(name, orNull(text(kChinitQueue)));
  if (result == 0 && flag(kAutoTrigMon) != 0) result = tasks_.runvxtrm(name, orNull(text(kTrigMonQueue)));
  if (result != 0) setReasonCode(tasks_.getErrorCode());
  return ZGT_TRACE_RESULT(result);
}

int CMAgentVXCommandRequest::performCreate() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXCommandRequest::performCreate", ZDW_TRACE_PUBLIC);
  const int logType = integer(kLogType);
  // Any other log type leaves the choice to the create program.
  const auto type = logType == 1 ? VXLogCircular : logType == 2 ? VXLogLinear : static_cast<_VXLogType>(-1);
  const int result = tasks_.crtvxm(getSystemName().data(), flag(kDefQmgr), nullptr, nullptr, type,
                                   orNull(text(kLogPath)), orNull(text(kLogSize)), orNull(text(kLogPrimary)),
                                   orNull(text(kLogSecondary)));
  if (result != 0) setReasonCode(tasks_.getErrorCode());
  return ZGT_TRACE_RESULT(result);
}

int CMAgentVXCommandRequest::performRemoteConnect() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXCommandRequest::performRemoteConnect", ZDW_TRACE_PUBLIC);
  // Cut to the object queue-manager name of the remote command queue, a
  // longer name would route every command to another queue manager.
  if (!ZDWNameFits(getViaSystemName(), VX_Q_MGR_NAME_LENGTH)) {
    setReasonCode(VXRC_Q_MGR_NAME_ERROR);
    return ZGT_TRACE_RESULT(NotThroughDirectQmgr);
  }
  if (!ZDWNameFits(getSystemName(), VX_Q_MGR_NAME_LENGTH)) {
    setReasonCode(VXRC_Q_MGR_NAME_ERROR);
    return ZGT_TRACE_RESULT(NoRemoteRoute);
  }
  CMAgentApplication* application = getApplication();
  // Held while the indirect connection is made on it (which then holds it
  // itself): another thread may forget it meanwhile.
  const CMConnectedCfgSysUse through(application->useConnection(getViaSystemName()));
  if (through.get() == nullptr || through.get()->isA() != CMDirectConnectedQmgrID)
    return ZGT_TRACE_RESULT(NotThroughDirectQmgr);
  {
    const CMConnectedCfgSysUse existing(application->useConnection(getSystemName()));
    if (existing.get() != nullptr) return ZGT_TRACE_RESULT(reviseConnection(existing.get()));
  }
  const int pcf = flag(kNoPCF) != 0 ? 0 : 1;
  auto* connection = new CMIndirectConnectedQmgr(
      getSystemName(), 0, static_cast<CMDirectConnectedQmgr*>(through.get()), pcf, getAttributes());
  if (connection->getReturnCode() != 0) {
    const int result = connection->getReturnCode();
    setReasonCode(connection->getReasonCode());
    delete connection;
    return ZGT_TRACE_RESULT(result);
  }
  connection->saveConnectAttributes(getAttributes());
  if (application->defineNewConnection(*connection) == 0) {
    // Made by another connect meanwhile.
    delete connection;
    const CMConnectedCfgSysUse registered(application->useConnection(getSystemName()));
    return ZGT_TRACE_RESULT(reviseConnection(registered.get()));
  }
  // The registry has the maker's reference now, and may forget and release
  // it while the level is read: this request holds one of its own.
  connection->addReference();
  const CMConnectedCfgSysUse made(connection);
  int result = 0;
  {
    // Forgotten meanwhile, the direct connection would leave this one behind it.
    CMAgentApplicationHold hold(*application);
    if (application->findConnection(getViaSystemName()) != through.get()) result = NotThroughDirectQmgr;
  }
  if (result == 0) {
    result = connection->determineVersionLevel();
    if (result != 0) setReasonCode(connection->getReasonCode());
  }
  if (result != 0) {
    CMConnectedCfgSys* removed = nullptr;
    {
      CMAgentApplicationHold hold(*application);
      // By identity: another connection of that name may have been made since.
      if (application->findConnection(getSystemName()) == connection)
        removed = application->noLongerConnected(*connection);
    }
    // Released outside the lock, as every forgotten connection is.
    CMConnectedCfgSys::releaseReference(removed);
  }
  return ZGT_TRACE_RESULT(result);
}

int CMAgentVXCommandRequest::performDelete() { return tasks_.dltvxm(getSystemName().data()); }

int CMAgentVXCommandRequest::performStop(const char* option) { return tasks_.endvxm(getSystemName().data(), option); }

}  // namespace zgt
