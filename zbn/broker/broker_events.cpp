/*
 * Keeps one subscription to a broker's event topics and turns what comes back into event rows.
 * processCycle drives it: it registers when needed, then works through the requests that
 * processReply and processTimeout queue under eventsLock_. Each reply message is parsed and is
 * either the answer to a command, which steers the retry count, or a publication, whose topics go
 * one by one through classifyTopic and createBrokerEvent. classifyTopic reads the topic text and,
 * for several kinds, lets a determine method read the body; both write into one EventDraft, which
 * is then copied into the columns and given out. cleanup deregisters under the same correlation id
 * that the registration used.
 */
#include "zbn/broker/broker_events.h"

#include <arpa/inet.h>

#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "agf/ras1.h"
#include "vx/vxc.h"
#include "zbn/runtime/agent_services.h"
#include "zbn/runtime/xml_escape.h"
#include "zbn/runtime/parameters.h"
#include "zbn/link/dispatcher.h"
#include "zbn/runtime/subscription.h"
#include "zbn/broker/subnode.h"
#include "zbn/runtime/logger.h"
#include "zbn/runtime/column_utilities.h"
#include "zbn/runtime/xml_reply.h"
#include "zbn_zbntbrev.h"

namespace zbn {
namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnabrev", "ZBN_Broker_Events");

// Seventeen characters, so an agent id of up to seven leaves the whole suffix inside the 24-byte
// correlation id; behind a longer id its end is cut off.
constexpr char kCorrelSuffix[] = "::ZBNAgent Events";
constexpr int kQualifierWidth = 256;
// The type texts put together in classifyTopic are measured against this: a warning takes at most
// 6 + 1 + 13 = 20, an execution group with a seventh part at most 9 + 1 + 8 = 18.
constexpr int kTypeWidth = 20;
constexpr VXLONG kCommandEncoding = 273;
constexpr VXLONG kInheritCharSet = -2;
constexpr VXLONG kNameValueCharSet = 1208;
constexpr char kDseTopic[] = "ControlGroup.DynamicSubscriptionEngine.Topic";
constexpr char kDse[] = "ControlGroup.DynamicSubscriptionEngine";

// A topic taken apart at "/": successive separators count as one, and a
// leading or trailing one yields no empty part. rest[i] is the text behind
// the separator that ended part i, when anything follows it.
struct TopicParts {
  std::vector<std::string> parts;
  // Grows in step with parts, so the same index is valid in both; a part with nothing behind it
  // holds an empty optional.
  std::vector<std::optional<std::string>> rest;

  // "$SYS/Broker/B1/Status/" gives four parts: rest[0] is "Broker/B1/Status/", and rest[3] is
  // empty because nothing follows the last slash. An empty topic gives no parts at all.
  explicit TopicParts(const std::string& topic) {
    size_t at = 0;
    while (at < topic.size()) {
      while (at < topic.size() && topic[at] == '/') ++at;
      if (at >= topic.size()) break;
      size_t end = topic.find('/', at);
      if (end == std::string::npos) end = topic.size();
      parts.push_back(topic.substr(at, end - at));
      // One separator is skipped here and the others stay in the text: "a//b" has the parts "a"
      // and "b", but rest[0] is "/b".
      if (end + 1 < topic.size()) rest.emplace_back(topic.substr(end + 1));
      else rest.emplace_back(std::nullopt);
      at = end;
    }
  }
  // Part n counted from 1, or null when it is missing.
  const std::string* part(size_t n) const { return n >= 1 && n <= parts.size() ? &parts[n - 1] : nullptr; }
  // Null both for a part that does not exist and for one with nothing behind it; callers that must
  // tell the two apart also ask part(n).
  const std::string* restAfter(size_t n) const {
    return n >= 1 && n <= rest.size() && rest[n - 1] ? &*rest[n - 1] : nullptr;
  }
};

std::string cut(const std::string& text, size_t length) {
  return text.substr(0, ZBN_UTF8CutLength(text.data(), text.size(), length));
}

// The result is a byte pattern to be copied into a message, not a number to calculate with: on a
// little-endian host the field reads back swapped.
void setBigEndian(VXLONG* field, uint32_t value) { *field = static_cast<VXLONG>(htonl(value)); }

// Adds at most three blanks: 157 characters become 160, and a text of 160 stays as it is. The
// blanks land behind the closing psc tag and count in the length that buildCmdMessage writes.
std::string padToFour(std::string text) {
  while (text.size() % 4 != 0) text += ' ';
  return text;
}

}  // namespace

// Null when there is no memory. A lock that failed to initialise still gives an object, which
// reports the failure through initialize.
ZBN_Broker_Sub_Collector* ZBN_Broker_Events::create(ZBN_Broker_Collector* collector) {
  return new (std::nothrow) ZBN_Broker_Events(collector);
}

ZBN_Broker_Events::ZBN_Broker_Events(ZBN_Broker_Collector* collector) : ZBN_Broker_Sub_Collector(collector) {
  if (eventsLock_.getStatus() != 0) {
    // A constructor has no result to return, so the failure is kept here; a nonzero status_ also
    // keeps processCycle from registering or touching the queue.
    status_ = 301;
    if (pLogger != nullptr)
      pLogger->logMessage("zbnabrev.001", 0, 0, 15, "ssis", "eventsLock", "ZBN_Mutex", eventsLock_.getStatus(),
                          "ZBN_Broker_Events");
  }
  // Blanks first, then the id over them: a short id ends in blanks, a long one is cut at 24 bytes,
  // and there is no terminating null, so the field must not be read as a C string.
  std::memset(correlId_, ' ', sizeof correlId_);
  ZBN_Parms* parms = pZBNAgent != nullptr ? pZBNAgent->getParms() : nullptr;
  const std::string id = std::string(parms != nullptr ? parms->getAgentID() : "") + kCorrelSuffix;
  std::memcpy(correlId_, id.data(), id.size() < sizeof correlId_ ? id.size() : sizeof correlId_);
}

ZBN_Broker_Events::~ZBN_Broker_Events() {
  delete subscription_;
  delete deregistration_;
}

int ZBN_Broker_Events::initialize() {
  ZBN_Parms* parms = pZBNAgent != nullptr ? pZBNAgent->getParms() : nullptr;
  // Without agent parameters the limit is 0, and the first refused registration is then the last
  // one.
  maxRetryCount_ = parms != nullptr ? parms->getMaxCommandRetryCount() : 0;
  return status_;
}

ZBN_Qmgr_DispatcherInterface* ZBN_Broker_Events::getDispatcher() { return getCollector()->getQmgrDispatcher(); }

int ZBN_Broker_Events::isDispatcherConnected() {
  ZBN_Qmgr_Dispatcher* dispatcher = getCollector()->getQmgrDispatcher();
  return dispatcher != nullptr ? dispatcher->isConnected() : 0;
}

// The result is traced and goes no further, so createBrokerEvent adds the row to the collector
// whatever the push returned.
void ZBN_Broker_Events::pushEvent(zbn_zbntbrev_data_t* row) {
  const int result = zbn_zbntbrev_manager::EventArrived(row, 1);
  if (RAS1_Sync(&kTrace) & RAS1_DETAIL) RAS1_Printf(&kTrace, __LINE__, "Broker event pushed, result %d\n", result);
}

// Looks up the group by label first and the flow by UUID inside that group; a miss at either step
// gives null. The text belongs to the tree, so a caller that keeps it must copy it, as
// flowLabelOrBlank does.
const char* ZBN_Broker_Events::getMessageFlowLabel(const char* executionGroup, const char* uuid) {
  // Runs on the collector thread, the only writer of the tree: no lock.
  ZBN_Defined_Broker* broker = getCollector()->getDefinedBroker();
  ZBN_Defined_Object* group = broker != nullptr ? broker->findChildLabel(executionGroup) : nullptr;
  ZBN_Defined_Object* flow = group != nullptr ? group->findChildUUID(uuid) : nullptr;
  return flow != nullptr ? flow->label : nullptr;
}

// The name is escaped because it stands inside XML, where a "&" would break the command.
// classifyTopic compares the topics that come back with the unescaped name.
std::string ZBN_Broker_Events::registrationText() {
  return padToFour(
      "<psc><Command>RegSub</Command><RegOpt>Local</RegOpt><RegOpt>NonPers</RegOpt><RegOpt>InformIfRet</RegOpt>"
      "<RegOpt>CorrelAsId</RegOpt><Topic>$SYS/Broker/" +
      ZBN_EscapeXML(getCollector()->getBrokerName()) + "/#</Topic></psc>");
}

// The topic must be spelled as in registrationText, since together with the correlation id it says
// which registration is meant.
std::string ZBN_Broker_Events::deregistrationText() {
  return padToFour("<psc><Command>DeregSub</Command><RegOpt>CorrelAsId</RegOpt><Topic>$SYS/Broker/" +
                   ZBN_EscapeXML(getCollector()->getBrokerName()) + "/#</Topic></psc>");
}

// Lays out the fixed header, a four-byte text length and the text. A text of 160 bytes makes a
// message of 200: the header's StrucLength says 200, the length field 160. The caller owns the
// message it gets.
ZBN_VX_Message* ZBN_Broker_Events::buildCmdMessage(const std::string& text) {
  auto* message = new (std::nothrow) ZBN_VX_Message;
  if (message == nullptr) return nullptr;
  const uint32_t n = static_cast<uint32_t>(text.size());
  std::vector<char> buffer(kCommandHeaderLength + text.size());
  VXRFH2 header{};
  std::memcpy(header.StrucId, "RFH ", 4);
  setBigEndian(&header.Version, VXRFH_VERSION_2);
  setBigEndian(&header.StrucLength, kCommandHeaderLength + n);
  setBigEndian(&header.Encoding, kCommandEncoding);
  setBigEndian(&header.CodedCharSetId, static_cast<uint32_t>(kInheritCharSet));
  std::memcpy(header.Format, VXFMT_NONE, sizeof header.Format);
  setBigEndian(&header.Flags, 0);
  setBigEndian(&header.NameValueCCSID, kNameValueCharSet);
  // The text is copied to offset kCommandHeaderLength, so the structure must fill exactly the 36
  // bytes before the length field; padding or a changed structure stops the build here.
  static_assert(sizeof header + 4 == kCommandHeaderLength);
  std::memcpy(buffer.data(), &header, sizeof header);
  VXLONG length = 0;
  setBigEndian(&length, n);
  std::memcpy(buffer.data() + sizeof header, &length, 4);
  std::memcpy(buffer.data() + kCommandHeaderLength, text.data(), text.size());
  if (!message->write(buffer.size(), buffer.data())) {
    if (pLogger != nullptr) pLogger->logMessage("zbnabrev.010", 0, 0, 97, "");
    delete message;
    return nullptr;
  }
  return message;
}

// Null when either allocation or the write fails. original is null for a registration and the
// registration itself for a deregistration.
ZBN_Qmgr_Subscription* ZBN_Broker_Events::newSubscription(const std::string& text, ZBN_Qmgr_Subscription* original) {
  ZBN_VX_Message* message = buildCmdMessage(text);
  if (message == nullptr) return nullptr;
  auto* request = new (std::nothrow) ZBN_Qmgr_Subscription(message, getDispatcher(), this, original);
  // The message is freed here because no request exists to hold it; once the request was made,
  // this class leaves the message to it.
  if (request == nullptr) delete message;
  return request;
}

void ZBN_Broker_Events::issueSubscription() {
  // Built once and used again for every later attempt, so the text keeps the broker name of the
  // first one.
  if (subscription_ == nullptr) subscription_ = newSubscription(registrationText(), nullptr);
  if (subscription_ == nullptr) return;
  subscription_->getRequest()->setCorrelationId(reinterpret_cast<const VXBYTE*>(correlId_));
  subscription_->getRequest()->setPersistence(0);
  if (subscription_->issueRequest() != 0) {
    // Set when the request went out, not when the broker accepted it; a refusal arrives later and
    // takeRegistrationReply may clear the flag. When issuing fails the flag stays 0, so a later
    // full cycle tries again without counting against the retry limit.
    subscribed_ = 1;
  } else if (pLogger != nullptr) {
    pLogger->logMessage("zbnabrev.008", 0, 0, 108, "ss", getCollector()->getBrokerNameNative(), "ZBN_Broker_Events");
  }
}

int ZBN_Broker_Events::processCycle() {
  // Registration waits for a full cycle with an active broker and a connected dispatcher, while
  // the queue below is worked off in every cycle.
  if (status_ == 0 && subscribed_ == 0 && getCollector()->isFullCycle() != 0 && getCollector()->isBrokerActive() != 0 &&
      isDispatcherConnected() != 0)
    issueSubscription();
  while (status_ == 0) {
    // The lock covers taking one entry off the front and is released before the replies are
    // parsed, so processReply can queue more meanwhile. The loop looks again after each request
    // and ends when the queue is empty.
    eventsLock_.get();
    ZBN_Qmgr_Request* request = nullptr;
    if (!pendingReplies_.empty()) {
      request = pendingReplies_.front();
      pendingReplies_.pop_front();
    }
    eventsLock_.release();
    if (request == nullptr) break;
    takeReplies(request);
  }
  return status_;
}

void ZBN_Broker_Events::takeReplies(ZBN_Qmgr_Request* request) {
  // Drains the request completely. One queued by processTimeout may have no reply, and then
  // nothing happens. The message is deleted right after its use, so whoever is called from
  // takeMessage must copy what it wants to keep.
  while (ZBN_VX_Message* message = request->getNextReply()) {
    takeMessage(message);
    delete message;
  }
}

void ZBN_Broker_Events::takeMessage(ZBN_VX_Message* message) {
  ZBN_XML_ReplyMessage parsed(message, XMLPublication);
  if (parsed.getStatus() != 0) {
    if (pLogger != nullptr)
      pLogger->logMessage("zbnabrev.006", 0, 0, 103, "ss", getCollector()->getBrokerNameNative(), "ZBN_Broker_Events");
    return;
  }
  // A completion result marks the answer to a command; a message without one is taken as a
  // publication.
  if (const char* completion = parsed.getOverallCompletionResult()) {
    takeRegistrationReply(parsed, completion);
    return;
  }
  takePublication(parsed, message);
}

// With a limit of 3, the first and second refusals clear subscribed_, so that a later full cycle
// registers again. The third logs zbnabrev.003 and leaves the flag set, which stops further
// attempts. An "ok" starts the count afresh.
void ZBN_Broker_Events::takeRegistrationReply(ZBN_XML_ReplyMessage& reply, const char* completion) {
  if (std::strcmp(completion, "ok") == 0) {
    retryCount_ = 0;
    return;
  }
  const char* broker = getCollector()->getBrokerNameNative();
  if (pLogger != nullptr)
    pLogger->logMessage("zbnabrev.002", 1, 1, 113, "ssi", broker, completion, reply.getOverallCompletionReason());
  ++retryCount_;
  if (retryCount_ < maxRetryCount_) {
    subscribed_ = 0;
  } else if (pLogger != nullptr) {
    pLogger->logMessage("zbnabrev.003", 1, 1, 105, "si", broker, 9503);
  }
}

void ZBN_Broker_Events::takePublication(ZBN_XML_ReplyMessage& publication, ZBN_VX_Message* message) {
  const char* broker = getCollector()->getBrokerNameNative();
  const char* command = publication.getPublishField("Command", nullptr);
  if (command == nullptr || std::strcmp(command, "Publish") != 0) {
    if (pLogger != nullptr) pLogger->logMessage("zbnabrev.005", 0, 0, 115, "s", broker);
    return;
  }
  // Worked out before the topics are read, because the one flag is handed on with every topic of
  // the publication.
  int retained = 0;
  const int options = publication.getPublishArrayLength("PubOpt");
  for (int i = 0; i < options; ++i) {
    CZBXNode* option = nullptr;
    publication.getPublishArrayHandle("PubOpt", i, &option);
    if (option == nullptr) {
      publication.logError("PubOpt", 0);
      continue;
    }
    const char* value = publication.getPublishField("", &option);
    if (value != nullptr && std::strcmp(value, "IsRetainedPub") == 0) retained = 1;
  }
  const int topics = publication.getPublishArrayLength("Topic");
  if (topics == 0 && pLogger != nullptr) pLogger->logMessage("zbnabrev.004", 0, 0, 114, "s", broker);
  // One publication can carry several topics, and each makes its own event from the same body. An
  // entry that cannot be reached is logged and skipped, so the others still count.
  for (int i = 0; i < topics; ++i) {
    CZBXNode* entry = nullptr;
    publication.getPublishArrayHandle("Topic", i, &entry);
    if (entry == nullptr) {
      publication.logError("Topic", 0);
      continue;
    }
    const char* topic = publication.getPublishField("", &entry);
    if (topic != nullptr) createBrokerEvent(topic, &publication, message, retained);
  }
}

// Stores the pointer and wakes the collector; the parsing is left to processCycle. The queue does
// not own the request, which must therefore live until it has been taken off.
void ZBN_Broker_Events::processReply(ZBN_Qmgr_Request* request) {
  eventsLock_.get();
  pendingReplies_.push_back(request);
  getCollector()->notify();
  eventsLock_.release();
}

// A timeout goes the same way as a reply, so replies that did arrive are still taken.
int ZBN_Broker_Events::processTimeout(ZBN_Qmgr_Request* request) {
  processReply(request);
  return 1;
}

int ZBN_Broker_Events::cleanup() {
  // A deregistration ends a registration, so it is only sent after one was built.
  if (subscription_ != nullptr && getCollector()->isBrokerActive() != 0 && isDispatcherConnected() != 0) {
    // Kept after the first use like subscription_, so a repeated cleanup sends the same request
    // again; the destructor frees both.
    if (deregistration_ == nullptr) deregistration_ = newSubscription(deregistrationText(), subscription_);
    if (deregistration_ != nullptr) {
      deregistration_->getRequest()->setCorrelationId(reinterpret_cast<const VXBYTE*>(correlId_));
      deregistration_->getRequest()->setPersistence(0);
      // Cleared before the request goes out and whatever its outcome, so a later processCycle
      // registers anew.
      subscribed_ = 0;
      if (deregistration_->issueRequest() == 0 && pLogger != nullptr)
        pLogger->logMessage("zbnabrev.009", 0, 0, 108, "ss", getCollector()->getBrokerNameNative(),
                            "ZBN_Broker_Events");
    }
  }
  // Outside the condition, so the next run has its full number of attempts even when nothing could
  // be sent.
  retryCount_ = 0;
  return 0;
}

void ZBN_Broker_Events::addEventsListener(ZBN_Broker_EventsListener* listener) { listeners_.push_front(listener); }

void ZBN_Broker_Events::removeEventsListener(ZBN_Broker_EventsListener* listener) {
  // A forward_list can erase only behind a position, so "before" trails one step. One entry is
  // removed per call: a listener added twice needs two removals, and an unknown one changes
  // nothing.
  for (auto before = listeners_.before_begin(), at = listeners_.begin(); at != listeners_.end(); before = at++) {
    if (*at == listener) {
      listeners_.erase_after(before);
      return;
    }
  }
}

void ZBN_Broker_Events::logTopic(const char* key, const char* expected, const char* topic) {
  if (pLogger != nullptr)
    pLogger->logMessage(key, 0, 0, 116, "sss", getCollector()->getBrokerNameNative(), expected, topic);
}

void ZBN_Broker_Events::createBrokerEvent(const char* topic, ZBN_XML_ReplyMessage* publication,
                                          ZBN_VX_Message* message, int retained) {
  if (topic == nullptr) return;
  zbn_zbntbrev_data_t row;
  // The zeros carry meaning: setEventColumn takes brev_evnt 0 as "no action seen yet", and the
  // configuration rows take brev_desc2 0 as "no second qualifier described yet".
  std::memset(&row, 0, sizeof row);
  EventDraft draft{&row, "", "", ""};
  bool pushed = true;
  if (!classifyTopic(topic, publication, draft, &pushed)) return;

  ZBN_Broker_Collector* collector = getCollector();
  ZBN_Subnode* subnode = collector->getSubnode();
  ZBN_SetCharColumn(row.originnode, subnode != nullptr ? subnode->getOriginnode() : "", sizeof row.originnode);
  // Copies the full column width, so the collector's padded names must be at least as long as
  // these columns.
  std::memcpy(row.broker, collector->getBrokerNameNativePadded(), sizeof row.broker);
  std::memcpy(row.ubroker, collector->getBrokerNamePadded(), sizeof row.ubroker);
  if (message != nullptr) {
    // The event time is when the message was put, not when this cycle got round to it.
    ZBN_SetTimeColumn(row.brev_dttm, message->putDate(), message->putTime(), sizeof row.brev_dttm, 1);
  } else {
    ZBN_SetTimeColumn(row.brev_dttm, "", "", sizeof row.brev_dttm, 1);
  }
  // The draft's strings have no length limit of their own; the widths given here bound what
  // reaches the row. Each qualifier is stored twice, once through each of the two conversion
  // functions.
  ZBN_SetCharColumnFromUTF8(row.brev_type, draft.type.c_str(), kTypeWidth);
  ZBN_SetCharColumnFromUTF8(row.brev_qual1, draft.qual1.c_str(), kQualifierWidth);
  ZBN_SetCharColumnFromUTF8(row.brev_qual2, draft.qual2.c_str(), kQualifierWidth);
  ZBN_SetUTF8CharColumn(row.ubrev_qul1, draft.qual1.c_str(), kQualifierWidth);
  ZBN_SetUTF8CharColumn(row.ubrev_qul2, draft.qual2.c_str(), kQualifierWidth);

  if (pushed) {
    pushEvent(&row);
    collector->addBrokerEvent(&row);
  }
  // Runs for rows that were not pushed as well. A listener must not remove itself from within
  // processEvent, because that would erase the list entry this loop stands on. The row,
  // publication and message all end soon after the call.
  for (ZBN_Broker_EventsListener* listener : listeners_) listener->processEvent(&row, publication, message, retained);
}

bool ZBN_Broker_Events::classifyTopic(const char* topic, ZBN_XML_ReplyMessage* publication, EventDraft& draft,
                                      bool* pushed) {
  // The limit counts the terminating null, so the longest accepted topic has 1023 bytes.
  if (std::strlen(topic) >= static_cast<size_t>(kTopicBufferSize)) {
    logTopic("zbnabrev.014", "<event-type>", topic);
    return false;
  }
  const std::string whole(topic);
  const TopicParts t(whole);
  const char* brokerName = getCollector()->getBrokerName();
  bool failed = true;
  // A missing part passes these tests: "$SYS/Broker" fails none of them and is turned away below
  // for want of a fourth part, with one log line. A wrong prefix logs its own line and then
  // zbnabrev.014 too.
  if (t.part(1) != nullptr && *t.part(1) != "$SYS") {
    logTopic("zbnabrev.011", "$SYS", topic);
  } else if (t.part(2) != nullptr && *t.part(2) != "Broker") {
    logTopic("zbnabrev.012", "Broker", topic);
  } else if (t.part(3) != nullptr && *t.part(3) != brokerName) {
    logTopic("zbnabrev.013", getCollector()->getBrokerNameNative(), topic);
  } else {
    failed = false;
  }
  if (failed || t.part(4) == nullptr) {
    logTopic("zbnabrev.014", "<event-type>", topic);
    return false;
  }

  zbn_zbntbrev_data_t* row = draft.row;
  const std::string& kind = *t.part(4);
  const std::string* p5 = t.part(5);
  const std::string* p6 = t.part(6);
  const std::string* p7 = t.part(7);
  // Several kinds carry a complete topic behind part 4, so the text is taken with its slashes:
  // ".../Topic/a/b" gives "a/b", where part 5 alone would give "a".
  const std::string* restK = t.restAfter(4);
  const std::string* restP7 = t.restAfter(7);
  // Without a parsed body no determine method is called, and the row keeps the codes that the
  // topic alone gave it.
  const bool body = publication != nullptr && publication->getXMLHandle() != nullptr;
  draft.type = kind;
  *pushed = true;

  if (kind == "warning") {
    draft.type.clear();
    if (p5 != nullptr) {
      // "expired" and "Publication" as parts 5 and 6 become "Expire/Publication": six characters
      // with the first in upper case, a slash and up to thirteen more.
      draft.type = cut(*p5, 6);
      if (!draft.type.empty()) draft.type[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(draft.type[0])));
      if (p6 != nullptr) draft.type += "/" + cut(*p6, 13);
    }
    row->brev_evnt = 2;
    // The qualifiers are stored in the reverse of their topic order: part 7 goes to qual2 and all
    // the text behind it to qual1.
    if (p6 != nullptr && p7 != nullptr && restP7 != nullptr) draft.qual1 = *restP7;
    row->brev_desc1 = 5;
    if (p6 != nullptr && p7 != nullptr) draft.qual2 = *p7;
    row->brev_desc2 = 10;
  } else if (kind == "StatisticsAccounting") {
    *pushed = false;
    if (p5 != nullptr) {
      row->brev_evnt = *p5 == "Archive" ? 101 : 100;
      if (p6 != nullptr) draft.qual1 = *p6;
      row->brev_desc1 = 1;
      if (p7 != nullptr) draft.qual2 = *p7;
      row->brev_desc2 = 7;
    }
  } else if (kind == "ExecutionGroup") {
    *pushed = false;
    if (p7 != nullptr) {
      draft.type = cut(*p7, 9);
      if (restP7 != nullptr) draft.type += "/" + cut(*restP7, 8);
    } else {
      draft.type = p6 != nullptr ? *p6 : "";
    }
    if (p5 != nullptr) draft.qual1 = *p5;
    row->brev_desc1 = 1;
  } else if (kind == "Topic") {
    if (restK != nullptr) draft.qual1 = *restK;
    // A trailing slash tells an empty name from no name: ".../Topic/" gives 5 with a blank
    // qualifier, ".../Topic" gives 6.
    row->brev_desc1 = restK != nullptr || whole.back() == '/' ? 5 : 6;
    if (body) determineTopicEventColumn(draft, publication);
  } else if (kind == "Subscription") {
    if (restK != nullptr) draft.qual1 = *restK;
    row->brev_desc1 = restK != nullptr ? 5 : 12;
    if (body) determineSubscriptionEventColumn(draft, publication);
  } else if (kind == "ClonedSubscriptionState") {
    // The code for a row without a topic name; determineClonedSubscriptionStateColumns replaces it
    // with 5 when the body names exactly one topic.
    row->brev_desc1 = 12;
    if (restK != nullptr) {
      draft.qual2 = *restK;
      row->brev_desc2 = 11;
    }
    if (body) determineClonedSubscriptionStateColumns(draft, publication);
  } else if (kind == "PubSubConfig") {
    if (body) determinePubSubConfigEventColumn(draft, publication);
  } else if (kind == "Configuration") {
    if (p5 != nullptr && p6 != nullptr) draft.qual1 = *p6;
    row->brev_desc1 = 1;
    // The pointer reaches into draft.qual1, so the method called may fill qual2 but must leave
    // qual1 alone until it is done with the group name. The status call below relies on the same.
    if (body) determineConfigurationEventColumn(draft, publication, draft.qual1.c_str());
  } else if (kind == "Status") {
    if (p5 != nullptr) {
      if (p6 != nullptr) {
        draft.qual1 = *p6;
        row->brev_desc1 = 1;
      }
    } else {
      draft.qual1 = brokerName;
      row->brev_desc1 = 2;
    }
    if (body) determineStatusEventColumn(draft, publication, draft.qual1.c_str());
  } else if (p5 != nullptr && *p5 == "Security") {
    draft.type = "Security";
    // Here the fourth part is the action and the fifth the kind: ".../Change/Security" becomes
    // type "Security" with 3. The codes for create, delete and change match those of
    // setEventColumn.
    row->brev_evnt = kind == "Change" ? 3 : kind == "Delete" ? 2 : kind == "Create" ? 1 : 0;
  } else if (kind == "Neighbour") {
    if (p5 != nullptr) draft.qual1 = *p5;
    row->brev_desc1 = p5 != nullptr ? 3 : 4;
    if (body) determineNeighborEventColumn(draft, publication);
  } else if (p5 != nullptr) {
    draft.qual1 = *p5;
  }
  return true;
}

// Merges the actions named under one node into brev_evnt, which carries over from element to
// element. Create twice stays 1; Create followed by Delete becomes 4, and the result 1 tells the
// caller that further elements cannot change it.
int ZBN_Broker_Events::setEventColumn(EventDraft& draft, ZBN_XML_ReplyMessage* publication, CZBXNode** node) {
  char name[257];
  for (int index = 0; publication->getInfoFieldName(node, index, name, sizeof name) != 0; ++index) {
    const int value = std::strcmp(name, "Create") == 0   ? 1
                      : std::strcmp(name, "Change") == 0 ? 3
                      : std::strcmp(name, "Delete") == 0 ? 2
                                                         : 0;
    if (value == 0) continue;
    if (draft.row->brev_evnt == 0) {
      draft.row->brev_evnt = value;
    } else if (draft.row->brev_evnt != value) {
      draft.row->brev_evnt = 4;
      return 1;
    }
  }
  return 0;
}

int ZBN_Broker_Events::walkElements(EventDraft& draft, ZBN_XML_ReplyMessage* publication, const char* path,
                                    bool stopAtUnreachable) {
  // The count returned covers all elements at the path, also when the walk stopped early, so
  // callers can use it to tell none, one and several apart.
  const int count = publication->getArrayLength(nullptr, path);
  for (int i = 0; i < count; ++i) {
    CZBXNode* element = nullptr;
    publication->getArrayHandle(nullptr, path, i, &element);
    if (element == nullptr) {
      publication->logError(path, 0);
      if (stopAtUnreachable) break;
      continue;
    }
    if (setEventColumn(draft, publication, &element) != 0) break;
  }
  return count;
}

void ZBN_Broker_Events::determineSubscriptionEventColumn(EventDraft& draft, ZBN_XML_ReplyMessage* publication) {
  walkElements(draft, publication, kDseTopic, false);
}

void ZBN_Broker_Events::determineNeighborEventColumn(EventDraft& draft, ZBN_XML_ReplyMessage* publication) {
  walkElements(draft, publication, kDse, false);
}

void ZBN_Broker_Events::determinePubSubConfigEventColumn(EventDraft& draft, ZBN_XML_ReplyMessage* publication) {
  walkElements(draft, publication, kDse, false);
}

void ZBN_Broker_Events::determineTopicEventColumn(EventDraft& draft, ZBN_XML_ReplyMessage* publication) {
  // The second path is tried when the first has no element at all; elements that name no action do
  // not lead to it.
  if (walkElements(draft, publication, kDseTopic, false) == 0) walkElements(draft, publication, kDse, false);
  // Added after the walks, since setEventColumn compares with the plain codes: Create ends as 11,
  // a mixture as 14, and a body without a known action as 10.
  draft.row->brev_evnt += 10;
}

void ZBN_Broker_Events::determineClonedSubscriptionStateColumns(EventDraft& draft,
                                                                ZBN_XML_ReplyMessage* publication) {
  // With several topics no single name fits the row, so the qualifier stays empty and the code
  // from classifyTopic stands.
  if (publication->getArrayLength(nullptr, kDseTopic) == 1) {
    if (const char* name = publication->getXMLField("ControlGroup.DynamicSubscriptionEngine.Topic.@name")) {
      draft.qual1 = name;
      draft.row->brev_desc1 = 5;
    }
  }
  walkElements(draft, publication, kDseTopic, false);
}

std::string ZBN_Broker_Events::flowLabelOrBlank(const char* executionGroup, const char* uuid) {
  const char* label = getMessageFlowLabel(executionGroup, uuid);
  return label != nullptr ? label : "";
}

void ZBN_Broker_Events::determineConfigurationEventColumn(EventDraft& draft, ZBN_XML_ReplyMessage* publication,
                                                          const char* executionGroup) {
  zbn_zbntbrev_data_t* row = draft.row;
  // Flows directly below the group are looked for first. If there are any, their actions decide
  // the row and the group's own are not read.
  const int flows = walkElements(draft, publication, "ExecutionGroup.MessageFlow", true);
  if (flows > 0) {
    if (flows == 1) {
      if (const char* uuid = publication->getXMLField("ExecutionGroup.MessageFlow.@uuid")) {
        // A flow missing from the tree still gets code 7, with a blank name; code 8 below is for
        // several flows or a single one without a UUID.
        draft.qual2 = flowLabelOrBlank(executionGroup, uuid);
        row->brev_desc2 = 7;
      }
    }
    // Moves flow actions into a range of their own: Change becomes 23 and a mixture 24, while the
    // group actions further down keep 1 to 4.
    row->brev_evnt += 20;
    if (row->brev_desc2 == 0) row->brev_desc2 = 8;
    return;
  }
  const int groups = walkElements(draft, publication, "ExecutionGroup", true);
  if (groups > 0) {
    // brev_evnt was still 0 before this walk, so 1 means that Create was the one known action
    // found. The label then comes from the publication itself, whereas a delete gives a UUID that
    // has to be looked up in the tree.
    if (groups == 1 && row->brev_evnt == 1) {
      if (const char* label = publication->getXMLField("ExecutionGroup.Create.MessageFlow.@label")) {
        draft.qual2 = label;
        row->brev_desc2 = 7;
      }
    } else if (groups == 1 && row->brev_evnt == 2) {
      if (const char* uuid = publication->getXMLField("ExecutionGroup.Delete.MessageFlow.@uuid")) {
        draft.qual2 = flowLabelOrBlank(executionGroup, uuid);
        row->brev_desc2 = 7;
      }
    }
    if (row->brev_desc2 == 0) row->brev_desc2 = 8;
    return;
  }
  // With neither flows nor groups the action names are read through a null node, and the second
  // qualifier stays unset.
  CZBXNode* root = nullptr;
  setEventColumn(draft, publication, &root);
}

void ZBN_Broker_Events::determineStatusEventColumn(EventDraft& draft, ZBN_XML_ReplyMessage* publication,
                                                   const char* executionGroup) {
  zbn_zbntbrev_data_t* row = draft.row;
  // When this attribute is present it settles the row, even with a state other than the two known
  // ones, which leaves brev_evnt at 0.
  if (const char* state = publication->getXMLField("StatusChange.@new")) {
    if (std::strcmp(state, "Started") == 0) row->brev_evnt = 5;
    else if (std::strcmp(state, "Stopped") == 0) row->brev_evnt = 6;
    return;
  }
  const char* flowPath;
  const char* uuidPath;
  // Start is tested first, so a publication holding both Start and Stop counts as started. Both
  // paths are set together with the code so that the flow lookup below serves either case.
  if (publication->getArrayLength(nullptr, "ExecutionGroup.Start") > 0) {
    row->brev_evnt = 5;
    flowPath = "ExecutionGroup.Start.MessageFlow";
    uuidPath = "ExecutionGroup.Start.MessageFlow.@uuid";
  } else if (publication->getArrayLength(nullptr, "ExecutionGroup.Stop") > 0) {
    row->brev_evnt = 6;
    flowPath = "ExecutionGroup.Stop.MessageFlow";
    uuidPath = "ExecutionGroup.Stop.MessageFlow.@uuid";
  } else {
    return;
  }
  // No flow gives 9, several give 8, and a single one gives 7 with its label. A single flow
  // without a UUID leaves brev_desc2 at 0.
  const int flows = publication->getArrayLength(nullptr, flowPath);
  if (flows == 0) {
    row->brev_desc2 = 9;
  } else if (flows >= 2) {
    row->brev_desc2 = 8;
  } else if (const char* uuid = publication->getXMLField(uuidPath)) {
    draft.qual2 = flowLabelOrBlank(executionGroup, uuid);
    row->brev_desc2 = 7;
  }
}

}  // namespace zbn
