#include "zvx/access/msg_manipulate.h"

#include <cstdint>
#include <cstring>

#include "agf/ras1.h"
#include "zvx/access/get_manager.h"
#include "zvx/access/manager_summary.h"
#include "zvx/access/origin_node.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/requests/message_man_request.h"
#include "zvx/requests/message_man_server.h"
#include "zvx/runtime/agf_ci_qaccess.h"
#include "zvx/runtime/lock.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/trace.h"

namespace zvx {

namespace {

TracePoint kEntry = RAS1_POINT("zvxmsgmn", "ZVX_MsgManipulate");

constexpr int kUnsupportedPlatform = 1;
constexpr int kRefusedKind = 2;

// Request code, access level needed and whether the command level is passed, per operation 1 to 10.
struct Operation {
  int32_t code;
  int32_t level;
  bool commandLevel;
  bool identifiers;
};
constexpr Operation kOperations[] = {
    {kMsgManList, kMsgAccessDesc, false, false},          {kMsgManGet, kMsgAccessDesc, false, true},
    {kMsgManRetry, kMsgAccessRetry, true, true},          {kMsgManGetContents, kMsgAccessData, false, true},
    {kMsgManDelete, kMsgAccessDelete, true, true},        {kMsgManStartBrowse, kMsgAccessDesc, false, false},
    {kMsgManBrowseNext, 0, false, false},                 {kMsgManEndBrowse, 0, false, false},
    {kMsgManPurgeLimited, kMsgAccessDelete, true, true},  {kMsgManPurge, kMsgAccessDelete, true, true},
};
constexpr int kBrowseNextOperation = 7, kEndBrowseOperation = 8, kStartBrowseOperation = 6, kRetryOperation = 3;

const char* traceText(int result) {
  switch (result) {
    case 0: return "SUCCESFUL";
    case kReasonAccessDenied: return "ZVX_MSGACCESS_DENY";
    case kReasonInternalError: return "ZVX_INTERAL_ERROR";
    default: return "VX REASON CODE";
  }
}

int returns(int result) {
  TracePrintf(kEntry, RAS1_FLOW, "Returns %s\n", traceText(result));
  return result;
}

}  // namespace

int ZVX_MsgManipulate(MessageManRequest** request, int operation, ZVX_Originnode_Data* origin, char* queueName,
                      const unsigned char* msgId, const unsigned char* correlId, const char* checkValue,
                      const char* user, const char* retryQmgr, const char* retryQueue) {
  AGFVXManagerResource* resource = pAGFVXManagerResource;
  MessageManServer* server = resource != nullptr ? resource->GetMessageManServer() : nullptr;
  // Until an initiation has completed, and while the object waits to be
  // initiated again, no request could be served.
  if (resource == nullptr || server == nullptr || resource->ReInitiate.load() == 1)
    return returns(kReasonManagerInactive);
  if (origin == nullptr || request == nullptr) return returns(kReasonInternalError);
  if (origin->kind == kRefusedKind || origin->platform == kUnsupportedPlatform) {
    if (Logger != nullptr) Logger->LogError(65, "ZVX_MsgManipulate");
    return returns(kReasonInternalError);
  }

  short commandLevel = 0;
  {
    // Refused by the agent's stop (the collection thread may hold the lock in
    // a call to a queue manager that does not answer): answered as the stop
    // answers every request, and nothing is handed over.
    const StopAwareHold hold(resource->ResourceLock);
    if (!hold.held()) {
      // An end of browse frees its request all the same.
      if (operation == kEndBrowseOperation) {
        delete *request;
        *request = nullptr;
      }
      return returns(kReasonAgentStopped);
    }
    if (operation == kStartBrowseOperation && queueName != nullptr && queueName[0] == '\0') {
      std::strncpy(queueName, resource->DLQName, 48);
      queueName[48] = '\0';
    }
    commandLevel = ZVX_ManagerSummary().cmdlevel16;
  }

  int level = resource->MSGACCESS;
  char authorizedId[13] = {};
  const bool newRequest = operation >= 1 && operation <= 10 && operation != kBrowseNextOperation &&
                          operation != kEndBrowseOperation;
  if (newRequest) {
    AGFCIQAccessQueue::MsgAuthorize(resource->MSGACCESS, resource->GroupAccessList, resource->ManagerAccessList,
                                    queueName, user, authorizedId, level);
  }

  int result = 0;
  if (newRequest) {
    *request = nullptr;
    const Operation& op = kOperations[operation - 1];
    if (level < op.level) {
      result = kReasonAccessDenied;
    } else {
      const bool retryTo = operation == kRetryOperation && retryQmgr != nullptr;
      *request = new MessageManRequest(op.code, queueName, op.identifiers ? msgId : nullptr,
                                       op.identifiers ? correlId : nullptr, op.identifiers ? checkValue : nullptr,
                                       authorizedId, op.commandLevel ? commandLevel : 0, nullptr,
                                       retryTo ? retryQmgr : nullptr, retryTo ? retryQueue : nullptr);
      if (*request == nullptr) {
        if (Logger != nullptr) Logger->LogError(3, "MessageManRequest");
        result = kReasonInternalError;
      }
    }
  } else if (operation == kBrowseNextOperation || operation == kEndBrowseOperation) {
    if (*request == nullptr) {
      result = kReasonInternalError;
    } else {
      (*request)->SetRequest(kOperations[operation - 1].code);
    }
  } else {
    if (Logger != nullptr) Logger->LogError(62, "ZVX_MsgManipulate", operation);
    result = kReasonInternalError;
  }

  if (result == 0) {
    if (*server << *request) {
      result = (*request)->ReasonCode();
    } else {
      // Given up in a call to a queue manager that did not answer the
      // agent's stop: the server frees it.
      *request = nullptr;
      result = kReasonAgentStopped;
    }
  }
  if (*request != nullptr && (*request)->RequestCode() == kMsgManEndBrowse) {
    delete *request;
    *request = nullptr;
  }
  return returns(result);
}

}  // namespace zvx
