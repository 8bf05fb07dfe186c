/*
 * Looks up a resource type in a table of inquiries, sends the inquiry as PCF or command text, and
 * turns the replies into result rows. process() builds and submits the message; processVXReply()
 * then takes the replies one at a time, gets a row through readReply() and the two read overrides,
 * filters dynamic queues and passes the row on. Over command text, a queue-manager row may first
 * be saved while DISPLAY GROUP runs under the same request, and is then merged with that reply.
 * groupInquiryPending_, groupPhase_ and savedQmgrAttributes_ carry this state from one reply to
 * the next.
 */
#include "zgt/agent/vx_get_resource_request.h"

#include <cstring>
#include <memory>
#include <string>

#include "vx/vxpcf.h"
#include "zgt/agent/pcf_message.h"
#include "zgt/agent/vx_application.h"
#include "zgt/agent/vx_connected_qmgr.h"
#include "zgt/agent/vx_records.h"
#include "zgt/agent/vx_translate.h"
#include "zgt/framework/attribute.h"
#include "zgt/framework/configured_system.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/pending_requests.h"
#include "zgt/framework/utf8_desc.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZGTCAGGR";
constexpr int32_t kPCFInitialSize = 1024;
constexpr VXLONG kAllAttributes = 1009;
constexpr int kGroupCapability = 0x80;
constexpr short kTypeKey = 20, kDefTypeKey = 7, kChannelTypeKey = 1511, kAuthKey = 2813;
// In "VXSM401I   QUEUE(Q1)" the id fills offsets 0 to 7, three blanks follow, and the object's
// text starts at 11.
constexpr size_t kMessageIdLength = 8, kMessageTextAt = 11;
constexpr int kReplyDumpLength = 384;

// How one resource type is asked for.
struct Inquiry {
  VXLONG command;        // 0: not served as PCF
  VXLONG nameParameter;  // 0: none
  // 0: none. Otherwise an integer parameter that narrows the inquiry: type 5 sends 20 with 1, the
  // generic type 1 sends 20 with 1001.
  VXLONG extraParameter;
  VXLONG extraValue;
  // The parameter whose integer list says which attributes are wanted; kAllAttributes is sent as
  // its single entry.
  VXLONG attributeList;
  const char* verb;  // null: not served as command text
  // Follows the name in the command text; a QSGDISP clause is appended after it.
  const char* selection;
  // Not used for asking: getResourceName() reads the object's name from this attribute of a
  // finished row.
  short nameAttribute;  // 0: none
};

// Has both command 0 and a null verb, so prepareGetRequest() refuses it on the PCF path and on the
// text path alike.
constexpr Inquiry kUnserved = {0, 0, 0, 0, 0, nullptr, nullptr, 0};

// Indexed by resource type 0 to 23.
constexpr Inquiry kInquiries[] = {
    {2, 0, 0, 0, 1001, "DISPLAY QMGR", "ALL", 2015},
    {13, 2016, 20, 1001, 1002, "DISPLAY QUEUE", "ALL", 2016},
    {25, 3501, 1511, 5, 1015, "DISPLAY CHANNEL", "ALL", 3501},
    {7, 2012, 0, 0, 1003, "DISPLAY PROCESS", "ALL", 2012},
    {36, 2010, 0, 0, 1004, "DISPLAY NAMELIST", "ALL", 4095},
    {13, 2016, 20, 1, 1002, "DISPLAY QUEUE", "TYPE(QLOCAL) ALL", 2016},
    {13, 2016, 20, 6, 1002, "DISPLAY QUEUE", "TYPE(QREMOTE) ALL", 2016},
    {13, 2016, 20, 3, 1002, "DISPLAY QUEUE", "TYPE(QALIAS) ALL", 2016},
    {13, 2016, 20, 2, 1002, "DISPLAY QUEUE", "TYPE(QMODEL) ALL", 2016},
    {25, 3501, 1511, 1, 1015, "DISPLAY CHANNEL", "TYPE(SDR) ALL", 3501},
    {25, 3501, 1511, 2, 1015, "DISPLAY CHANNEL", "TYPE(SVR) ALL", 3501},
    {25, 3501, 1511, 3, 1015, "DISPLAY CHANNEL", "TYPE(RCVR) ALL", 3501},
    {25, 3501, 1511, 4, 1015, "DISPLAY CHANNEL", "TYPE(RQSTR) ALL", 3501},
    {25, 3501, 1511, 7, 1015, "DISPLAY CHANNEL", "TYPE(SVRCONN) ALL", 3501},
    {0, 0, 0, 0, 0, "DISPLAY STGCLASS", "ALL", 0},
    {25, 3501, 1511, 9, 1015, "DISPLAY CHANNEL", "TYPE(CLUSSDR) ALL", 3501},
    {25, 3501, 1511, 8, 1015, "DISPLAY CHANNEL", "TYPE(CLUSRCVR) ALL", 3501},
    kUnserved,
    kUnserved,
    {25, 3501, 1511, 6, 1015, "DISPLAY CHANNEL", "TYPE(CLNTCONN) ALL", 3501},
    {83, 2045, 0, 0, 1019, "DISPLAY AUTHINFO", "ALL", 2045},
    {0, 0, 0, 0, 0, "DISPLAY CFSTRUCT", "ALL", 2039},
    {97, 3554, 0, 0, 1222, "DISPLAY LISTENER", "ALL", 3554},
    {153, 2077, 0, 0, 1224, "DISPLAY SERVICE", "ALL", 2077},
};
// Taken from the table, so a row added at the end widens the accepted range by itself. A row
// inserted in the middle would shift the types after it.
constexpr int kServedTypes = static_cast<int>(sizeof kInquiries / sizeof kInquiries[0]);

// Numbers outside the table, such as 24 or 99, get kUnserved, so callers test the entry's fields
// and need no null check.
const Inquiry& inquiryOf(const CMResourceType& type) {
  const int number = type.getResourceType();
  return number >= 0 && number < kServedTypes ? kInquiries[number] : kUnserved;
}

// The messages of a command-text reply that describe one object, with the
// resource type whose keywords their text is read by.
struct ObjectMessage {
  const char* id;
  short type;
};
// The message id, not the request, picks the keywords: a generic queue request (type 1) that
// receives VXSM401I has the text read as type 5, and VXSM402I as type 8.
constexpr ObjectMessage kObjectMessages[] = {
    {"VXSM400I", 14}, {"VXSM401I", 5},  {"VXSM402I", 8},  {"VXSM403I", 7},  {"VXSM406I", 6},
    {"VXSM407I", 4},  {"VXSM408I", 3},  {"VXSM409I", 0},  {"VXSM410I", 9},  {"VXSM411I", 10},
    {"VXSM412I", 11}, {"VXSM413I", 12}, {"VXSM415I", 13}, {"VXSM416I", 19}, {"VXSM418I", 15},
    {"VXSM417I", 16}, {"VXSM430I", 21}, {"VXSM437I", 20}, {"VXSMxxxI", 22}, {"VXSMyyyI", 23},
};

// The length test comes first, so a text shorter than an id is no match and memcmp does not read
// past its end.
bool startsWith(const char* text, size_t length, const char* id) {
  return length >= kMessageIdLength && std::memcmp(text, id, kMessageIdLength) == 0;
}

// Null, as for 5, makes commandText() trace the value and send the command without a QSGDISP
// clause.
const char* dispositionWord(int disposition) {
  switch (disposition) {
    case 1: return "QMGR";
    case 2: return "GROUP";
    case 3: return "COPY";
    case 4: return "SHARED";
    case 6: return "ALL";
    default: return nullptr;
  }
}


}  // namespace

CMAgentVXGetResourceRequest::CMAgentVXGetResourceRequest(const RWCString& resourceName,
                                                         const CMResourceType& resourceType, int correlatorId,
                                                         const RWCString& userId, CMAgentResourceRequestSet* set,
                                                         CMAgentApplication* application, const char* qualifier)
    : CMAgentVXResourceRequest(resourceName, resourceType, correlatorId, userId, GetResource, set, application,
                               CMAttributeSet(), qualifier) {}

// The saved row is still set here if the request goes away before a group reply was merged into
// it; otherwise the pointer is null.
CMAgentVXGetResourceRequest::~CMAgentVXGetResourceRequest() { delete savedQmgrAttributes_; }

void CMAgentVXGetResourceRequest::process() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXGetResourceRequest::process", ZDW_TRACE_PUBLIC);
  // A name or qualifier that cannot be taken as given ends the request before a connection is
  // looked up; a 49-character name, for example, is refused with reason 3011.
  if (const int reason = unusableTarget()) return endRefused(reason);
  // Held until the command is listed: another thread may forget the connection meanwhile.
  const CMConnectedCfgSysUse use = useConnection();
  CMConnectedQmgr* qmgr = qmgrOf(use);
  if (qmgr == nullptr) {
    completeWithoutConnection();
    return;
  }
  // The capability level is read through the connected-system interface, for
  // direct and indirect connections alike.
  const int level = use.get()->getVersionNumber();
  // Only a type 0 request on a connection with the 0x80 bit wants the follow-up. The mark is set
  // before the submit because the reply may be read on another thread.
  if ((level & kGroupCapability) != 0 && getResourceType().getType() == CMResourceType(1, 0).getType())
    groupInquiryPending_ = 1;
  // A null message means the return code is already set, so only completion is left to do.
  if (VXMessage* message = prepareGetRequest(qmgr->isPCFSupported()))
    qmgr->submitRequest(message, this);
  else
    setRequestComplete();
}

// Type 5, name PAY.IN and disposition 2 give "DISPLAY QUEUE ('PAY.IN') TYPE(QLOCAL) ALL
// QSGDISP(GROUP)".
RWCString CMAgentVXGetResourceRequest::commandText() const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXGetResourceRequest::commandText", ZDW_TRACE_PUBLIC);
  const Inquiry& inquiry = inquiryOf(getResourceType());
  if (inquiry.verb == nullptr) return RWCString();
  RWCString selection = inquiry.selection;
  if (const std::unique_ptr<CMAttribute> qualifier = dispositionQualifier()) {
    int valid = 0;
    const int disposition = qualifier->getValue(valid, 0);
    // Zero stands for no disposition. A qualifier value that does not read as a number, such as
    // GROUP, also arrives here as zero and adds nothing.
    if (disposition != 0) {
      if (const char* word = dispositionWord(disposition))
        selection += RWCString(" QSGDISP(") + word + ")";
      else
        ZGT_TRACE_LINE("Unknown QSG Type requested:'%d', ignored", disposition);
    }
  }
  RWCString text = inquiry.verb;
  // Type 0 addresses the connected queue manager itself, so a name given with the request is left
  // out and a single blank separates verb and selection.
  if (getResourceType().getResourceType() != 0) {
    // Apostrophes inside the name are doubled, so the name can never end its literal early.
    const RWCString name = getResourceName().strip(RWCString::both, ' ');
    text += " (" + QuotedLiteral(name.data()) + ") ";
  } else {
    text += " ";
  }
  return text + selection;
}

VXMessage* CMAgentVXGetResourceRequest::prepareGetRequest(int pcf) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXGetResourceRequest::prepareGetRequest", ZDW_TRACE_PUBLIC);
  const int type = getResourceType().getResourceType();
  const Inquiry& inquiry = inquiryOf(getResourceType());
  // Sets the result but does not complete the request; process() does that when it gets the null.
  const auto notServed = [&] {
    setReasonCode(0);
    setReturnCode(707);
    if ((ZGT_TRACE_FLAGS() & RAS1_ERROR) != 0)
      ZGT_TRACE_LINE("Get Resource Request error for resource: %s; resource type: %d ", getResourceName().data(),
                     type);
    return nullptr;
  };
  if (pcf != 0) {
    // Types 14 and 21 have a verb but no PCF command: they are refused here too, yet not traced as
    // unknown.
    if (inquiry.command == 0) {
      if (inquiry.verb == nullptr) ZGT_TRACE_LINE("Unknown '%d'", type);
      return notServed();
    }
    auto* message = new PCFMessage(kPCFInitialSize, kPCFMaximumSize);
    message->SetCommand(inquiry.command);
    // The parameters go in as name, extra parameter, attribute list. Type 0 has neither of the
    // first two and sends only 1001 with the value 1009.
    if (inquiry.nameParameter != 0) message->NewParameter(inquiry.nameParameter, getResourceName().data());
    if (inquiry.extraParameter != 0) message->NewParameter(inquiry.extraParameter, inquiry.extraValue);
    const VXLONG all = kAllAttributes;
    message->NewParameterList(inquiry.attributeList, 1, &all);
    return message;
  }
  if (inquiry.verb == nullptr) {
    ZGT_TRACE_LINE("Unknown Resource Type Requested:'%d'", type);
    return notServed();
  }
  const RWCString text = commandText();
  return new VXMessage(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.length()));
}

VXMessage* CMAgentVXGetResourceRequest::prepareDisplayGroupRequest(int pcf) const {
  // Over PCF the null lets processVXReply() deliver the queue-manager row at once instead of
  // holding it back.
  if (pcf != 0) return nullptr;
  static const char kDisplayGroup[] = "DISPLAY GROUP";
  // The length leaves out the terminating NUL: 13 characters are sent.
  return new VXMessage(reinterpret_cast<const uint8_t*>(kDisplayGroup), static_cast<int32_t>(sizeof kDisplayGroup - 1));
}

void CMAgentVXGetResourceRequest::processVXReply(VXMessage* reply, int returnCode, int reasonCode) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXGetResourceRequest::processVXReply", ZDW_TRACE_PUBLIC);
  if (returnCode != 0 || reply == nullptr) {
    // A null reply that came with return code 0 is passed on as 2, so a missing message does not
    // count as success.
    CMAgentVXResourceRequest::processVXReply(reply, returnCode != 0 ? returnCode : 2, reasonCode);
    return;
  }
  // Held while the reply is read: another thread may forget and release the
  // connection meanwhile.
  const ReplyConnection held(*this);
  CMConnectedQmgr* qmgr = connectedQmgr();
  if (qmgr == nullptr) return;
  RWCString systemName = replySystem()->getName();
  insertCodedCharSetId(&systemName, static_cast<int>(reply->CodedCharSetId()));

  CMAttributeSet row;
  bool accepted = false;
  // accepted and last are independent: an end message can be last without giving a row, and a row
  // can arrive with more messages to come.
  bool last = readReply(*reply, qmgr->isPCFSupported(), row, accepted, kReplyDumpLength);
  const int type = getResourceType().getResourceType();
  // A filtered row only clears accepted. last stays as it was, so a reply whose final row is
  // dropped still completes the request.
  if (accepted && (type == 1 || type == 5 || type == 6 || type == 8) && !keepsDynamicQueueRow(row, *qmgr))
    accepted = false;
  if (accepted && groupInquiryPending_ != 0) {
    if (VXMessage* group = prepareDisplayGroupRequest(qmgr->isPCFSupported())) {
      delete savedQmgrAttributes_;
      savedQmgrAttributes_ = new CMAttributeSet(row);
      last = false;
      // groupPhase_ makes readTextMessage() merge into the saved row, and clearing the pending
      // mark keeps the merged row from starting another inquiry. Both are set before the submit,
      // since the next reply depends on them.
      groupPhase_ = 1;
      groupInquiryPending_ = 0;
      // The second command brings its own header and message count, so counting starts afresh
      // before it is sent.
      restartReplyAccounting();
      qmgr->submitRequest(group, this);
      return;
    }
  }
  if (accepted) {
    // The result carries the name that was asked for, which may be generic such as "*"; the
    // object's own name is in the row.
    CMAgentResourceResult* result = new CMAgentResourceResult(getResourceName(), getResourceType(), row);
    newResult(*result);
  }
  if (last) setRequestComplete();
}

// True means the row is delivered. A row that lacks the definition type or the queue type cannot
// be judged and is kept.
bool CMAgentVXGetResourceRequest::keepsDynamicQueueRow(const CMAttributeSet& row, const CMConnectedQmgr& qmgr) const {
  const CMAttribute* defType = row.findAttrKey(kDefTypeKey, 1);
  const CMAttribute* queueType = row.findAttrKey(kTypeKey, 1);
  if (defType == nullptr || queueType == nullptr) return true;
  int valid = 0;
  const int definition = defType->getValue(valid, 0);
  const int kind = queueType->getValue(valid, 0);
  if (kind != 1 && kind != 6 && kind != 2) return true;
  // A model queue's definition type describes the queues made from it, not the model itself. So
  // definition 3 drops a local queue (kind 1) but keeps a model (kind 2).
  if (definition == 3 && kind != 2) return false;
  if (definition == 2 && qmgr.processDynamicQueues() == 0) return false;
  return true;
}

bool CMAgentVXGetResourceRequest::readPCFReply(PCFMessage& reply, CMAttributeSet& row) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXGetResourceRequest::readPCFReply", ZDW_TRACE_PUBLIC);
  // Once a return code is set, later PCF replies add no rows.
  if (getReturnCode() != 0) return false;
  CMVXTranslate translate;
  translate.PCFToCMAttributeSet(getResourceType(), row, &reply);
  // The isA() test is what makes the static_cast valid; rows from other kinds of connection get
  // neither authorities nor version texts.
  if (replySystem() != nullptr && replySystem()->isA() == CMDirectConnectedQmgrID) {
    addAuthorization(row, *static_cast<CMDirectConnectedQmgr*>(replySystem()));
    getExtendedVersion(row);
  }
  return true;
}

void CMAgentVXGetResourceRequest::addAuthorization(CMAttributeSet& row, CMDirectConnectedQmgr& connection) {
  CMDirectConnectedQmgr* direct = &connection;
  if (direct->supportsAuthorizationAttribute() == 0) return;
  RWCString name;
  // Name and type come from the row because the request may be generic: "*" of type 1 becomes,
  // say, APP.ONE of type 5 when attribute 20 is 1.
  getResourceName(name, getResourceType(), row);
  CMResourceType specific = getResourceType();
  getRealResourceType(specific, row);
  auto* application = dynamic_cast<CMAgentVXApplication*>(getApplication());
  CMAttribute attribute(kAuthKey, 1);
  int result = direct->getAuthorizationAttribute(attribute, name.data(), specific, application);
  // These two results leave the row without an authority attribute and are not reported as errors.
  if (result == 738 || result == 739) return;
  if (result != 0) {
    // The row being read is still accepted, but the code set here makes readPCFReply() turn down
    // the ones that follow.
    setReturnCode(result);
    return;
  }
  if (attribute.isNull() == 0) row.insertIfUnique(new CMAttribute(attribute));
  CMAttribute principal;
  result = direct->getPrincipleAttribute(principal, getResourceType());
  // AuthNoPrincipalAttribute only means that there is nothing to add; other failures become the
  // request's return code.
  if (result == 0)
    row.insertIfUnique(new CMAttribute(principal));
  else if (result != AuthNoPrincipalAttribute)
    setReturnCode(result);
}

bool CMAgentVXGetResourceRequest::readTextMessage(const std::string& text, CMAttributeSet& row) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXGetResourceRequest::readTextMessage", ZDW_TRACE_PUBLIC);
  const auto textFrom11 = [&] { return text.substr(kMessageTextAt); };
  if (groupPhase_ == 0) {
    const ObjectMessage* found = nullptr;
    for (const ObjectMessage& candidate : kObjectMessages)
      if (startsWith(text.data(), text.size(), candidate.id)) found = &candidate;
    // The size test keeps substr() within the text and requires at least one character after the
    // gap, so a bare id gives no row.
    if (found != nullptr && text.size() > kMessageTextAt)
      return readObjectText(CMResourceType(1, found->type), textFrom11(), row);
    if (found == nullptr && startsWith(text.data(), text.size(), "VXSM297I")) {
      setReturnCode(2);
      setReasonCode(2085);
    }
    return false;
  }
  // The end message gives no row in this phase either, so a row already merged is not delivered a
  // second time.
  if (text.size() <= kMessageTextAt || startsWith(text.data(), text.size(), "VXS9022I")) return false;
  if (savedQmgrAttributes_ != nullptr) {
    // The saved attributes go in first and the group text is then read on top, which yields one
    // row holding both.
    row.copyInto(*savedQmgrAttributes_);
    delete savedQmgrAttributes_;
    savedQmgrAttributes_ = nullptr;
  }
  // Here the reply has nothing to add, so the saved row is complete as it stands.
  if (startsWith(text.data(), text.size(), "VXS5113I")) return true;
  return readObjectText(getResourceType(), textFrom11(), row);
}

int CMAgentVXGetResourceRequest::getExtendedVersion(CMAttributeSet& attributes) const {
  const CMConnectedCfgSys* system = replySystem();
  if (system == nullptr || system->isA() != CMDirectConnectedQmgrID) return 1;
  const auto* direct = static_cast<const CMDirectConnectedQmgr*>(system);
  const struct {
    RWCString text;
    short key;
  } texts[] = {{direct->getVersionEx(), 3784}, {direct->getLevelEx(), 3783}, {direct->getBuildEx(), 3782}};
  for (const auto& entry : texts) {
    if (entry.text.isNull()) continue;
    auto* attribute = new CMAttribute(entry.key, 1);
    attribute->setValue(entry.text.data());
    // An attribute already in the row wins. The set did not take the new one in that case, so it
    // must be deleted here.
    if (attributes.insertIfUnique(attribute) == 0) delete attribute;
  }
  return 1;
}

// The name is left untouched when the type has no name attribute or the row lacks it, so callers
// should set a default beforehand.
void CMAgentVXGetResourceRequest::getResourceName(RWCString& name, const CMResourceType& type,
                                                  const CMAttributeSet& attributes) {
  const short key = inquiryOf(type).nameAttribute;
  if (key == 0) return;
  const CMAttribute* attribute = attributes.findAttrKey(key, 1);
  if (attribute != nullptr) attribute->getValue(name, 0);
}

int CMAgentVXGetResourceRequest::getSpecificResourceType(const CMAttributeSet& attributes, const CMAttributeKey& key) {
  const CMAttribute* attribute = attributes.findAttrKey(key);
  // Zero matches no case in getRealResourceType(), so a row without the attribute keeps its
  // generic type.
  if (attribute == nullptr) return 0;
  int valid = 0;
  return attribute->getValue(valid, 0);
}

// Changes the argument and returns the same value. Only types 1 and 2 are refined: type 2 with
// 1511 equal to 6 becomes 19, while an unlisted value such as 5 leaves it at 2.
CMResourceType CMAgentVXGetResourceRequest::getRealResourceType(CMResourceType& type,
                                                                const CMAttributeSet& attributes) {
  const short applId = type.getApplId();
  short specific = type.getResourceType();
  if (specific == 1) {
    switch (getSpecificResourceType(attributes, CMAttributeKey(kTypeKey, applId))) {
      case 1: specific = 5; break;
      case 2: specific = 8; break;
      case 3: specific = 7; break;
      case 6: specific = 6; break;
      default: break;
    }
  } else if (specific == 2) {
    switch (getSpecificResourceType(attributes, CMAttributeKey(kChannelTypeKey, applId))) {
      case 1: specific = 9; break;
      case 2: specific = 10; break;
      case 3: specific = 11; break;
      case 4: specific = 12; break;
      case 6: specific = 19; break;
      case 7: specific = 13; break;
      case 8: specific = 16; break;
      case 9: specific = 15; break;
      default: break;
    }
  }
  type = CMResourceType(applId, specific);
  return type;
}

}  // namespace zgt
