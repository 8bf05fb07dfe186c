/*
 * Carries out one order to retry or forward a single message and reports the outcome. Construction
 * looks up the origin node and reads the action terms; TakeSample checks those terms, makes at
 * most one message-manipulation call, logs the action and adds one row holding the call's status.
 * Without an origin node, or with an incomplete message identity, it returns before adding a row.
 */
#include "zvx_qmmsg_ret_agent.h"

#include <cstring>

#include "zvx/access/free_data.h"
#include "zvx/access/hex_format.h"
#include "zvx/access/msg_manipulate.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_trace.h"
#include "zvx/requests/action_log.h"
#include "zvx/requests/message_man_request.h"
#include "zvx/runtime/log.h"

namespace {

constexpr int kRetry = 3;
// Status of a forward that names another queue manager; no call is made for it.
constexpr int kOtherManager = 2087;

// The kind of action the request names by "ACTTYPE:".
int32_t actionTypeOf(const zvx::MessageActionTerms& terms) {
  // Only the leading characters are compared, so text after the nine of ACT_RETRY does not matter.
  // An unknown type gives 0, which reaches only the action log: the manipulate call below does not
  // depend on it.
  if (std::strncmp(terms.actionType, "ACT_RETRY", 9) == 0) return zvx::kActionRetry;
  if (std::strncmp(terms.actionType, "ACT_FORWARD", 11) == 0) return zvx::kActionForward;
  return 0;
}

}  // namespace

zvx_qmmsg_ret_agent::zvx_qmmsg_ret_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmmsg_ret_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmmsg_ret_agent::~zvx_qmmsg_ret_agent() { TakeSampleDestructor(); }

void zvx_qmmsg_ret_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmmsg_ret_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  zvx::ReadMessageActionTerms(*this, terms, true);
}

void zvx_qmmsg_ret_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmmsg_ret_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}

void zvx_qmmsg_ret_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmmsg_ret_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  if (!terms.refused.empty()) {
    zvx_qmmsg_ret_data_t row;
    zvx::FillMessageActionRow(row, *originNode, terms);
    zvx::RefuseMessageAction(*this, row, terms, "zvx_qmmsg_ret_agent");
    return;
  }
  zvx::MessageIdentity identity{};
  // The message must be named completely. The emptiness tests stand first, so ReadMessageIdentity
  // converts only terms that hold something.
  if (terms.queueName[0] == '\0' || terms.msgId[0] == '\0' || terms.correlId[0] == '\0' || terms.tag[0] == '\0' ||
      !zvx::ReadMessageIdentity(terms, identity)) {
    if (zvx::Logger != nullptr) zvx::Logger->LogMessage(61, "zvx_qmmsg_ret_agent");
    return;
  }
  zvx_qmmsg_ret_data_t row;
  zvx::FillMessageActionRow(row, *originNode, terms);
  char user[17];
  zvx::ActingUser(terms, user, "zvx_qmmsg_ret_agent");

  // The whole name is compared: a forward to another queue manager is refused.
  char manager[49];
  zvx::OriginManagerName(*originNode, manager);
  zvx::MessageManRequest* request = nullptr;
  int status = kOtherManager;
  // An empty forward manager passes and so does the node's own name. Otherwise status keeps its
  // initial value: a forward to QM2 ordered on QM1 skips the call and ends in a row with 2087.
  if (terms.forwardQMgr[0] == '\0' || std::strcmp(terms.forwardQMgr, manager) == 0) {
    status = zvx::ZVX_MsgManipulate(&request, kRetry, originNode, terms.queueName, identity.msgId, identity.correlId,
                                    reinterpret_cast<const char*>(identity.tag), user, terms.forwardQMgr,
                                    terms.forwardQueue);
  }
  // Logged whatever the status, including that of a call not made.
  zvx::LogMessageAction({row.originnode, row.qmname, row.host_name, user, actionTypeOf(terms), "", row.msgid,
                         row.correlid, row.vxmd_crc, terms.queueName, terms.forwardQMgr, terms.forwardQueue, status});
  // Cut short, the retry's unit of work was backed out; without the request,
  // it was given up in a call that did not return.
  if (status == zvx::kReasonAgentStopped)
    zvx::LogStoppedShort("Retry", terms.queueName, request == nullptr ? zvx::kProgressNotKnown : "nothing was moved");
  if (status == 0 && request != nullptr && zvx::Logger != nullptr) {
    // A message belonging to a group is reported by its group identifier, a single one by its
    // message and correlation identifiers.
    if (zvx::InGroup(request->GroupId())) {
      char group[49];
      zvx::GroupIdText(request->GroupId(), group);
      zvx::Logger->LogMessage(99, manager, terms.queueName, request->DestQMgr(), request->DestQueue(), group);
    } else {
      zvx::Logger->LogMessage(64, manager, terms.queueName, request->DestQMgr(), request->DestQueue(), terms.msgId,
                              terms.correlId);
    }
  }
  row.status = status;
  AddData(&row, 1);
  if (trace.on(0x04)) {
    zvx::SnapHex(reinterpret_cast<const unsigned char*>(&row), sizeof row, "Next qmmsg_ret record emitted follows: ");
  }
  // Released last, since the log calls above read the destination and group from the request.
  if (request != nullptr) zvx::ZVX_FreeData(request);
}
