#include "zgt/agent/vx_update_resource_request.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "zgt/agent/authority_files.h"
#include "zgt/agent/message_mask.h"
#include "zgt/agent/parm_text.h"
#include "zgt/agent/pcf_message.h"
#include "zgt/agent/vx_application.h"
#include "zgt/agent/vx_authorization.h"
#include "zgt/agent/vx_connected_qmgr.h"
#include "zgt/agent/vx_records.h"
#include "zgt/agent/vx_tasks.h"
#include "zgt/agent/vx_tokens.h"
#include "zgt/agent/vx_translate.h"
#include "zgt/framework/attribute.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/pending_requests.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZGTCAGUR";
constexpr int32_t kPCFCommandSize = 1024;
constexpr uint32_t kPCFCommandMaximum = 524288;
constexpr int kUnknownUpdateKind = 713;
constexpr int kNoCommand = 707;
// The answer to an attribute no command can carry: the queue manager's own
// reason for a parameter it does not know.
constexpr int kUnknownAttributeReason = 3014;
// The answer to a value its attribute does not take: the queue manager's own
// reason for a bad parameter value.
constexpr int kBadValueReason = 3035;
constexpr short kQsgDispKey = 3570;
// Control keys of an update: the purge choice of a delete (1007), the
// object's authorities (AUTH) and principals (PRINCIPLE).
constexpr int kPurgeKey = 1007, kAuthorityKey = 2813, kPrincipalKey = 3785;
// A namelist's names.
constexpr int kNamesKey = 4093;
// The platform kind authorities are compared with (names compared exactly).
constexpr _CMPlatformType kAuthorityPlatform = 8;

// The authority (AUTH) and principal (PRINCIPLE) attributes of an update row.
const CMAttributeKey& authorityKey() {
  static const CMAttributeKey key(kAuthorityKey, 1);
  return key;
}
const CMAttributeKey& principalKey() {
  static const CMAttributeKey key(kPrincipalKey, 1);
  return key;
}

// Messages of the set-authority program naming why it failed, in the order
// they are tried, with the return code each gives.
struct SetAuthorityMessage {
  const char* id;
  int returnCode;
};
constexpr SetAuthorityMessage kSetAuthorityMessages[] = {
    {"AVX7026", 741}, {"AVX7027", 742}, {"AVX7047", 743}, {"AVX7065", 744},
    {"AVX7068", 745}, {"AVX7077", 746}, {"AVX7097", 747},
};

// How each update kind is sent and audited.
struct UpdateKind {
  long command;
  AuditUpdateType audit;
};

// Attributes that a read of an object of the type reports and that no
// command of the type carries. A client that reads an object and writes it
// back sends them; they are left out without a word. Every type: the date and
// time of the last change, and the versions a read on a direct connection adds.
constexpr int kReadOnlyEveryType[] = {2027, 2028, 3784, 3783, 3782};
// The queue manager's name, command level, highest priority, platform,
// syncpoint, distribution lists, creation date and time, identifier and
// command input queue.
constexpr int kReadOnlyQueueManager[] = {2015, 31, 14, 32, 30, 34, 2004, 2005, 2032, 2003};
// Queues: name, type, definition type, creation date and time, depth, handles.
constexpr int kReadOnlyQueue[] = {2016, 20, 7, 2004, 2005, 3, 17, 18};
// What the queue manager reports of a model queue beyond its command's list.
constexpr int kReadOnlyModelQueue[] = {61, 2029, 2030, 96, 95, 98};
constexpr int kReadOnlyChannel[] = {3501, 1511};
constexpr int kReadOnlyProcess[] = {2012};
constexpr int kReadOnlyNamelist[] = {4095, 19};
constexpr int kReadOnlyListener[] = {3554};
constexpr int kReadOnlyService[] = {2077};

template <size_t N>
bool listed(const int (&ids)[N], int id) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

bool isReadOnlyAttribute(int type, int id) {
  if (listed(kReadOnlyEveryType, id)) return true;
  switch (type) {
    case 0: return listed(kReadOnlyQueueManager, id);
    case 1: case 5: case 6: case 7: return listed(kReadOnlyQueue, id);
    case 8: return listed(kReadOnlyQueue, id) || listed(kReadOnlyModelQueue, id);
    case 3: return listed(kReadOnlyProcess, id);
    case 4: return listed(kReadOnlyNamelist, id);
    case 22: return listed(kReadOnlyListener, id);
    case 23: return listed(kReadOnlyService, id);
    default: return IsChannelResourceType(type) && listed(kReadOnlyChannel, id);
  }
}

// An AUTH value as the authorization attribute reads it: elements
// "name,U|G,mask" between ';', the mask a decimal number. Read otherwise, a
// mask would be 0 and take every authority from the principal.
bool authorityTextReadable(const CMAttribute& attribute) {
  RWCString text;
  attribute.getValue(text, 0);
  const std::string value = text.data();
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(';', start);
    if (end == std::string::npos) end = value.size();
    const std::string element = value.substr(start, end - start);
    start = end + 1;
    if (element.empty()) continue;
    const size_t first = element.find(',');
    if (first == 0 || first == std::string::npos) return false;
    const size_t second = element.find(',', first + 1);
    if (second == std::string::npos) return false;
    const std::string kind = element.substr(first + 1, second - first - 1);
    const std::string mask = element.substr(second + 1);
    if (kind != "U" && kind != "G") return false;
    uint32_t read = 0;
    if (!ReadAuthorityMask(mask, read)) return false;
  }
  return true;
}

// NAMES whose first value is blank is written NAMES(), an empty list: with
// a later value that is not, the names given would be dropped.
bool namesEmptied(const CMAttribute& names) {
  RWCString first;
  names.getValue(first, 0);
  return first.strip(RWCString::both, ' ').isNull() && names.isNull() == 0;
}

bool carriedBy(const VXAttributeList& list, int id) {
  return std::find(list.ids, list.ids + list.count, id) != list.ids + list.count;
}

// An attribute given no value that the command writes as text is the null
// attribute it is: one blank, as one given empty values, never the bare
// keyword.
void giveNullTextsABlank(CMAttributeSet& bare, const VXAttributeList& list) {
  CMAttributeSetIterator next(bare, LockShared);
  while (CMAttribute* attribute = next.getNext()) {
    const int id = attribute->getApplAttrKey();
    if (attribute->getCount() == 0 && carriedBy(list, id) && ValueFormOf(id) == VXValueForm::Text)
      attribute->setValue("");
  }
}

// The identifier of a parameter the command holds more than once (several
// values of one attribute), or 0: the queue manager would keep one while the
// audit line showed them all.
long repeatedParameter(PCFMessage& command) {
  std::set<VXLONG> seen;
  for (PCFMessageIterator it(&command); it.IsNull() == 0; ++it) {
    if (!seen.insert(it.Parameter()).second) return it.Parameter();
  }
  return 0;
}

const char* dispositionWord(int disposition) {
  switch (disposition) {
    case 1: return "QMGR";
    case 2: return "GROUP";
    case 3: return "COPY";
    case 4: return "SHARED";
    default: return nullptr;
  }
}

// True when a command text starts with a verb; the translator leaves the verb
// out where the command language has none (creating or deleting a queue manager).
bool hasVerb(const char* text) {
  static const char* const kVerbs[] = {"DEFINE ", "ALTER ", "DELETE ", "CREATE "};
  for (const char* verb : kVerbs)
    if (std::strncmp(text, verb, std::strlen(verb)) == 0) return true;
  return false;
}

}  // namespace

CMAgentVXUpdateResourceRequest::CMAgentVXUpdateResourceRequest(
    const RWCString& resourceName, const CMResourceType& resourceType, int correlatorId, const RWCString& userId,
    _ResourceRequestType kind, CMAgentResourceRequestSet* set, CMAgentApplication* application,
    const CMAttributeSet& attributes, const char* qualifier)
    : CMAgentVXResourceRequest(resourceName, resourceType, correlatorId, userId, kind, set, application, attributes,
                               qualifier) {}

void CMAgentVXUpdateResourceRequest::process() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXUpdateResourceRequest::process", ZDW_TRACE_PUBLIC);
  if (const int reason = unusableTarget()) return endRefused(reason);
  // Held until the command is listed: another thread may forget the connection meanwhile.
  const CMConnectedCfgSysUse use = useConnection();
  CMConnectedQmgr* qmgr = qmgrOf(use);
  if (qmgr == nullptr) {
    completeWithoutConnection();
    return;
  }
  if (VXMessage* message = prepareUpdateRequest(qmgr->isPCFSupported()))
    qmgr->submitRequest(message, this);
  else
    setRequestComplete();
}

CMVXAuditLog* CMAgentVXUpdateResourceRequest::auditLog() const {
  auto* application = dynamic_cast<CMAgentVXApplication*>(getApplication());
  return application != nullptr && getRequestSet() != nullptr ? &application->getAgentAuditLog() : nullptr;
}

const CMDirectConnectedQmgr* CMAgentVXUpdateResourceRequest::authorityConnection(const CMConnectedCfgSys* system) {
  if (system == nullptr || system->isA() != CMDirectConnectedQmgrID) return nullptr;
  const auto& direct = static_cast<const CMDirectConnectedQmgr&>(*system);
  return direct.supportsAuthorizationAttribute() != 0 ? &direct : nullptr;
}

VXMessage* CMAgentVXUpdateResourceRequest::refuse(int returnCode) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXUpdateResourceRequest::refuse", ZDW_TRACE_PUBLIC);
  setReturnCode(returnCode);
  setReasonCode(0);
  if ((ZGT_TRACE_FLAGS() & RAS1_ERROR) != 0)
    ZGT_TRACE_LINE("Update Resource Request error for resource: %s; resource type: %d ", getResourceName().data(),
                   getResourceType().getResourceType());
  return nullptr;
}

std::string CMAgentVXUpdateResourceRequest::dispositionClause() const {
  if (getKind() == CreateResource) return std::string();
  const std::unique_ptr<CMAttribute> qualifier = dispositionQualifier();
  if (qualifier == nullptr || getInputAttributes().findAttrKey(kQsgDispKey, 1) != nullptr) return std::string();
  int valid = 0;
  const char* word = dispositionWord(qualifier->getValue(valid, 0));
  return word != nullptr ? std::string(" QSGDISP(") + word + ")" : std::string();
}

int CMAgentVXUpdateResourceRequest::inputError(int pcf, const CMAttribute*& offending) const {
  const int type = getResourceType().getResourceType();
  const VXAttributeList list = AttributeListForResourceType(type);
  CMAttributeSetIterator next(const_cast<CMAttributeSet&>(getInputAttributes()), LockShared);
  while (const CMAttribute* attribute = next.getNext()) {
    offending = attribute;
    const short applType = attribute->getAttrApplType();
    const int id = attribute->getApplAttrKey();
    if (applType != 0 && applType != 1) return kUnknownAttributeReason;
    int number = 0;
    if (id == kPurgeKey) {
      // Its first value: 0 keeps the messages, anything else (none too)
      // purges them; one that is no number that fits 32 bits, though its
      // first 19 characters pass the check, would choose what the caller did not.
      if (attribute->integerUnreadable(0)) return kBadValueReason;
      continue;
    }
    // The authorities are looked up under application type 1 only. One text:
    // of several the others would be dropped, and without one every
    // principal would lose its authorities.
    if (id == kAuthorityKey && applType == 1) {
      if (attribute->getCount() != 1 || !authorityTextReadable(*attribute)) return kBadValueReason;
      continue;
    }
    if (id == kPrincipalKey && applType == 1) continue;
    if (carriedBy(list, id)) {
      const VXValueForm form = ValueFormOf(id);
      // Its first value goes out: read as a number anything else would go
      // out as 0, a value nobody sent.
      if (form == VXValueForm::Number || (form == VXValueForm::NumberOrName && pcf != 0)) {
        if (!attribute->getInteger(number, 0)) return kBadValueReason;
      } else if (form == VXValueForm::NumberOrName) {
        // A name or a number in command text; without a value the bare
        // keyword would run into the next one. A value that the writer takes
        // for a number ("", "-", "1-2") goes out as the number it reads as,
        // which is no value anybody sent, unless it is that number whole; one
        // whose first 19 characters look like a number that is no 32-bit
        // number (11 digits, a letter after the 19) is refused too.
        int valid = 0;
        if (attribute->getCount() == 0 || attribute->integerUnreadable(0)) return kBadValueReason;
        attribute->getValue(valid, 0);
        if (valid != 0 && !attribute->getInteger(number, 0)) return kBadValueReason;
      } else if (id == kNamesKey && namesEmptied(*attribute)) {
        return kBadValueReason;
      }
      continue;
    }
    if (isReadOnlyAttribute(type, id)) continue;
    return kUnknownAttributeReason;
  }
  offending = nullptr;
  return 0;
}

VXMessage* CMAgentVXUpdateResourceRequest::prepareUpdateRequest(int pcf) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXUpdateResourceRequest::prepareUpdateRequest", ZDW_TRACE_PUBLIC);
  UpdateKind kind;
  switch (getKind()) {
    case CreateResource: kind = {1, AuditCreate}; break;
    case ChangeResource: kind = {2, AuditChange}; break;
    case DeleteResource: kind = {3, AuditDelete}; break;
    default: return refuse(kUnknownUpdateKind);
  }
  // Dropped silently or sent as another value, such an attribute would leave
  // the caller believing in a change that was never asked of the queue manager.
  const CMAttribute* offending = nullptr;
  if (const int reason = inputError(pcf, offending)) {
    const long key = static_cast<long>(offending->getAttrKey().getFullAttrKey());
    if (reason == kUnknownAttributeReason)
      ZGT_TRACE_LINE("Unknown attribute %ld in update for resource: %s; resource type: %d", key,
                     getResourceName().data(), getResourceType().getResourceType());
    else
      ZGT_TRACE_LINE("Attribute %ld has a value it does not take in update for resource: %s; resource type: %d", key,
                     getResourceName().data(), getResourceType().getResourceType());
    setReturnCode(2);
    setReasonCode(reason);
    return nullptr;
  }
  authoritiesApplied_ = pcf != 0 && getRequestSet() != nullptr &&
                        authorityConnection(getRequestSet()->getCfgSys()) != nullptr;
  // Ignored, they would leave the caller believing in authorities that were
  // never set: an update that carries them where they are not processed is
  // not made.
  if (!authoritiesApplied_ && (getInputAttributes().findAttrKey(authorityKey()) != nullptr ||
                               getInputAttributes().findAttrKey(principalKey()) != nullptr))
    return refuse(kNoDirectConnection);
  // The translator looks attributes up by their bare number.
  CMAttributeSet bare;
  CopyWithBareKeys(getInputAttributes(), bare);
  giveNullTextsABlank(bare, AttributeListForResourceType(getResourceType().getResourceType()));
  CMVXTranslate translator;
  std::unique_ptr<VXMessage> message;
  if (pcf != 0) {
    auto command = std::make_unique<PCFMessage>(kPCFCommandSize, kPCFCommandMaximum);
    translator.CMAttributeSetToPCF(getResourceType(), getResourceName().data(), kind.command, bare, command.get());
    // A type without a command of this kind would go out with command code 0.
    if (command->Command() == 0) return refuse(kNoCommand);
    if (const long repeated = repeatedParameter(*command)) {
      ZGT_TRACE_LINE("Parameter %ld would go out more than once in update for resource: %s; resource type: %d",
                     repeated, getResourceName().data(), getResourceType().getResourceType());
      setReturnCode(2);
      setReasonCode(kBadValueReason);
      return nullptr;
    }
    message = std::move(command);
  } else {
    const char* statement =
        translator.CMAttributeSetToText(getResourceType(), getResourceName().data(), kind.command, bare);
    if (statement == nullptr || !hasVerb(statement)) return refuse(kNoCommand);
    const std::string text = statement + dispositionClause();
    if ((ZGT_TRACE_FLAGS() & RAS1_DETAIL) != 0) {
      const std::vector<uint8_t> shown = MaskCredentials(text.data(), text.size());
      RAS1_Dump(&RAS1__EPB_, __LINE__, shown.data(), static_cast<int>(shown.size()), "Command text");
    }
    message = std::make_unique<VXMessage>(reinterpret_cast<const uint8_t*>(text.data()),
                                          static_cast<int32_t>(text.size()));
  }
  // The change is recorded before it is sent; one whose record cannot be
  // stored is not made. The authorities its PCF reply brings in are part of it.
  if (CMVXAuditLog* log = auditLog()) {
    RWCString authorities;
    const CMAttribute* authority = getInputAttributes().findAttrKey(authorityKey());
    const bool applied = authoritiesApplied_ && authority != nullptr;
    if (applied) authority->getValue(authorities, 0);
    const int error = log->AuditLogUpdate(kind.audit, getRequestSet()->getCfgSysName().data(),
                                          getResourceName().data(), getResourceType(), bare,
                                          applied ? authorities.data() : nullptr);
    if (error != 0) {
      ZGT_TRACE_LINE("Update not sent, its audit line was not stored (errno %d) for resource: %s; resource type: %d",
                     error, getResourceName().data(), getResourceType().getResourceType());
      setReturnCode(kAuditNotWritten);
      setReasonCode(error);
      return nullptr;
    }
    auditKind_ = kind.audit;
    outcomeDue_ = true;
  }
  return message.release();
}

bool CMAgentVXUpdateResourceRequest::completeOnce(const Codes* codes) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXUpdateResourceRequest::completeOnce", ZDW_TRACE_PUBLIC);
  // The set's lock, then the request's, as every completion takes them: the
  // check, the codes, the outcome line and the done mark are one step.
  std::unique_ptr<CMSerializedObjectHold> setHold;
  if (getRequestSet() != nullptr) setHold = std::make_unique<CMSerializedObjectHold>(*getRequestSet(), LockExclusive);
  CMSerializedObjectHold requestHold(*this, LockExclusive);
  if (isDone() != 0) return false;
  if (codes != nullptr) {
    setReturnCode(codes->returnCode);
    setReasonCode(codes->reasonCode);
  }
  // The attempt's line alone cannot tell a reader what happened.
  if (outcomeDue_) {
    outcomeDue_ = false;
    if (CMVXAuditLog* log = auditLog()) {
      const int error = log->AuditLogOutcome(
          auditKind_, getRequestSet()->getCfgSysName().data(), getResourceName().data(), getReturnCode(),
          getReasonCode());
      // A change made must not pass for audited in full; a failure keeps its
      // own codes, which say that nothing (or not all) was changed.
      if (error != 0 && getReturnCode() == 0) {
        setReturnCode(kOutcomeNotAudited);
        setReasonCode(error);
      }
    }
  }
  return CMAgentVXResourceRequest::completeOnce(nullptr);
}

void CMAgentVXUpdateResourceRequest::processVXReply(VXMessage* reply, int returnCode, int reasonCode) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXUpdateResourceRequest::processVXReply", ZDW_TRACE_PUBLIC);
  // A failure completes the request in one step of its own (completeOnce).
  if (returnCode != 0 || reply == nullptr) {
    CMAgentVXResourceRequest::processVXReply(reply, returnCode, reasonCode);
    return;
  }
  // Held while the reply is read (another thread may forget and release the
  // connection meanwhile); taken before the set's lock, as it takes the
  // application's.
  const ReplyConnection held(*this);
  CMConnectedQmgr* qmgr = connectedQmgr();
  if (qmgr == nullptr) return;
  // The set's lock, then the request's, for the whole reply; both are
  // re-entrant for this thread, which completing the request needs.
  std::unique_ptr<CMSerializedObjectHold> setHold;
  if (getRequestSet() != nullptr) setHold = std::make_unique<CMSerializedObjectHold>(*getRequestSet(), LockExclusive);
  CMSerializedObjectHold requestHold(*this, LockExclusive);
  CMAttributeSet row;
  bool accepted = false;
  if (readReply(*reply, qmgr->isPCFSupported(), row, accepted)) setRequestComplete();
}

bool CMAgentVXUpdateResourceRequest::readPCFReply(PCFMessage&, CMAttributeSet&) {
  // Authorities are applied on the reply that brings the command's completion
  // code, whatever that code is.
  const CMConnectedCfgSys* system = replySystem();
  if (!authoritiesApplied_ || system == nullptr || system->isA() != CMDirectConnectedQmgrID) return false;
  const auto* direct = static_cast<const CMDirectConnectedQmgr*>(system);
  if (const CMAttribute* authority = getInputAttributes().findAttrKey(authorityKey())) {
    const int result = processAuthorizationAttribute(*authority, *direct);
    if (result != 0) setReturnCode(result);
  }
  if (const CMAttribute* principal = getInputAttributes().findAttrKey(principalKey())) {
    const int result = processPrincipleAttribute(*principal, *direct);
    if (result != 0) setReturnCode(result);
  }
  return false;
}

bool CMAgentVXUpdateResourceRequest::readTextMessage(const std::string& text, CMAttributeSet&) {
  if (text.compare(0, 8, "VXS9022I") != 0)
    processErrorMessage(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  return false;
}

int CMAgentVXUpdateResourceRequest::processPrincipleAttribute(const CMAttribute&, const CMDirectConnectedQmgr&) {
  return kPrincipalNotSupported;
}

int CMAgentVXUpdateResourceRequest::processAuthorizationAttribute(const CMAttribute& requestedAttribute,
                                                                  const CMDirectConnectedQmgr& connection) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXUpdateResourceRequest::processAuthorizationAttribute", ZDW_TRACE_PUBLIC);
  const CMResourceType type = getResourceType();
  CMVXAuthorizationAttribute requested(requestedAttribute, type, kAuthorityPlatform);
  // The connection given, not the set's: the set may have forgotten its own,
  // which may be freed meanwhile.
  if (connection.isA() != CMDirectConnectedQmgrID) return ZGT_TRACE_RESULT(kNoDirectConnection);
  // Reading the authorities goes through the connection's runner and cache.
  auto& direct = const_cast<CMDirectConnectedQmgr&>(connection);
  auto* application = dynamic_cast<CMAgentVXApplication*>(getApplication());
  const char* name = getResourceName().data();
  CMVXAuthorizationAttribute current(type, kAuthorityPlatform);
  int result = direct.supportsAvxoamdCommand() != 0
                   ? direct.getAuthAttributeFromAvxoamd(current, name, type, application)
                   : direct.getAuthorization(current, name, type, application);
  if (result != 0) return ZGT_TRACE_RESULT(result);

  const char* qmgrName = connection.getName().data();
  const size_t held = current.entries();
  for (size_t i = 0; i < held && result == 0; ++i) {
    CMVXAuthorizationAttributeElement* element = current.element(i);
    auto* wanted = static_cast<CMVXAuthorizationAttributeElement*>(requested.find(element));
    if (wanted == nullptr) {
      element->modifyAuthString(type, 0);
      result = setAuthFromElement(qmgrName, name, type, *element);
      ZGT_TRACE_LINE("All authority to resource %s has been revoked for user/group %s", name,
                     element->getId().data());
    } else if (*wanted == *element) {
      delete requested.remove(wanted);
      ZGT_TRACE_LINE("Authority to resource %s not modified for user/group %s", name, element->getId().data());
    }
  }
  for (size_t i = 0; i < requested.entries() && result == 0; ++i) {
    const CMVXAuthorizationAttributeElement* element = requested.element(i);
    result = setAuthFromElement(qmgrName, name, type, *element);
    ZGT_TRACE_LINE("Authority to resource %s modified for user/group %s", name, element->getId().data());
  }
  return ZGT_TRACE_RESULT(result);
}

std::string CMAgentVXUpdateResourceRequest::authorityText(const CMResourceType& type,
                                                          const CMVXAuthorizationAttributeElement& element) {
  const int number = type.getResourceType();
  std::string text;
  for (const AuthorityTableRow& row : AuthorityTable) {
    bool applies = false;
    for (const int* t = row.types; *t != -1 && !applies; ++t) applies = *t == number;
    if (!applies) continue;
    text += element.isAuthorizedFor(row.authority) != 0 ? " +" : " -";
    text += row.keyword;
  }
  return text;
}

int CMAgentVXUpdateResourceRequest::setAuthFromElement(const char* qmgrName, const char* resourceName,
                                                       const CMResourceType& type,
                                                       const CMVXAuthorizationAttributeElement& element) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXUpdateResourceRequest::setAuthFromElement", ZDW_TRACE_PUBLIC);
  if ((ZGT_TRACE_FLAGS() & RAS1_DETAIL) != 0)
    ZGT_TRACE_LINE("%s", zdwsprintf("QMgr='%s' Res='%s'", qmgrName, resourceName).get());
  const char* objectType = authorityObjectWord(type);
  const std::string authorities = authorityText(type, element);
  if (authorities.empty()) return ZGT_TRACE_RESULT(0);
  const bool group = element.getType() != CMVXAuthorizationAttributeElement::Principal;
  // Each run is a change of its own: recorded before it runs, or not run.
  CMVXAuditLog* log = auditLog();
  if (log != nullptr) {
    if (const int error = log->AuditLogAuthority(qmgrName, resourceName, element.getId().data(), group,
                                                 authorities.c_str())) {
      ZGT_TRACE_LINE("Authority not set, its audit line was not stored (errno %d) for resource: %s", error,
                     resourceName);
      setReasonCode(error);
      return ZGT_TRACE_RESULT(kAuditNotWritten);
    }
  }
  CMVXTasks tasks;
  RWSlistCollectables lines;
  int result = tasks.setvxaut(qmgrName, type.getResourceType() == 0 ? nullptr : resourceName, objectType,
                              element.getId().data(), group ? "g" : "p", authorities.c_str(), &lines);
  if (result != 0) result = analyzeSetvxautMessages(result, lines);
  lines.clearAndDestroy();
  if (log != nullptr) {
    const int error = log->AuditLogAuthorityOutcome(qmgrName, resourceName, element.getId().data(), group, result);
    if (error != 0 && result == 0) {
      setReasonCode(error);
      result = kOutcomeNotAudited;
    }
  }
  return ZGT_TRACE_RESULT(result);
}

int CMAgentVXUpdateResourceRequest::analyzeSetvxautMessages(int returnCode, const RWSlistCollectables& lines) {
  for (size_t i = 0; i < lines.entries(); ++i) {
    const auto* line = dynamic_cast<const RWCString*>(lines.at(i));
    if (line == nullptr) continue;
    for (const SetAuthorityMessage& message : kSetAuthorityMessages)
      if (strcasestr(line->data(), message.id) != nullptr) return message.returnCode;
  }
  return returnCode;
}

}  // namespace zgt
