/*
 * Runs one action on a resource: starting or stopping a channel, asking for its status, or saving
 * connect attributes on its connection. A save is finished on the spot. The channel actions become
 * one message, a PCF command or command text as the connection supports, which is submitted, and
 * the request then stays open until its replies arrive. Replies are read in the same one of the
 * two forms, and what they yield becomes result rows until the last reply completes the request.
 */
#include "zgt/agent/vx_action_request.h"

#include <cstring>
#include <memory>
#include <string>

#include "vx/vxpcf.h"
#include "zgt/agent/pcf_message.h"
#include "zgt/agent/vx_connected_qmgr.h"
#include "zgt/agent/vx_records.h"
#include "zgt/agent/vx_translate.h"
#include "zgt/framework/attribute.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/pending_requests.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZGTCAGAC";
constexpr int32_t kPCFCommandSize = 1024;
constexpr uint32_t kPCFCommandMaximum = 524288;

constexpr int kModeAttribute = 1008;           // stop mode of a stop, application type 1
constexpr int kInstanceType = 1523;            // channel instance type
constexpr int kCurrentInstances = 1011;
constexpr int kInstanceAttributes = 1524;      // attribute list of a status inquiry
constexpr int kAllAttributes = 1009;
constexpr int kChannelName = 3501;

// Where the text of a command-text reply message begins, after its identifier.
constexpr int kMessageTextAt = 11;
constexpr int kMessageIdLength = 8;

// Messages describing one channel's status, and the resource type whose
// keywords their text is read by; the first that matches wins.
struct StatusMessage {
  const char* id;
  short type;
};
// The two number sequences do not run in step: VXSM428I belongs to 15 and VXSM427I to 16, and 14
// has no entry.
constexpr StatusMessage kStatusMessages[] = {
    {"VXSM420I", 9},  {"VXSM421I", 10}, {"VXSM422I", 11}, {"VXSM423I", 12},
    {"VXSM425I", 13}, {"VXSM428I", 15}, {"VXSM427I", 16},
};

// Compares exactly 8 bytes with no regard to a terminator, so both sides must hold at least that
// many.
bool messageIs(const unsigned char* text, const char* id) {
  return std::memcmp(text, id, kMessageIdLength) == 0;
}

}  // namespace

CMAgentVXResourceActionRequest::CMAgentVXResourceActionRequest(
    const RWCString& resourceName, int action, const CMResourceType& resourceType, int correlatorId,
    const RWCString& userId, CMAgentResourceRequestSet* set, CMAgentApplication* application,
    const CMAttributeSet& attributes, const char* qualifier)
    : CMAgentVXResourceRequest(resourceName, resourceType, correlatorId, userId, ResourceAction, set, application,
                               attributes, qualifier),
      action_(action) {}

// Covers every type in kStatusMessages, plus 2 and 19, which have no status message of their own
// there.
bool CMAgentVXResourceActionRequest::isChannelType(int type) {
  switch (type) {
    case 2: case 9: case 10: case 11: case 12: case 13: case 15: case 16: case 19: return true;
    default: return false;
  }
}

void CMAgentVXResourceActionRequest::process() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXResourceActionRequest::process", ZDW_TRACE_PUBLIC);
  if (const int reason = unusableTarget()) return endRefused(reason);
  // Held until the command is listed: another thread may forget the connection meanwhile.
  const CMConnectedCfgSysUse use = useConnection();
  CMConnectedQmgr* qmgr = qmgrOf(use);
  if (qmgr == nullptr) {
    completeWithoutConnection();
    return;
  }
  // Handled before a message is prepared, since prepareActionRequest refuses this action. Nothing
  // is sent, so no reply will come and the request has to be completed here.
  if (action_ == SaveConnectAttributes) {
    // Checked before saving, so that a refused request leaves the connection's saved attributes as
    // they were.
    if (CMConnectedQmgr::connectSwitchUnreadable(getInputAttributes()) != 0)
      return endRefused(VXRCCF_PARM_VALUE_ERROR);
    qmgr->saveConnectAttributes(getInputAttributes());
    newResult(*new CMAgentResourceResult(RWCString(), CMResourceType(0), getInputAttributes()));
    setReturnCode(0);
    setReasonCode(0);
    setRequestComplete();
    return;
  }
  VXMessage* message = prepareActionRequest(qmgr->isPCFSupported());
  // A refusal has already set its return and reason codes; without completing here the request
  // would wait for a reply to a message that was never sent.
  if (message == nullptr) {
    setRequestComplete();
    return;
  }
  qmgr->submitRequest(message, this);
}

// Returns a new message that the caller must pass on or delete, or null with the return and reason
// codes set.
VXMessage* CMAgentVXResourceActionRequest::prepareActionRequest(int pcf) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXResourceActionRequest::prepareActionRequest", ZDW_TRACE_PUBLIC);
  const int type = getResourceType().getResourceType();
  const auto refuse = [&](int returnCode) -> VXMessage* {
    setReturnCode(returnCode);
    setReasonCode(0);
    if (ZGT_TRACE_FLAGS() & RAS1_ERROR)
      ZGT_TRACE_LINE("Resource Action Request error for resource: %s; resource type: %d; action: %d",
                     getResourceName().data(), type, action_);
    return nullptr;
  };
  // The type is judged before the action, so a request wrong in both reports 707, not 730.
  if (!isChannelType(type)) return refuse(707);
  if (action_ != StartChannel && action_ != StopChannel && action_ != ChannelStatus) return refuse(730);

  // The stop mode: its first value as an integer (QUIESCE for 1, else FORCE);
  // one that is no number that fits 32 bits, though its first 19 characters
  // pass the check, is refused.
  const CMAttribute* mode = getInputAttributes().findAttrKey(kModeAttribute, 1);
  // Only a stop uses the mode; an unreadable one on a start or a status inquiry is ignored.
  if (mode != nullptr && action_ == StopChannel && mode->integerUnreadable(0)) {
    ZGT_TRACE_LINE("Stop mode of channel %s is no number that fits 32 bits", getResourceName().data());
    setReturnCode(2);
    setReasonCode(VXRCCF_PARM_VALUE_ERROR);
    return nullptr;
  }
  int valid = 0;
  // The 0 used for an absent mode is never sent: both forms test the pointer again and leave the
  // mode out. A mode of 2 goes as 2 in PCF but as MODE(FORCE) in command text.
  const int modeValue = mode != nullptr ? mode->getValue(valid, 0) : 0;
  if (pcf != 0) {
    auto message = std::make_unique<PCFMessage>(kPCFCommandSize, kPCFCommandMaximum);
    message->NewParameter(kChannelName, getResourceName().data());
    switch (action_) {
      case StartChannel:
        message->SetCommand(VXCMD_START_CHANNEL);
        break;
      case StopChannel:
        message->SetCommand(VXCMD_STOP_CHANNEL);
        if (mode != nullptr) message->NewParameter(kModeAttribute, static_cast<VXLONG>(modeValue));
        break;
      // Only ChannelStatus can arrive here, as other actions were refused above. Current instances
      // with all attributes is the counterpart of CURRENT ALL in the command text.
      default: {
        message->SetCommand(VXCMD_INQUIRE_CHANNEL_STATUS);
        message->NewParameter(kInstanceType, static_cast<VXLONG>(kCurrentInstances));
        const VXLONG all[] = {kAllAttributes};
        message->NewParameterList(kInstanceAttributes, 1, all);
        break;
      }
    }
    return message.release();
  }
  std::string verb, selection;
  switch (action_) {
    case StartChannel: verb = "START CHANNEL"; break;
    case StopChannel:
      verb = "STOP CHANNEL";
      if (mode != nullptr) selection = std::string("MODE(") + (modeValue == 1 ? "QUIESCE" : "FORCE") + ")";
      break;
    default:
      verb = "DISPLAY CHSTATUS";
      selection = "CURRENT ALL";
      break;
  }
  // The name as a quoted literal: an apostrophe in it cannot end the literal early.
  const RWCString name = getResourceName().strip(RWCString::both, ' ');
  const std::string text = verb + " (" + QuotedLiteral(name.data()).data() + ") " + selection;
  return new VXMessage(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
}

void CMAgentVXResourceActionRequest::processVXReply(VXMessage* reply, int returnCode, int reasonCode) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXResourceActionRequest::processVXReply", ZDW_TRACE_PUBLIC);
  // A failed delivery is left to the base class, and the reply is not read for rows.
  if (returnCode != 0) {
    CMAgentVXResourceRequest::processVXReply(reply, returnCode, reasonCode);
    return;
  }
  // Held while the reply is read: another thread may forget and release the
  // connection meanwhile.
  const ReplyConnection held(*this);
  CMConnectedQmgr* qmgr = connectedQmgr();
  if (qmgr == nullptr || reply == nullptr) return;
  CMAttributeSet row;
  bool accepted = false;
  // Having a row and being last are separate: a reply may add a row while more follow, or end the
  // request without one. The row is added before completion, so a completed request already holds
  // its results.
  const bool last = readReply(*reply, qmgr->isPCFSupported(), row, accepted);
  if (accepted) newResult(*new CMAgentResourceResult(getResourceName(), getResourceType(), row));
  if (last) setRequestComplete();
}

bool CMAgentVXResourceActionRequest::readPCFReply(PCFMessage& reply, CMAttributeSet& row) {
  // Once a return code other than 0 is set, no row is taken from the reply.
  if (getReturnCode() != 0) return false;
  CMVXTranslate translator;
  translator.PCFToCMAttributeSet(getResourceType(), row, &reply);
  return true;
}

// Tries completion messages first, then status rows, then the two identifiers with a fixed reason
// code; whatever remains is handled as an error message.
bool CMAgentVXResourceActionRequest::readTextMessage(const std::string& text, CMAttributeSet& row) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXResourceActionRequest::readTextMessage", ZDW_TRACE_PUBLIC);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const int length = static_cast<int>(text.size());
  if (messageIs(bytes, "VXS9022I") || messageIs(bytes, "VXSM122I")) {
    // A start or stop that completed reports one row.
    if (action_ != StartChannel && action_ != StopChannel) return false;
    row.insert(new CMAttribute("", 0));
    return true;
  }
  for (const StatusMessage& status : kStatusMessages) {
    // At least one character must follow the identifier part: a VXSM420I message of 11 characters
    // or fewer matches no entry and ends up in processErrorMessage, while one of 12 is read from
    // its last character.
    if (length <= kMessageTextAt || !messageIs(bytes, status.id)) continue;
    // The keywords follow the message, not the request: for a request of type 2, VXSM422I is read
    // as type 11, though the result still carries type 2.
    return readObjectText(CMResourceType(1, status.type), std::string_view(text).substr(kMessageTextAt), row);
  }
  if (messageIs(bytes, "VXSM297I") || messageIs(bytes, "VXSM125I")) {
    setReturnCode(2);
    setReasonCode(3065);
  } else {
    processErrorMessage(bytes, length);
  }
  return false;
}

}  // namespace zgt
