/*
 * Asks the broker for three publish/subscribe reports (neighbours, topics, retained publications)
 * and turns the XML answers into the defined objects kept under the broker. processCycle() issues
 * the reports not marked as issued, works through the replies that processReply() and
 * processTimeout() queued under dseLock_, and then checks whether all three have been parsed.
 * Clearing an issued flag, as events and failures do, is what makes a later cycle ask again.
 * Samples can also have the retained publications refreshed: they call
 * processRefreshRetainedPub(), then waitRefreshRetainedPub(), and are woken by a parsed or failed
 * answer or by stopWaiting().
 */
#include "zbn/broker/pubsub_definitions.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "agf/ras1.h"
#include "clock/clock.h"
#include "zbn/runtime/agent_services.h"
#include "zbn/broker/broker_events.h"
#include "zbn/runtime/log_if_logger.h"
#include "zbn/runtime/parameters.h"
#include "zbn/runtime/broker_command.h"
#include "zbn/link/dispatcher.h"
#include "zbn/runtime/column_utilities.h"
#include "zbn/runtime/xml_reply.h"

namespace zbn {
namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnadsed", "ZBN_DSE_Definitions");
constexpr char kClassName[] = "ZBN_DSE_Definitions";

// The three bodies have no opening Broker tag: buildCommand() puts the broker's own XML element in
// front, and the closing tag at their end matches it.
constexpr char kNeighborBody[] =
    "<ControlGroup><DynamicSubscriptionEngine><Report recursive=\"yes\"><AllNeighbours/></Report>"
    "</DynamicSubscriptionEngine></ControlGroup></Broker>";
constexpr char kTopicBody[] =
    "<ControlGroup><DynamicSubscriptionEngine><Report recursive=\"yes\"><AllTopics/></Report>"
    "</DynamicSubscriptionEngine></ControlGroup></Broker>";
constexpr char kRetainedPubBody[] =
    "<ControlGroup><DynamicSubscriptionEngine><Report recursive=\"yes\"><AllRetainedPublications/></Report>"
    "</DynamicSubscriptionEngine></ControlGroup></Broker>";

constexpr char kNeighbourPath[] = "ControlGroup.DynamicSubscriptionEngine.ReportResponse.Neighbour";
constexpr char kTopicPath[] = "ControlGroup.DynamicSubscriptionEngine.ReportResponse.Topic";

// The column has a fixed width and may lack an end mark, so a prefix longer than the column is
// refused before strncmp() could read past it.
bool startsWith(const char* column, size_t width, const char* prefix) {
  const size_t length = std::strlen(prefix);
  return length <= width && std::strncmp(column, prefix, length) == 0;
}

// The elements named so under one element, each handed to add; a missing
// handle is reported under the name and skipped.
template <class Add>
void forEachElement(ZBN_XML_ReplyMessage* reply, CZBXNode* base, const char* name, Add add) {
  // Without a base element the name is a path from the top of the reply, and a null is passed
  // instead of the address of a null handle.
  const int count = reply->getArrayLength(base != nullptr ? &base : nullptr, name);
  for (int i = 0; i < count; ++i) {
    CZBXNode* element = nullptr;
    reply->getArrayHandle(base != nullptr ? &base : nullptr, name, i, &element);
    if (element == nullptr) {
      reply->logError(name, 0);
      continue;
    }
    add(element);
  }
}

ZBN_Defined_Topic_Set* topicsOf(ZBN_Defined_Broker* broker) {
  if (broker->topics == nullptr) broker->topics = new ZBN_Defined_Topic_Set;
  return broker->topics;
}

// The topic labelled name, or a new one inserted with that label.
ZBN_Defined_Topic* topicNamed(ZBN_Defined_Topic_Set* topics, const char* name) {
  // The topic and retained-publication reports both come through here and may arrive in either
  // order; finding the existing topic lets each fill in its own part of the same object.
  auto* topic = static_cast<ZBN_Defined_Topic*>(topics->findLabel(name));
  if (topic != nullptr) return topic;
  topic = new ZBN_Defined_Topic;
  topic->label = name != nullptr ? ZBN_ReproField(name, 0) : nullptr;
  topics->insert(topic);
  return topic;
}

}  // namespace

ZBN_Broker_Sub_Collector* ZBN_DSE_Definitions::create(ZBN_Broker_Collector* collector) {
  return new ZBN_DSE_Definitions(collector);
}

ZBN_DSE_Definitions::ZBN_DSE_Definitions(ZBN_Broker_Collector* collector)
    : ZBN_Broker_Sub_Collector(collector), retainedPubIssueTime_(agf::nowSeconds()) {
  // A status other than 0 keeps processCycle() from issuing reports and processArrivedReplies()
  // from taking any, so nothing runs on a lock or condition that was not set up.
  if (dseLock_.getStatus() != 0) {
    status_ = 301;
    logAgentMessage("zbnadsed.001", 0, 0, 15, "ssis", "dseLock", "ZBN_Mutex", dseLock_.getStatus(), kClassName);
  }
  if (refreshRetainedPubDone_.getStatus() != 0) {
    status_ = 301;
    logAgentMessage("zbnadsed.002", 0, 0, 15, "ssis", "refreshRetainedPubDone", "ZBN_Condition",
                    refreshRetainedPubDone_.getStatus(), kClassName);
  }
}

ZBN_DSE_Definitions::~ZBN_DSE_Definitions() {
  delete neighborRequest_;
  delete retainedPubRequest_;
  delete topicRequest_;
  // The queue holds plain pointers and does not own its entries; the requests themselves are
  // deleted through the three members above.
  arrivedReplies_.clear();
}

ZBN_Qmgr_DispatcherInterface* ZBN_DSE_Definitions::dispatcher() { return getCollector()->getQmgrDispatcher(); }

int ZBN_DSE_Definitions::dispatcherConnected() {
  ZBN_Qmgr_Dispatcher* dispatcher = getCollector()->getQmgrDispatcher();
  return dispatcher != nullptr ? dispatcher->isConnected() : 0;
}

time_t ZBN_DSE_Definitions::now() { return agf::nowSeconds(); }

void ZBN_DSE_Definitions::log(const char* key, int number) {
  logAgentMessage(key, 0, 0, number, "ss", getCollector()->getBrokerNameNative(), kClassName);
}

void ZBN_DSE_Definitions::logWithUnit(const char* key, int number, int productEvent) {
  logAgentMessage(key, productEvent, productEvent, number, "si", getCollector()->getBrokerNameNative(), kUnit);
}

// ---- Life cycle ----

int ZBN_DSE_Definitions::initialize() {
  if (ZBN_Broker_Events* events = getCollector()->getBrokerEvents()) events->addEventsListener(this);
  definedBroker_ = getCollector()->getDefinedBroker();
  // These values stand when the agent or its parameters are not there yet.
  commandTimeout_ = 60;
  maxRetryCount_ = 4;
  if (ZBN_Parms* parms = pZBNAgent != nullptr ? pZBNAgent->getParms() : nullptr) {
    commandTimeout_ = parms->getCommandTimeoutInterval();
    maxRetryCount_ = parms->getMaxCommandRetryCount();
  }
  return status_;
}

int ZBN_DSE_Definitions::cleanup() {
  if (ZBN_Broker_Events* events = getCollector()->getBrokerEvents()) events->removeEventsListener(this);
  neighborIssued_ = 0;
  retainedPubIssued_ = 0;
  topicIssued_ = 0;
  failureCount_ = 0;
  topicsParsed_ = 0;
  retainedPubsParsed_ = 0;
  neighborsParsed_ = 0;
  // Nothing answers once the collector ends: its waiters return now.
  stopWaiting();
  definedBroker_ = nullptr;
  return 0;
}

void ZBN_DSE_Definitions::stopWaiting() {
  // Clearing the request lets callers that come to wait return at once, and the post wakes those
  // already waiting. Once ending_ is set, issueRetainedPubCommand() no longer resets the
  // condition, so it stays posted.
  dseLock_.get();
  ending_ = true;
  retainedPubWaitRequested_ = 0;
  dseLock_.release();
  refreshRetainedPubDone_.post();
}

int ZBN_DSE_Definitions::processCycle() {
  ZBN_Broker_Collector* collector = getCollector();
  // Reports go out only in a full cycle with an active broker and a connected dispatcher. A flag
  // left at 0 is simply tried again in a later one, while arrived replies are handled in any
  // cycle.
  if (status_ == 0 && (neighborIssued_ == 0 || topicIssued_ == 0 || retainedPubIssued_ == 0) &&
      collector->isFullCycle() != 0 && collector->isBrokerActive() != 0 && dispatcherConnected() != 0) {
    if (neighborIssued_ == 0) issueNeighborCommand();
    if (topicIssued_ == 0) issueTopicCommand();
    if (retainedPubIssued_ == 0) issueRetainedPubCommand();
  }
  // Replies come before the check, so a report parsed in this cycle already counts towards a
  // complete load.
  processArrivedReplies();
  completionCheck();
  return status_;
}

// ---- Commands ----

ZBN_Qmgr_Request* ZBN_DSE_Definitions::buildCommand(const char* body) {
  // The broker's XML element must not be null here, as a std::string cannot be made from null;
  // issueReport() checks it first.
  std::string text = std::string(getCollector()->getBrokerXMLElement()) + body;
  ZBN_Qmgr_Request* request = ZBN_Qmgr_VXSICommand::buildCommand(text.data(), dispatcher(), this, commandTimeout_, 0);
  // This status is not cleared again here, so a request that cannot be built ends the issuing and
  // the handling of replies in later cycles.
  if (request == nullptr) status_ = kRequestNotBuilt;
  return request;
}

bool ZBN_DSE_Definitions::issueReport(ZBN_Qmgr_Request*& request, const char* body, const char* missingKey,
                                      int missingEvent, const char* refusedKey) {
  // The request is built once and issued again on later calls. It is passed by reference so that
  // the member keeps it, and applyReply() later tells the reports apart by comparing with these
  // members.
  if (request == nullptr) {
    if (getCollector()->getBrokerXMLElement() == nullptr) {
      logWithUnit(missingKey, 110, missingEvent);
      return false;
    }
    request = buildCommand(body);
    if (request == nullptr) return false;
  }
  if (request->issueRequest(now()) == 0) {
    log(refusedKey, 108);
    return false;
  }
  return true;
}

void ZBN_DSE_Definitions::issueNeighborCommand() {
  // The flag is set only when the report went out; after a refusal it stays 0, and the next
  // suitable cycle tries again.
  if (issueReport(neighborRequest_, kNeighborBody, "zbnadsed.011", 1, "zbnadsed.012")) neighborIssued_ = 1;
}

void ZBN_DSE_Definitions::issueTopicCommand() {
  if (issueReport(topicRequest_, kTopicBody, "zbnadsed.015", 0, "zbnadsed.016")) topicIssued_ = 1;
}

void ZBN_DSE_Definitions::issueRetainedPubCommand() {
  // The refresh is marked before the report goes out: a sample's refresh
  // issues it on the sample's thread, and the collector's thread may parse
  // the answer, which ends the refresh, before that thread runs again.
  dseLock_.get();
  const int32_t wasInProgress = retainedPubRefreshInProgress_;
  const time_t previousIssueTime = retainedPubIssueTime_;
  retainedPubIssueTime_ = now();
  if (wasInProgress == 0) {
    retainedPubRefreshInProgress_ = 1;
    // Makes waiters block until this refresh ends. If a refresh is already in progress the
    // condition was reset for it, and during the ending it has to stay posted.
    if (!ending_) refreshRetainedPubDone_.reset();
  }
  dseLock_.release();
  // Set before sending, with the old value kept. An event that clears the flag while the report is
  // being sent keeps its effect, because nothing sets it to 1 again afterwards.
  const int32_t wasIssued = retainedPubIssued_.exchange(1);
  if (issueReport(retainedPubRequest_, kRetainedPubBody, "zbnadsed.013", 0, "zbnadsed.014")) return;
  // Not sent: as before (a reload asked for meanwhile is kept), and whoever
  // waits for this refresh wakes.
  if (wasIssued == 0) retainedPubIssued_ = 0;
  dseLock_.get();
  retainedPubIssueTime_ = previousIssueTime;
  if (wasInProgress == 0) retainedPubRefreshInProgress_ = 0;
  dseLock_.release();
  if (wasInProgress == 0) refreshRetainedPubDone_.post();
}

// ---- Hand-over from the dispatcher ----

void ZBN_DSE_Definitions::processReply(ZBN_Qmgr_Request* request) {
  // Only queues the request and wakes the collector; the parsing is done later by processCycle().
  // The lock is given back before notify(), so the woken collector does not run into it.
  dseLock_.get();
  arrivedReplies_.push_back(request);
  dseLock_.release();
  getCollector()->notify();
}

int ZBN_DSE_Definitions::processTimeout(ZBN_Qmgr_Request* request) {
  // A request whose last put failed has no answer to wait for. It is queued without a reply, which
  // handleRequest() counts as a failure; 0 means given up, and the 1 below keeps it waiting.
  if (request->getLastPutRC() != 0) {
    processReply(request);
    return 0;
  }
  logWithUnit("zbnadsed.010", 107, 1);
  // Once nobody waits for its answer any more (the waiters' limit has passed
  // since it was issued) the report is given up and counts as failed: kept
  // outstanding, it would be taken again without being sent, and what it
  // reads would never be read again.
  if (now() - request->getIssueTime() > kWaitLimitSeconds - 1) {
    processReply(request);
    return 0;
  }
  return 1;
}

// ---- Replies ----

void ZBN_DSE_Definitions::processArrivedReplies() {
  while (status_ == 0) {
    // The lock is held only to take one entry. It must be free during the handling, because
    // parseRetainedPubData() and bookkeeping() take it themselves.
    dseLock_.get();
    if (arrivedReplies_.empty()) {
      dseLock_.release();
      return;
    }
    ZBN_Qmgr_Request* request = arrivedReplies_.front();
    arrivedReplies_.erase(arrivedReplies_.begin());
    dseLock_.release();
    handleRequest(request);
  }
}

void ZBN_DSE_Definitions::handleRequest(ZBN_Qmgr_Request* request) {
  int replies = 0;
  bool failed = false;
  // Each reply is owned here and deleted after use. However many of them fail, bookkeeping() runs
  // at most once per request, and it also runs when there was no reply at all.
  while (ZBN_VX_Message* message = request->getNextReply()) {
    ++replies;
    if (applyReply(request, message) == Outcome::failed) failed = true;
    delete message;
  }
  if (failed || replies == 0) bookkeeping(request);
}

ZBN_DSE_Definitions::Outcome ZBN_DSE_Definitions::applyReply(ZBN_Qmgr_Request* request, ZBN_VX_Message* message) {
  ZBN_XML_ReplyMessage reply(message, XMLCommandReply);
  const bool errorTrace = (RAS1_Sync(&kTrace) & RAS1_ERROR) != 0;
  if (reply.getStatus() != 0) {
    log("zbnadsed.006", 103);
    if (errorTrace) reply.dumpParseData("parse error for DSE data request");
    return Outcome::failed;
  }
  const char* result = reply.getOverallCompletionResult();
  // Any result but "failure" has its data parsed, while only "success" counts as applied. A result
  // in between is therefore parsed, then logged and counted as a failure. A reply without a result
  // is not parsed.
  if (result != nullptr && std::strcmp(result, "failure") != 0) {
    // 0 means the lock was had. Any other value ends in Outcome::lost, which handleRequest() does
    // not count as a failure.
    const int held = getCollector()->getDataCollectionLock();
    if (held != 0) {
      logAgentMessage("zbnadsed.004", 0, 0, 106, "ssi", getCollector()->getBrokerNameNative(), kClassName, held);
      return Outcome::lost;
    }
    Parser parser = request == neighborRequest_      ? &ZBN_DSE_Definitions::parseNeighborData
                    : request == retainedPubRequest_ ? &ZBN_DSE_Definitions::parseRetainedPubData
                    : request == topicRequest_       ? &ZBN_DSE_Definitions::parseTopicData
                                                     : nullptr;
    // cleanup() sets definedBroker_ to null, so this check is what lets the parsers use it
    // unchecked.
    if (parser != nullptr && definedBroker_ != nullptr) (this->*parser)(&reply);
    getCollector()->releaseDataCollectionLock();
    if (parser == nullptr) {
      log("zbnadsed.003", 101);
      if (errorTrace) reply.dumpParseData("lost DSE data request");
      return Outcome::lost;
    }
  }
  if (result != nullptr && std::strcmp(result, "success") == 0) return Outcome::applied;
  logAgentMessage("zbnadsed.005", 0, 0, 102, "sssi", getCollector()->getBrokerNameNative(), kClassName,
                  result != nullptr ? result : "", reply.getOverallCompletionReason());
  if (errorTrace) reply.dumpParseData("failed DSE data request");
  return Outcome::failed;
}

void ZBN_DSE_Definitions::bookkeeping(ZBN_Qmgr_Request* request) {
  if (request == neighborRequest_) {
    // The three reports share one failure count. With a limit of 4 the first three failures clear
    // the flag for another try; the fourth leaves it set, so the report is not repeated, and the
    // message below is logged.
    if (++failureCount_ < maxRetryCount_) neighborIssued_ = 0;
  } else if (request == topicRequest_ || request == retainedPubRequest_) {
    // A retained-publication refresh that failed is over: its waiters wake,
    // and the next sample asks again.
    if (request == retainedPubRequest_) {
      dseLock_.get();
      retainedPubRefreshInProgress_ = 0;
      retainedPubWaitRequested_ = 0;
      dseLock_.release();
      refreshRetainedPubDone_.post();
    }
    if (++failureCount_ < maxRetryCount_) {
      // Topics and retained publications fill the same topic set, so a failure of either one asks
      // for both again.
      topicIssued_ = 0;
      retainedPubIssued_ = 0;
    }
  } else {
    return;
  }
  if (failureCount_ >= maxRetryCount_) logWithUnit("zbnadsed.008", 105, 1);
}

void ZBN_DSE_Definitions::completionCheck() {
  // The reports may be parsed in any order and over several cycles. Once all three are in, the
  // failure count starts afresh and samples may ask for refreshes; the flags are then cleared, so
  // the next completion needs all three again.
  if (topicsParsed_ == 0 || retainedPubsParsed_ == 0 || neighborsParsed_ == 0) return;
  firstLoadComplete_ = 1;
  failureCount_ = 0;
  if (definedBroker_ != nullptr && definedBroker_->configMgrQmgrName[0] == '\0') logWithUnit("zbnadsed.009", 142, 1);
  if ((RAS1_Sync(&kTrace) & RAS1_DETAIL) && definedBroker_ != nullptr) definedBroker_->dumpObject();
  topicsParsed_ = 0;
  retainedPubsParsed_ = 0;
  neighborsParsed_ = 0;
}

// ---- Reply parsers (data lock held exclusive) ----

void ZBN_DSE_Definitions::parseNeighborData(ZBN_XML_ReplyMessage* reply) {
  if (definedBroker_->neighbors == nullptr) definedBroker_->neighbors = new ZBN_Defined_Object_Set;
  ZBN_Defined_Object_Set* neighbors = definedBroker_->neighbors;
  neighborsParsed_ = 1;
  // The neighbours are replaced as a whole by each report, so one that is no longer reported
  // disappears.
  neighbors->clearAndDestroy();
  forEachElement(reply, nullptr, kNeighbourPath, [&](CZBXNode* element) {
    auto* neighbor = new ZBN_Defined_Neighbor;
    neighbor->setXMLData(reply, element);
    neighbors->insert(neighbor);
    if (reply->getArrayLength(&element, "VXBrokerConnection") == 0) return;
    neighbor->children = new ZBN_Defined_Object_Set;
    forEachElement(reply, element, "VXBrokerConnection", [&](CZBXNode* connectionElement) {
      auto* connection = new ZBN_Defined_BrokerConnection;
      connection->setXMLData(reply, connectionElement);
      neighbor->children->insert(connection);
    });
  });
}

void ZBN_DSE_Definitions::parseTopicData(ZBN_XML_ReplyMessage* reply) {
  ZBN_Defined_Topic_Set* topics = topicsOf(definedBroker_);
  topicsParsed_ = 1;
  // The sets aclEntries and children are assigned below without a delete, so what an earlier
  // report left in them has to be gone by this step.
  topics->preCleanTopicData();
  forEachElement(reply, nullptr, kTopicPath, [&](CZBXNode* element) {
    const char* name = reply->getArrayField("@name", &element);
    ZBN_Defined_Topic* topic = topicNamed(topics, name);
    if (reply->getArrayLength(&element, "ACLEntry") > 0) {
      topic->aclEntries = new ZBN_Defined_Object_Set;
      forEachElement(reply, element, "ACLEntry", [&](CZBXNode* entryElement) {
        auto* entry = new ZBN_Defined_ACLEntry;
        entry->setXMLData(reply, entryElement);
        topic->aclEntries->insert(entry);
      });
    }
    if (reply->getArrayLength(&element, "Subscription") > 0) {
      topic->children = new ZBN_Defined_Object_Set;
      forEachElement(reply, element, "Subscription", [&](CZBXNode* subscriptionElement) {
        auto* subscription = new ZBN_Defined_Subscription;
        subscription->setXMLData(reply, subscriptionElement);
        topic->children->insert(subscription);
        examineConfigMgr(name, subscription);
      });
    }
  });
  // Runs last, when the topics named in this report have received their entries again.
  topics->cleanUnusedTopics();
}

void ZBN_DSE_Definitions::parseRetainedPubData(ZBN_XML_ReplyMessage* reply) {
  ZBN_Defined_Topic_Set* topics = topicsOf(definedBroker_);
  retainedPubsParsed_ = 1;
  // Cleans up only for this report's part of the topics, since the same objects also carry what
  // parseTopicData() loaded.
  topics->preCleanRetainedPubData();
  forEachElement(reply, nullptr, kTopicPath, [&](CZBXNode* element) {
    ZBN_Defined_Topic* topic = topicNamed(topics, reply->getArrayField("@name", &element));
    if (reply->getArrayLength(&element, "RetainedPublication") == 0) return;
    topic->retainedPubs = new ZBN_Defined_Object_Set;
    forEachElement(reply, element, "RetainedPublication", [&](CZBXNode* pubElement) {
      auto* pub = new ZBN_Defined_RetainedPub;
      const char* point = reply->getArrayField("@subscriptionPoint", &pubElement);
      // Without a subscription point, or with an empty one, the publication is still inserted but
      // gets no label here.
      if (point != nullptr && *point != '\0') pub->label = ZBN_ReproField(point, 0);
      topic->retainedPubs->insert(pub);
    });
  });
  topics->cleanUnusedTopics();
  refreshRetainedPubDone_.post();
  dseLock_.get();
  retainedPubRefreshInProgress_ = 0;
  retainedPubWaitRequested_ = 0;
  dseLock_.release();
}

std::string ZBN_DSE_Definitions::configMgrQmgrOf(const char* clientId) {
  if (clientId == nullptr) return "";
  // Runs of colons are one separator; leading and trailing colons give no field.
  std::string fields[3];
  int count = 0;
  // Stops after the third field, so anything behind it is ignored. With the expected queue name as
  // third field, "A:QM1:queue" and ":A::QM1:queue" both give QM1; fewer than three fields give an
  // empty string.
  for (const char* p = clientId; *p != '\0' && count < 3;) {
    while (*p == ':') ++p;
    if (*p == '\0') break;
    const char* end = std::strchr(p, ':');
    if (end == nullptr) end = p + std::strlen(p);
    fields[count++] = std::string(p, end);
    p = end;
  }
  return count == 3 && fields[2] == kConfigMgrReplyQueue ? fields[1] : "";
}

void ZBN_DSE_Definitions::examineConfigMgr(const char* topicName, ZBN_Defined_Subscription* subscription) {
  // The first match wins: once a name is stored, later subscriptions are not examined. If it stays
  // empty, completionCheck() logs that after the load.
  if (definedBroker_->configMgrQmgrName[0] != '\0' || topicName == nullptr ||
      std::strcmp(topicName, kConfigMgrTopic) != 0)
    return;
  const std::string qmgr = configMgrQmgrOf(subscription->label);
  if (!qmgr.empty())
    ZBN_CopyField(definedBroker_->configMgrQmgrName, qmgr.c_str(), sizeof definedBroker_->configMgrQmgrName);
}

// ---- Retained-publication refresh from the table collector ----

void ZBN_DSE_Definitions::processRefreshRetainedPub() {
  // Before the first complete load, or with the broker down, nothing is requested and the sample
  // goes on with the data there is.
  if (firstLoadComplete_.load() == 0 || getCollector()->isBrokerActive() == 0) return;
  dseLock_.get();
  if (retainedPubRefreshInProgress_ != 0) {
    // A refresh is already under way, so the caller joins it instead of sending a second report.
    retainedPubWaitRequested_ = 1;
  } else if (retainedPubIssued_.load() != 0 && retainedPubIssueTime_ + getCollector()->getCycleInterval() < now()) {
    // The last report is older than one cycle interval. Issued at 1000 with an interval of 300, it
    // still serves at 1300 and is refreshed from 1301 on.
    retainedPubWaitRequested_ = 1;
    // issueRetainedPubCommand() takes this lock itself, so it has to be given back first.
    dseLock_.release();
    issueRetainedPubCommand();
    return;
  }
  dseLock_.release();
}

void ZBN_DSE_Definitions::waitRefreshRetainedPub() {
  dseLock_.get();
  // The request stays until the report is answered: every caller that
  // asked waits, and the answer wakes them all.
  const bool wait = retainedPubWaitRequested_ != 0;
  // The time counts from the issue of the report and not from this call, so callers that come at
  // different moments share one end: one arriving 10 seconds after the issue waits 10 seconds
  // less.
  const long elapsed = static_cast<long>(now() - retainedPubIssueTime_);
  dseLock_.release();
  if (!wait || elapsed > kWaitLimitSeconds - 1) return;
  // The check above leaves at least one second to wait. A clock set back would make elapsed
  // negative, and the max() keeps the wait from exceeding the limit.
  refreshRetainedPubDone_.waitWithTimeout(kWaitLimitSeconds - static_cast<int>(std::max(elapsed, 0L)), 0);
}

// ---- Broker events ----

void ZBN_DSE_Definitions::processEvent(zbn_zbntbrev_data_t* row, ZBN_XML_ReplyMessage*, ZBN_VX_Message*, int) {
  // An event only clears issued flags; the reports themselves go out from processCycle() at the
  // next suitable full cycle.
  if (row == nullptr) return;
  const char* type = row->brev_type;
  const size_t width = sizeof row->brev_type;
  if (startsWith(type, width, "Neighbour")) {
    neighborIssued_ = 0;
  } else if (startsWith(type, width, "Subscription") || startsWith(type, width, "Topic") ||
             startsWith(type, width, "Expiry/Publication") || startsWith(type, width, "Expiry/Subscription")) {
    topicIssued_ = 0;
    retainedPubIssued_ = 0;
  }
}

// ---- The broker collector's forwarders to this sub-collector ----

namespace {
ZBN_DSE_Definitions* dseOf(const ZBN_Broker_Collector* collector) {
  // Gives null when the slot is empty or holds another kind of sub-collector, and the two
  // forwarders then do nothing.
  return dynamic_cast<ZBN_DSE_Definitions*>(collector->getSlot(ZBN_DSE_Definitions::kSlot));
}
}  // namespace

void ZBN_Broker_Collector::refreshRetainedPubData() {
  if (ZBN_DSE_Definitions* definitions = dseOf(this)) definitions->processRefreshRetainedPub();
}
void ZBN_Broker_Collector::waitRefreshRetainedPubData() {
  if (ZBN_DSE_Definitions* definitions = dseOf(this)) definitions->waitRefreshRetainedPub();
}

}  // namespace zbn
