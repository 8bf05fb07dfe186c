#include "zbn/broker/flow_definitions.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "agf/ras1.h"
#include "clock/clock.h"
#include "zbn/runtime/agent_services.h"
#include "zbn/runtime/xml_escape.h"
#include "zbn/runtime/log_if_logger.h"
#include "zbn/runtime/parameters.h"
#include "zbn/runtime/broker_command.h"
#include "zbn/link/dispatcher.h"
#include "zbn/runtime/column_utilities.h"
#include "zbn/runtime/xml_reply.h"

namespace zbn {
namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnamfdf", "ZBN_MFlow_Definitions");
constexpr char kClassName[] = "ZBN_MFlow_Definitions";

constexpr char kBrokerCtlBody[] = "<Report><BrokerControl></BrokerControl></Report></Broker>";
constexpr char kExecGroupBody[] = "<Report recursive=\"no\"><AllExecutionGroups/></Report></Broker>";
constexpr char kGroupOpenBegin[] = "<ExecutionGroup uuid=\"";
constexpr char kGroupOpenEnd[] = "\">";
constexpr char kMsgFlowBody[] =
    "<Report recursive=\"no\"><TraceLog/><UserTraceLog/><EventLog/></Report>"
    "<Report recursive=\"no\"><AllMessageFlows/></Report></ExecutionGroup></Broker>";
constexpr char kStatusBody[] = "<Status><AllMessageFlows/></Status></ExecutionGroup></Broker>";
constexpr char kNodeDataBegin[] = "<Report recursive=\"yes\"><MessageFlow uuid=\"";
constexpr char kNodeDataEnd[] = "\"/></Report></ExecutionGroup></Broker>";

// The execution-group opening of a per-group command.
std::string groupOpening(const char* egroupUuid) {
  return std::string(kGroupOpenBegin) + ZBN_EscapeXML(egroupUuid) + kGroupOpenEnd;
}

bool blank(const char* text) { return text == nullptr || *text == '\0'; }

// A status column compared on its leading characters.
bool startsWith(const char* column, size_t width, const char* prefix) {
  const size_t length = std::strlen(prefix);
  return length <= width && std::strncmp(column, prefix, length) == 0;
}

}  // namespace

ZBN_Broker_Sub_Collector* ZBN_MFlow_Definitions::create(ZBN_Broker_Collector* collector) {
  return new ZBN_MFlow_Definitions(collector);
}

ZBN_MFlow_Definitions::ZBN_MFlow_Definitions(ZBN_Broker_Collector* collector)
    : ZBN_Broker_Sub_Collector(collector),
      refreshIssueTime_(agf::nowSeconds()),
      brokerCtlIssueTime_(agf::nowSeconds()) {
  if (defLock_.getStatus() != 0) {
    status_ = 301;
    logAgentMessage("zbnamfdf.001", 0, 0, 15, "ssis", "defLock", "ZBN_Mutex", defLock_.getStatus(), kClassName);
  }
  if (refreshDone_.getStatus() != 0) {
    status_ = 301;
    logAgentMessage("zbnamfdf.002", 0, 0, 15, "ssis", "refreshDone", "ZBN_Condition", refreshDone_.getStatus(),
                    kClassName);
  }
  if (refreshBrokerCtlDone_.getStatus() != 0) {
    status_ = 301;
    logAgentMessage("zbnamfdf.003", 0, 0, 15, "ssis", "refreshBrokerCtlDone", "ZBN_Condition",
                    refreshBrokerCtlDone_.getStatus(), kClassName);
  }
}

ZBN_MFlow_Definitions::~ZBN_MFlow_Definitions() {
  delete execGroupRequest_;
  delete brokerCtlRequest_;
  delete refreshExecGroupRequest_;
  for (RequestList* list : {&flowRequests_, &statusRequests_, &nodeDataRequests_, &refreshRequests_,
                            &abandonedRequests_}) {
    for (ZBN_Qmgr_Request* request : *list) delete request;
    list->clear();
  }
  arrivedReplies_.clear();
}

ZBN_Qmgr_DispatcherInterface* ZBN_MFlow_Definitions::dispatcher() { return getCollector()->getQmgrDispatcher(); }

time_t ZBN_MFlow_Definitions::now() { return agf::nowSeconds(); }

int ZBN_MFlow_Definitions::dispatcherConnected() {
  ZBN_Qmgr_Dispatcher* dispatcher = getCollector()->getQmgrDispatcher();
  return dispatcher != nullptr ? dispatcher->isConnected() : 0;
}

void ZBN_MFlow_Definitions::log(const char* key, int number) {
  logAgentMessage(key, 0, 0, number, "ss", getCollector()->getBrokerNameNative(), kClassName);
}

void ZBN_MFlow_Definitions::logWithUnit(const char* key, int number, int productEvent) {
  logAgentMessage(key, productEvent, productEvent, number, "si", getCollector()->getBrokerNameNative(), kUnit);
}

bool ZBN_MFlow_Definitions::contains(const RequestList& list, ZBN_Qmgr_Request* request) {
  return std::find(list.begin(), list.end(), request) != list.end();
}

bool ZBN_MFlow_Definitions::removeFrom(RequestList& list, ZBN_Qmgr_Request* request) {
  auto found = std::find(list.begin(), list.end(), request);
  if (found == list.end()) return false;
  list.erase(found);
  return true;
}

// ---- Life cycle ----

int ZBN_MFlow_Definitions::initialize() {
  getCollector()->addEventsListener(this);
  definedBroker_ = getCollector()->getDefinedBroker();
  ZBN_Parms* parms = pZBNAgent != nullptr ? pZBNAgent->getParms() : nullptr;
  if (parms != nullptr) {
    commandTimeout_ = parms->getCommandTimeoutInterval();
    maxRetryCount_ = parms->getMaxCommandRetryCount();
    collectNodeData_ = parms->getDefaultCollectNodeData();
    if (BrokerParmData* merged = parms->determineBrokerParms(getCollector()->getBrokerName())) {
      collectNodeData_ = static_cast<int32_t>(merged->collectNodeData);
      delete merged;
    }
  }
  return status_;
}

int ZBN_MFlow_Definitions::cleanup() {
  getCollector()->removeEventsListener(this);
  execGroupIssued_ = 0;
  brokerCtlIssued_ = 0;
  flowReplyParsed_ = 0;
  statusReplyParsed_ = 0;
  defLock_.get();
  refreshOutstanding_ = 0;
  defLock_.release();
  // Nothing answers once the collector ends: its waiters return now.
  stopWaiting();
  failureCount_ = 0;
  loadNeeded_ = 1;
  loadGaveUp_ = 0;
  definedBroker_ = nullptr;
  return 0;
}

int ZBN_MFlow_Definitions::processCycle() {
  retiredRequests_.destroyReleased();
  ZBN_Broker_Collector* collector = getCollector();
  if (status_ == 0 && loadNeeded_.load() != 0 && collector->isFullCycle() != 0 && collector->isBrokerActive() != 0 &&
      dispatcherConnected() != 0) {
    brokerCtlIssued_ = 0;
    issueBrokerCtlCommand();
    execGroupIssued_ = 0;
    issueExecGroupCommand();
    if (brokerCtlIssued_.load() != 0 && execGroupIssued_.load() != 0) loadNeeded_ = 0;
  }
  processArrivedReplies();
  completionCheck();
  return status_;
}

void ZBN_MFlow_Definitions::stopWaiting() {
  defLock_.get();
  ending_ = true;
  refreshWaitRequested_ = 0;
  brokerCtlWaitRequested_ = 0;
  defLock_.release();
  refreshDone_.post();
  refreshBrokerCtlDone_.post();
}

// ---- Commands ----

ZBN_Qmgr_Request* ZBN_MFlow_Definitions::buildCommand(const std::string& body) {
  const char* element = getCollector()->getBrokerXMLElement();
  if (element == nullptr) return nullptr;
  std::string text = std::string(element) + body;
  ZBN_Qmgr_Request* request = ZBN_Qmgr_VXSICommand::buildCommand(text.data(), dispatcher(), this, commandTimeout_, 0);
  if (request == nullptr) status_ = kRequestNotBuilt;
  return request;
}

void ZBN_MFlow_Definitions::issueBrokerCtlCommand() {
  if (brokerCtlRequest_ == nullptr) {
    if (getCollector()->getBrokerXMLElement() == nullptr) {
      logWithUnit("zbnamfdf.016", 110, 1);
      return;
    }
    brokerCtlRequest_ = buildCommand(kBrokerCtlBody);
    if (brokerCtlRequest_ == nullptr) return;
  }
  // The refresh is marked before the report goes out: a sample's refresh
  // issues it on the sample's thread, and the collector's thread may parse
  // the answer, which ends the refresh, before that thread runs again.
  defLock_.get();
  const int32_t wasInProgress = brokerCtlRefreshInProgress_.load();
  const time_t previousIssueTime = brokerCtlIssueTime_;
  brokerCtlIssueTime_ = now();
  if (wasInProgress == 0) {
    brokerCtlRefreshInProgress_ = 1;
    if (!ending_) refreshBrokerCtlDone_.reset();
  }
  defLock_.release();
  const int32_t wasIssued = brokerCtlIssued_.exchange(1);
  if (brokerCtlRequest_->issueRequest(now()) != 0) return;
  log("zbnamfdf.017", 108);
  // Not sent: as before (a reload asked for meanwhile is kept), and whoever
  // waits for this refresh wakes.
  if (wasIssued == 0) brokerCtlIssued_ = 0;
  defLock_.get();
  brokerCtlIssueTime_ = previousIssueTime;
  if (wasInProgress == 0) brokerCtlRefreshInProgress_ = 0;
  defLock_.release();
  if (wasInProgress == 0) refreshBrokerCtlDone_.post();
}

void ZBN_MFlow_Definitions::issueExecGroupCommand() {
  if (execGroupRequest_ == nullptr) {
    if (getCollector()->getBrokerXMLElement() == nullptr) {
      logWithUnit("zbnamfdf.018", 110, 0);
      return;
    }
    execGroupRequest_ = buildCommand(kExecGroupBody);
    if (execGroupRequest_ == nullptr) return;
    refreshExecGroupRequest_ = buildCommand(kExecGroupBody);
    if (refreshExecGroupRequest_ == nullptr) return;
  }
  // The flow-list requests of the last load are dropped: those the link or
  // the hand-over list still holds are retired when they come back, the
  // others destroyed at once. The receiver marks a request inactive before
  // it hands it over, so inactive alone does not mean the link is done; and
  // it hands it over before it lets go, so one of the two tests holds.
  defLock_.get();
  for (ZBN_Qmgr_Request* request : refreshRequests_) {
    if (request->isHeldByLink() != 0 || contains(arrivedReplies_, request)) {
      abandonedRequests_.push_back(request);
    } else {
      delete request;
    }
  }
  refreshRequests_.clear();
  defLock_.release();
  if (execGroupRequest_->issueRequest(now()) == 0) {
    log("zbnamfdf.019", 108);
    return;
  }
  execGroupIssued_ = 1;
  loadGaveUp_ = 0;
  defLock_.get();
  refreshIssueTime_ = now();
  if (refreshInProgress_.load() == 0) {
    refreshInProgress_ = 1;
    if (!ending_) refreshDone_.reset();
  }
  refreshOutstanding_ = 0;
  defLock_.release();
}

void ZBN_MFlow_Definitions::issueInto(RequestList& list, const std::string& body, const char* missingKey,
                                      const char* refusedKey) {
  if (getCollector()->getBrokerXMLElement() == nullptr) {
    log(missingKey, 111);
    return;
  }
  ZBN_Qmgr_Request* request = buildCommand(body);
  if (request == nullptr) return;
  if (request->issueRequest(now()) == 0) {
    log(refusedKey, 108);
    delete request;
    return;
  }
  defLock_.get();
  list.push_back(request);
  defLock_.release();
}

void ZBN_MFlow_Definitions::issueMsgFlowCommand(const char* egroupUuid) {
  if (blank(egroupUuid)) return log("zbnamfdf.020", 111);
  issueInto(flowRequests_, groupOpening(egroupUuid) + kMsgFlowBody, "zbnamfdf.020", "zbnamfdf.021");
}

void ZBN_MFlow_Definitions::issueMFlowStatusCommand(const char* egroupUuid) {
  if (blank(egroupUuid)) return log("zbnamfdf.022", 111);
  issueInto(statusRequests_, groupOpening(egroupUuid) + kStatusBody, "zbnamfdf.022", "zbnamfdf.023");
}

void ZBN_MFlow_Definitions::issueNodeDataCommand(const char* egroupUuid, const char* flowUuid) {
  if (blank(egroupUuid) || blank(flowUuid)) return log("zbnamfdf.024", 111);
  issueInto(nodeDataRequests_,
            groupOpening(egroupUuid) + kNodeDataBegin + ZBN_EscapeXML(flowUuid) + kNodeDataEnd, "zbnamfdf.024",
            "zbnamfdf.025");
}

// ---- Hand-over from the dispatcher ----

void ZBN_MFlow_Definitions::processReply(ZBN_Qmgr_Request* request) {
  defLock_.get();
  arrivedReplies_.push_back(request);
  defLock_.release();
  getCollector()->notify();
}

int ZBN_MFlow_Definitions::processTimeout(ZBN_Qmgr_Request* request) {
  if (request->getLastPutRC() != 0) {
    processReply(request);
    return 0;
  }
  logWithUnit("zbnamfdf.010", 107, 1);
  // Once nobody waits for its answer any more (the waiters' limit has passed
  // since it was issued) the command is given up and counts as failed: kept
  // outstanding, it would be taken again without being sent, and the load or
  // refresh that needs it would never be made again.
  if (now() - request->getIssueTime() > kWaitLimitSeconds - 1) {
    processReply(request);
    return 0;
  }
  return 1;
}

// ---- Replies ----

void ZBN_MFlow_Definitions::processArrivedReplies() {
  while (status_ == 0) {
    defLock_.get();
    if (arrivedReplies_.empty()) {
      defLock_.release();
      return;
    }
    ZBN_Qmgr_Request* request = arrivedReplies_.front();
    arrivedReplies_.erase(arrivedReplies_.begin());
    defLock_.release();
    handleRequest(request);
  }
}

void ZBN_MFlow_Definitions::handleRequest(ZBN_Qmgr_Request* request) {
  defLock_.get();
  removeFrom(abandonedRequests_, request);
  defLock_.release();
  int replies = 0;
  bool failed = false;
  bool lost = false;
  while (ZBN_VX_Message* message = request->getNextReply()) {
    ++replies;
    switch (applyReply(request, message)) {
      case Outcome::failed:
        failed = true;
        break;
      case Outcome::lost:
        lost = true;
        break;
      case Outcome::applied:
        break;
    }
    delete message;
  }
  // A reply lost for want of the data lock leaves its request where it was.
  if (lost) return;
  bookkeeping(request, failed || replies == 0);
}

ZBN_MFlow_Definitions::Outcome ZBN_MFlow_Definitions::applyReply(ZBN_Qmgr_Request* request, ZBN_VX_Message* message) {
  ZBN_XML_ReplyMessage reply(message, XMLCommandReply);
  const bool errorTrace = (RAS1_Sync(&kTrace) & RAS1_ERROR) != 0;
  if (reply.getStatus() != 0) {
    log("zbnamfdf.007", 103);
    if (errorTrace) reply.dumpParseData("parse error for message flow data request");
    return Outcome::failed;
  }
  const char* result = reply.getOverallCompletionResult();
  Outcome outcome = result != nullptr && std::strcmp(result, "success") == 0 ? Outcome::applied : Outcome::failed;
  if (result != nullptr && std::strcmp(result, "failure") != 0) {
    Parser parser = parserFor(request);
    if (parser == nullptr) {
      log("zbnamfdf.004", 101);
      return Outcome::failed;
    }
    const int held = getCollector()->getDataCollectionLock();
    if (held != 0) {
      logAgentMessage("zbnamfdf.005", 0, 0, 106, "ssi", getCollector()->getBrokerNameNative(), kClassName, held);
      if (errorTrace) reply.dumpParseData("lost message flow data request");
      return Outcome::lost;
    }
    (this->*parser)(&reply);
    getCollector()->releaseDataCollectionLock();
  }
  if (outcome == Outcome::failed) {
    logAgentMessage("zbnamfdf.006", 0, 0, 102, "sssi", getCollector()->getBrokerNameNative(), kClassName,
                    result != nullptr ? result : "", reply.getOverallCompletionReason());
    if (errorTrace) reply.dumpParseData("failed message flow data request");
  }
  return outcome;
}

ZBN_MFlow_Definitions::Parser ZBN_MFlow_Definitions::parserFor(ZBN_Qmgr_Request* request) {
  if (request == brokerCtlRequest_) return &ZBN_MFlow_Definitions::parseBrokerCtlData;
  if (request == execGroupRequest_) return &ZBN_MFlow_Definitions::parseExecGroupData;
  if (request == refreshExecGroupRequest_) return &ZBN_MFlow_Definitions::parseRefreshExecGroupData;
  defLock_.get();
  const bool refresh = contains(refreshRequests_, request);
  const bool flow = contains(flowRequests_, request);
  defLock_.release();
  if (refresh) return &ZBN_MFlow_Definitions::parseRefreshData;
  if (contains(statusRequests_, request)) return &ZBN_MFlow_Definitions::parseMFlowStatusData;
  if (flow) return &ZBN_MFlow_Definitions::parseMsgFlowData;
  if (collectNodeData_ != 0 && contains(nodeDataRequests_, request)) return &ZBN_MFlow_Definitions::parseMFlowNodeData;
  return nullptr;
}

void ZBN_MFlow_Definitions::bookkeeping(ZBN_Qmgr_Request* request, bool failed) {
  if (request == refreshExecGroupRequest_) return;
  defLock_.get();
  const bool refresh = contains(refreshRequests_, request);
  defLock_.release();
  if (refresh) return refreshAnswered();
  if (request == brokerCtlRequest_) {
    // A broker-control refresh that failed is over: the next sample asks again.
    if (failed) endBrokerCtlRefresh();
    if (failed) countFailure();
  } else if (request == execGroupRequest_) {
    if (failed) countLoadFailure();
  } else if (removeFrom(statusRequests_, request) || removeFrom(nodeDataRequests_, request)) {
    if (failed) countLoadFailure();
    retire(request);
  } else {
    defLock_.get();
    const bool flow = removeFrom(flowRequests_, request);
    if (flow) refreshRequests_.push_back(request);
    defLock_.release();
    if (!flow) {
      retire(request);
    } else if (failed) {
      countLoadFailure();
    }
  }
  if (failed && failureCount_ >= maxRetryCount_) logWithUnit("zbnamfdf.009", 105, 1);
}

void ZBN_MFlow_Definitions::countFailure() {
  ++failureCount_;
  if (failureCount_ < maxRetryCount_) loadNeeded_ = 1;
}

void ZBN_MFlow_Definitions::countLoadFailure() {
  countFailure();
  if (failureCount_ < maxRetryCount_) return;
  // The load gives up: its refresh is over and its waiters wake, and the
  // next definitions refresh a sample asks for loads again.
  loadGaveUp_ = 1;
  defLock_.get();
  refreshOutstanding_ = 0;
  refreshInProgress_ = 0;
  refreshWaitRequested_ = 0;
  defLock_.release();
  refreshDone_.post();
}

void ZBN_MFlow_Definitions::endBrokerCtlRefresh() {
  defLock_.get();
  brokerCtlRefreshInProgress_ = 0;
  brokerCtlWaitRequested_ = 0;
  defLock_.release();
  refreshBrokerCtlDone_.post();
}

void ZBN_MFlow_Definitions::refreshAnswered() {
  defLock_.get();
  --refreshOutstanding_;
  const bool done = refreshOutstanding_ <= 0;
  if (done) {
    refreshInProgress_ = 0;
    refreshWaitRequested_ = 0;
  }
  defLock_.release();
  if (done) refreshDone_.post();
}

void ZBN_MFlow_Definitions::completionCheck() {
  if (!flowRequests_.empty() || !statusRequests_.empty() || !nodeDataRequests_.empty()) return;
  if (flowReplyParsed_ == 0 || statusReplyParsed_ == 0) return;
  firstLoadComplete_ = 1;
  failureCount_ = 0;
  if ((RAS1_Sync(&kTrace) & RAS1_DETAIL) && definedBroker_ != nullptr) definedBroker_->dumpObject();
  refreshDone_.post();
  defLock_.get();
  refreshOutstanding_ = 0;
  refreshInProgress_ = 0;
  refreshWaitRequested_ = 0;
  defLock_.release();
  flowReplyParsed_ = 0;
  statusReplyParsed_ = 0;
}

void ZBN_MFlow_Definitions::retire(ZBN_Qmgr_Request* request) { retiredRequests_.add(request); }

// ---- Refreshes from the table collectors ----

void ZBN_MFlow_Definitions::processRefresh() {
  if (firstLoadComplete_.load() == 0 || getCollector()->isBrokerActive() == 0) return;
  defLock_.get();
  const bool due = refreshIssueTime_ + getCollector()->getCycleInterval() < now();
  if (refreshInProgress_.load() != 0) {
    refreshWaitRequested_ = 1;
  } else if (due && loadGaveUp_.load() != 0) {
    // The last load gave up: what it should have read is asked for again.
    loadNeeded_ = 1;
  } else if (due && !refreshRequests_.empty() && flowRequests_.empty()) {
    if (refreshExecGroupRequest_ == nullptr || refreshExecGroupRequest_->issueRequest(now()) == 0) log("zbnamfdf.011", 108);
    if (!ending_) refreshDone_.reset();
    refreshOutstanding_ = 0;
    for (ZBN_Qmgr_Request* request : refreshRequests_) {
      if (request->issueRequest(now()) != 0) {
        ++refreshOutstanding_;
      } else {
        log("zbnamfdf.012", 108);
      }
    }
    if (refreshOutstanding_ > 0) {
      refreshWaitRequested_ = 1;
      refreshInProgress_ = 1;
      refreshIssueTime_ = now();
    }
  }
  defLock_.release();
}

void ZBN_MFlow_Definitions::waitFor(std::atomic<int32_t>& requested, const time_t& issueTime, ZBN_Condition& done) {
  defLock_.get();
  const bool wait = requested.load() != 0;
  const long elapsed = static_cast<long>(now() - issueTime);
  defLock_.release();
  if (!wait || elapsed > kWaitLimitSeconds - 1) return;
  const int seconds = kWaitLimitSeconds - static_cast<int>(std::max(elapsed, 0L));
  if (RAS1_Sync(&kTrace) & RAS1_DETAIL)
    RAS1_Printf(&kTrace, __LINE__, "Refresh wait seconds = %d, broker = %s\n", seconds,
                getCollector()->getBrokerNameNative());
  done.waitWithTimeout(seconds, 0);
}

void ZBN_MFlow_Definitions::waitRefresh() { waitFor(refreshWaitRequested_, refreshIssueTime_, refreshDone_); }

void ZBN_MFlow_Definitions::processRefreshBrokerCtl() {
  if (firstLoadComplete_.load() == 0 || getCollector()->isBrokerActive() == 0) return;
  defLock_.get();
  if (brokerCtlRefreshInProgress_.load() != 0) {
    brokerCtlWaitRequested_ = 1;
    defLock_.release();
    return;
  }
  if (brokerCtlIssued_.load() != 0 && brokerCtlIssueTime_ + getCollector()->getCycleInterval() < now()) {
    brokerCtlWaitRequested_ = 1;
    defLock_.release();
    issueBrokerCtlCommand();
    return;
  }
  defLock_.release();
}

void ZBN_MFlow_Definitions::waitRefreshBrokerCtl() {
  waitFor(brokerCtlWaitRequested_, brokerCtlIssueTime_, refreshBrokerCtlDone_);
}

// ---- Broker events ----

void ZBN_MFlow_Definitions::processEvent(zbn_zbntbrev_data_t* row, ZBN_XML_ReplyMessage* eventXml, ZBN_VX_Message*,
                                         int retained) {
  if (row == nullptr) return;
  if (startsWith(row->brev_type, sizeof row->brev_type, "Configuration")) {
    loadNeeded_ = 1;
    return;
  }
  if (!startsWith(row->brev_type, sizeof row->brev_type, "Status")) return;
  if (row->brev_desc1 == 1) {
    applyGroupStatusEvent(row, eventXml);
    return;
  }
  if (row->brev_desc1 != 2) return;
  if (row->brev_evnt == 5 && retained == 0) loadNeeded_ = 1;
  const int held = getCollector()->getDataCollectionLock();
  if (held != 0) {
    logAgentMessage("zbnamfdf.015", 0, 0, 106, "ssi", getCollector()->getBrokerNameNative(), kClassName, held);
    return;
  }
  ZBN_Defined_Object_Set* groups = definedBroker_ != nullptr ? definedBroker_->children : nullptr;
  for (size_t i = 0; groups != nullptr && i < groups->entries(); ++i)
    static_cast<ZBN_Defined_Egroup*>(groups->member(i))->stoppedOverride = row->brev_evnt == 6 ? 1 : 0;
  getCollector()->releaseDataCollectionLock();
}

void ZBN_MFlow_Definitions::applyGroupStatusEvent(zbn_zbntbrev_data_t* row, ZBN_XML_ReplyMessage* eventXml) {
  bool mismatch = false;
  const char* groupUuid = eventXml != nullptr ? eventXml->getXMLField("ExecutionGroup.@uuid") : nullptr;
  const char* state = row->brev_evnt == 5 ? "Started" : row->brev_evnt == 6 ? "Stopped" : nullptr;
  const char* path = row->brev_evnt == 5 ? "ExecutionGroup.Start" : "ExecutionGroup.Stop";
  const int elements = groupUuid != nullptr && state != nullptr ? eventXml->getArrayLength(nullptr, path) : 0;
  if (elements == 0) mismatch = true;
  const bool started = state != nullptr && std::strcmp(state, "Started") == 0;
  for (int i = 0; i < elements; ++i) {
    CZBXNode* element = nullptr;
    eventXml->getArrayHandle(nullptr, path, i, &element);
    if (element == nullptr) {
      mismatch = true;
      continue;
    }
    const int flows = eventXml->getArrayLength(&element, "MessageFlow");
    const int allFlows = flows == 0 ? eventXml->getArrayLength(&element, "AllMessageFlows") : 0;
    const int held = getCollector()->getDataCollectionLock();
    if (held != 0) {
      logAgentMessage("zbnamfdf.013", 0, 0, 106, "ssi", getCollector()->getBrokerNameNative(), kClassName, held);
      mismatch = true;
      continue;
    }
    auto* group = definedBroker_ != nullptr && definedBroker_->children != nullptr
                      ? static_cast<ZBN_Defined_Egroup*>(definedBroker_->children->findUUID(groupUuid))
                      : nullptr;
    if (flows > 0) {
      for (int j = 0; j < flows; ++j) {
        CZBXNode* flowElement = nullptr;
        eventXml->getArrayHandle(&element, "MessageFlow", j, &flowElement);
        const char* flowUuid = flowElement != nullptr ? eventXml->getArrayField("@uuid", &flowElement) : nullptr;
        if (flowUuid == nullptr || group == nullptr || group->children == nullptr) {
          mismatch = true;
          continue;
        }
        if (started) group->stoppedOverride = 0;
        auto* flow = static_cast<ZBN_Defined_Mflow*>(group->children->findUUID(flowUuid));
        if (flow == nullptr) {
          mismatch = true;
          continue;
        }
        ZBN_CopyField(flow->status, state, sizeof flow->status);
      }
    } else if (allFlows == 0) {
      if (group == nullptr) {
        mismatch = true;
      } else {
        group->stoppedOverride = started ? 0 : 1;
      }
    } else if (group == nullptr || group->children == nullptr) {
      mismatch = true;
    } else {
      if (started) group->stoppedOverride = 0;
      for (size_t k = 0; k < group->children->entries(); ++k) {
        auto* flow = static_cast<ZBN_Defined_Mflow*>(group->children->member(k));
        if (flow->msgFlowType != 1) ZBN_CopyField(flow->status, state, sizeof flow->status);
      }
    }
    getCollector()->releaseDataCollectionLock();
  }
  if (!mismatch) return;
  log("zbnamfdf.014", 109);
  if ((RAS1_Sync(&kTrace) & RAS1_ERROR) && eventXml != nullptr) eventXml->dumpParseData("unexpected data in event XML");
  loadNeeded_ = 1;
}

// ---- The broker collector's forwarders to this sub-collector ----

namespace {
ZBN_MFlow_Definitions* definitionsOf(const ZBN_Broker_Collector* collector) {
  return dynamic_cast<ZBN_MFlow_Definitions*>(collector->getSlot(ZBN_MFlow_Definitions::kSlot));
}
}  // namespace

void ZBN_Broker_Collector::refreshDefinitionData() {
  if (ZBN_MFlow_Definitions* definitions = definitionsOf(this)) definitions->processRefresh();
}
void ZBN_Broker_Collector::waitRefreshDefinitionData() {
  if (ZBN_MFlow_Definitions* definitions = definitionsOf(this)) definitions->waitRefresh();
}
void ZBN_Broker_Collector::refreshDefinedBrokerData() {
  if (ZBN_MFlow_Definitions* definitions = definitionsOf(this)) definitions->processRefreshBrokerCtl();
}
void ZBN_Broker_Collector::waitRefreshDefinedBrokerData() {
  if (ZBN_MFlow_Definitions* definitions = definitionsOf(this)) definitions->waitRefreshBrokerCtl();
}

}  // namespace zbn
