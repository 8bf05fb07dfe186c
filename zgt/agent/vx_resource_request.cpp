#include "zgt/agent/vx_resource_request.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "vx/vxc.h"
#include "vx/vxpcf.h"
#include "zgt/agent/agent_vx_log.h"
#include "zgt/agent/pcf_message.h"
#include "zgt/agent/vx_connected_qmgr.h"
#include "zgt/agent/vx_records.h"
#include "zgt/agent/vx_translate.h"
#include "zgt/framework/agent_application.h"
#include "zgt/framework/attribute.h"
#include "zgt/framework/configured_system.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/pending_requests.h"
#include "zgt/framework/resource_collect.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZGTCAGRR";
constexpr int kNoConnection = 444, kConnectionLost = 706;
// The resource qualifier's disposition attribute (QSGDISP, application type 1).
constexpr short kQsgDispKey = 3570;

// Positions of the command-text reply header.
constexpr int kIdAt = 0, kIdLength = 8;
constexpr int kCountAt = 17, kCountEnd = 25;
constexpr int kReturnAt = 34, kReasonAt = 51, kCodeLength = 8;
constexpr int kErrorReasonAt = 46;

// The field at [at, at + size) when the text holds all of it.
bool fieldIs(const unsigned char* text, int length, int at, const char* expected) {
  const int size = static_cast<int>(std::strlen(expected));
  return length >= at + size && std::memcmp(text + at, expected, static_cast<size_t>(size)) == 0;
}

// Decimal digits after leading blanks in [at, end) of the text, read up to
// the first other character; 0 when the text does not reach end.
int32_t decimalField(const unsigned char* text, int length, int at, int end) {
  if (length < end) return 0;
  int i = at;
  while (i < end && text[i] == ' ') ++i;
  int64_t value = 0;
  for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  return static_cast<int32_t>(value);
}

// Eight hexadecimal digits at `at`, read as far as they are digits; 0 when
// the text does not hold all eight positions.
int32_t hexField(const unsigned char* text, int length, int at) {
  if (length < at + kCodeLength) return 0;
  uint32_t value = 0;
  for (int i = at; i < at + kCodeLength; ++i) {
    const unsigned char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return static_cast<int32_t>(value);
}

// The messages of a failed command and the reason each stands for.
struct ErrorMessage {
  const char* id;
  int32_t reason;
};
constexpr ErrorMessage kErrorMessages[] = {
    {"VXSM092I", 714},  {"VXSM093I", 401},  {"VXSM094I", 2085}, {"VXSM095I", 2100},
    {"VXSM096I", 2010}, {"VXSM097I", 401},  {"VXSM098I", 401},  {"VXSM100I", 401},
    {"VXSM101I", 2042}, {"VXSM103I", 2055}, {"VXSX514E", 4031}, {"VXSX533I", 4064},
};

}  // namespace

CMAgentVXResourceRequest::CMAgentVXResourceRequest(const RWCString& resourceName, const CMResourceType& resourceType,
                                                   int correlatorId, const RWCString& userId,
                                                   _ResourceRequestType kind, CMAgentResourceRequestSet* set,
                                                   CMAgentApplication* application, const CMAttributeSet& attributes,
                                                   const char* qualifier)
    : CMAgentResourceRequest(resourceName, resourceType, correlatorId, userId, kind, set, application, attributes,
                             qualifier) {}

void CMAgentVXResourceRequest::setMessageId(const unsigned char* id) {
  std::memcpy(messageId_, id, kMessageIdLength);
}

void CMAgentVXResourceRequest::processVXReply(VXMessage*, int returnCode, int reasonCode) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXResourceRequest::processVXReply", ZDW_TRACE_PUBLIC);
  // A request completes once: a late failure of one already answered changes nothing.
  if (returnCode != 0) completeWith(returnCode, reasonCode);
}

bool CMAgentVXResourceRequest::readReply(VXMessage& reply, int pcf, CMAttributeSet& row, bool& accepted,
                                         int dumpLimit) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXResourceRequest::readReply", ZDW_TRACE_PUBLIC);
  accepted = false;
  if (pcf != 0) {
    // The connection thread reads every reply into a PCF message; a plain
    // message is copied into one.
    std::unique_ptr<PCFMessage> copy;
    auto* message = dynamic_cast<PCFMessage*>(&reply);
    if (message == nullptr) message = (copy = std::make_unique<PCFMessage>(reply)).get();
    if (!message->LengthOK()) {
      if (getReturnCode() == 0) setReturnCode(2), setReasonCode(VXRCCF_MD_FORMAT_ERROR);
      return true;
    }
    message->Translate();
    if (getReturnCode() == 0) {
      setReturnCode(static_cast<int>(message->CompCode()));
      setReasonCode(static_cast<int>(message->Reason()));
      accepted = readPCFReply(*message, row);
    }
    return message->Control() == VXCFC_LAST;
  }
  const int32_t length = reply.DataLength() < 0 ? 0 : std::min(reply.DataLength(), reply.BufferLength());
  char* data = reinterpret_cast<char*>(reply.Address());
  if (data != nullptr && length > 0) {
    Translate(data, length, reply.CodedCharSetId());
    if ((ZGT_TRACE_FLAGS() & RAS1_DETAIL) != 0)
      RAS1_Dump(&RAS1__EPB_, __LINE__, data, std::min(length, dumpLimit), "Reply text");
  }
  const std::string text(data != nullptr ? data : "", static_cast<size_t>(data != nullptr ? length : 0));
  if (text.size() > 7) {
    if (headerReceived() == 0)
      setReturnCode(processTextHeaderMessage(reinterpret_cast<const unsigned char*>(text.data()),
                                             static_cast<int>(text.size())));
    else
      accepted = readTextMessage(text, row);
  }
  return countReplyOfSet();
}

bool CMAgentVXResourceRequest::readPCFReply(PCFMessage&, CMAttributeSet&) { return false; }

bool CMAgentVXResourceRequest::readTextMessage(const std::string&, CMAttributeSet&) { return false; }

bool CMAgentVXResourceRequest::readObjectText(const CMResourceType& type, std::string_view text,
                                              CMAttributeSet& row) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXResourceRequest::readObjectText", ZDW_TRACE_PUBLIC);
  CMVXTranslate translator;
  // A NUL byte would end the text early and hide what follows it: such a text
  // is not read whole.
  const std::string whole(text);
  if (whole.find('\0') == std::string::npos && translator.TextToCMAttributeSet(type, row, whole.c_str()))
    return ZGT_TRACE_RESULT(true);
  if (getReturnCode() == 0) setReturnCode(2), setReasonCode(VXRCCF_MD_FORMAT_ERROR);
  return ZGT_TRACE_RESULT(false);
}

int CMAgentVXResourceRequest::unusableTarget() const {
  if (!ZDWNameFits(getResourceName(), VX_Q_NAME_LENGTH)) return VXRCCF_STRING_LENGTH_ERROR;
  const std::unique_ptr<CMAttribute> disposition = dispositionQualifier();
  return disposition != nullptr && disposition->integerUnreadable(0) ? VXRCCF_PARM_VALUE_ERROR : 0;
}

std::unique_ptr<CMAttribute> CMAgentVXResourceRequest::dispositionQualifier() const {
  if (getQualifier().isNull()) return nullptr;
  auto qualifier = std::make_unique<CMAttribute>(getQualifier().data(), 0);
  if (qualifier->getAttrApplType() != 1 || qualifier->getApplAttrKey() != kQsgDispKey) return nullptr;
  return qualifier;
}

void CMAgentVXResourceRequest::endRefused(int reason) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXResourceRequest::endRefused", ZDW_TRACE_PUBLIC);
  ZGT_TRACE_LINE("Request for resource %s; resource type: %d refused with reason %d", getResourceName().data(),
                 getResourceType().getResourceType(), reason);
  completeWith(2, reason);
}

CMAgentVXResourceRequest::ReplyConnection::ReplyConnection(CMAgentVXResourceRequest& request)
    : request_(request), use_(request.useReplyConnection(own_)) {
  request_.replySystem_ = own_ != nullptr ? own_ : use_.get();
}

CMAgentVXResourceRequest::ReplyConnection::~ReplyConnection() { request_.replySystem_ = nullptr; }

CMConnectedQmgr* CMAgentVXResourceRequest::connectedQmgr() const {
  // Direct and indirect queue-manager connections both answer as CMConnectedQmgr.
  return dynamic_cast<CMConnectedQmgr*>(replySystem_);
}

CMConnectedCfgSysUse CMAgentVXResourceRequest::useConnection() const {
  const CMAgentResourceRequestSet* set = getRequestSet();
  CMAgentApplication* application = getApplication();
  if (set == nullptr || application == nullptr) return CMConnectedCfgSysUse();
  return CMConnectedCfgSysUse(application->useConnectionOf(*set));
}

CMConnectedCfgSysUse CMAgentVXResourceRequest::useReplyConnection(CMConnectedCfgSys*& own) const {
  own = nullptr;
  const CMAgentResourceRequestSet* set = getRequestSet();
  CMAgentApplication* application = getApplication();
  if (set == nullptr || application == nullptr) return CMConnectedCfgSysUse();
  // The lock under which a set forgets its system: read whole here.
  CMAgentApplicationHold hold(*application, LockExclusive);
  CMConnectedCfgSys* system = set->getCfgSys();
  if (system != nullptr && system == CMDirectConnectedQmgr::runningHere()) {
    own = system;
    return CMConnectedCfgSysUse();
  }
  return CMConnectedCfgSysUse(application->useConnectionOf(*set));
}

CMConnectedQmgr* CMAgentVXResourceRequest::qmgrOf(const CMConnectedCfgSysUse& use) {
  return dynamic_cast<CMConnectedQmgr*>(use.get());
}

void CMAgentVXResourceRequest::completeWithoutConnection() {
  const CMAgentResourceRequestSet* set = getRequestSet();
  completeWith(set != nullptr && set->connectionLost() != 0 ? kConnectionLost : kNoConnection, 0);
}

RWCString CMAgentVXResourceRequest::queueManagerName() const {
  // The set's own copy of the name: its connection may be freed meanwhile.
  const CMAgentResourceRequestSet* set = getRequestSet();
  return set != nullptr ? set->getCfgSysName() : RWCString();
}

void CMAgentVXResourceRequest::logReplyText(const unsigned char* text, int length) const {
  if (Logger == nullptr) return;
  const std::string message(reinterpret_cast<const char*>(text), static_cast<size_t>(length > 0 ? length : 0));
  Logger->LogMessage(10, message.c_str(), queueManagerName().data());
}

int CMAgentVXResourceRequest::processTextHeaderMessage(const unsigned char* text, int length) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXResourceRequest::processTextHeaderMessage", ZDW_TRACE_PUBLIC);
  expectedMessages_ = decimalField(text, length, kCountAt, kCountEnd);
  if (!fieldIs(text, length, kIdAt, "VXSN205I")) return ZGT_TRACE_RESULT(0);
  headerReceived_ = 1;
  if (expectedMessages_ < 1) {
    // The header is the set's first message: a count below 1 (none, or no
    // digits) would have the set wait for ever. The header is a malformed
    // reply, and the set ends with it.
    expectedMessages_ = 1;
    setReasonCode(VXRCCF_MD_FORMAT_ERROR);
    return ZGT_TRACE_RESULT(2);
  }
  // A header cut short of its return code reads the missing fields as absent.
  if (length >= kReturnAt + kCodeLength && !fieldIs(text, length, kReturnAt, "00000000")) {
    logReplyText(text, length);
    return ZGT_TRACE_RESULT(712);
  }
  if (fieldIs(text, length, kReasonAt, "00000004")) moreSetsFollow_ = 1;
  return ZGT_TRACE_RESULT(0);
}

void CMAgentVXResourceRequest::processErrorMessage(const unsigned char* text, int length) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXResourceRequest::processErrorMessage", ZDW_TRACE_PUBLIC);
  if (fieldIs(text, length, kIdAt, "VXSM090E")) {
    setReturnCode(2);
    if (getReasonCode() == 0) setReasonCode(hexField(text, length, kErrorReasonAt));
  } else {
    for (const ErrorMessage& known : kErrorMessages) {
      if (!fieldIs(text, length, kIdAt, known.id)) continue;
      setReturnCode(2);
      setReasonCode(known.reason);
      break;
    }
  }
  logReplyText(text, length);
}

bool CMAgentVXResourceRequest::countReplyOfSet() {
  ++receivedMessages_;
  if (receivedMessages_ != expectedMessages_) return false;
  if (moreSetsFollow_ == 0) return true;
  headerReceived_ = moreSetsFollow_ = expectedMessages_ = receivedMessages_ = 0;
  return false;
}

}  // namespace zgt
