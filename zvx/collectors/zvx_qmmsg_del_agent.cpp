/*
 * Carries out one delete or purge order and returns its result as one row. The constructor reads
 * the terms; TakeSample derives the operation from the message id term, checks the keys that
 * operation needs, calls ZVX_MsgManipulate and then writes the action log, a stopped-short or
 * success message where one applies, and the row. The request is read for progress and group data
 * along the way, so it is released last. Missing keys end the sample with a log message and no
 * row.
 */
#include "zvx_qmmsg_del_agent.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "zvx/access/free_data.h"
#include "zvx/access/hex_format.h"
#include "zvx/access/msg_manipulate.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_trace.h"
#include "zvx/requests/action_log.h"
#include "zvx/requests/message_man_request.h"
#include "zvx/runtime/log.h"

namespace {

constexpr char kPurgePrefix[] = "ZVX:PURGE-MESSAGES";
constexpr char kPurgeByMaxCheck[] = "ZVX:PURGE-MESSAGES-BY-MAXCHECK";
constexpr char kPurgeNoMaxCheck[] = "ZVX:PURGE-MESSAGES-NO-MAXCHECK";
constexpr int kDelete = 5, kPurgeWithCheck = 9, kPurge = 10;
// With this status the action log entry is skipped, but the row still returns it to the requester.
constexpr int kPurgeRefused = 8888;

}  // namespace

zvx_qmmsg_del_agent::zvx_qmmsg_del_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmmsg_del_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmmsg_del_agent::~zvx_qmmsg_del_agent() { TakeSampleDestructor(); }

void zvx_qmmsg_del_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmmsg_del_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  zvx::ReadMessageActionTerms(*this, terms, false);
}

void zvx_qmmsg_del_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmmsg_del_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}

void zvx_qmmsg_del_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmmsg_del_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  // A refused term is answered with a row of its own; ZVX_MsgManipulate is not reached.
  if (!terms.refused.empty()) {
    zvx_qmmsg_del_data_t row;
    zvx::FillMessageActionRow(row, *originNode, terms);
    zvx::RefuseMessageAction(*this, row, terms, "zvx_qmmsg_del_agent");
    return;
  }
  // Only the two purge words purge; any other id of that form is no key at all.
  int operation = kDelete;
  if (std::strcmp(terms.msgId, kPurgeByMaxCheck) == 0) {
    operation = kPurgeWithCheck;
  } else if (std::strcmp(terms.msgId, kPurgeNoMaxCheck) == 0) {
    operation = kPurge;
  }
  const bool purge = operation != kDelete;
  zvx::MessageIdentity identity{};
  // A purge needs only the queue name, a delete all four keys in readable form. An id such as
  // ZVX:PURGE-MESSAGES-X matches neither purge word, so operation stays kDelete, and the prefix
  // test then rejects it. identity is filled only by the last test, for a delete.
  const bool keysGiven = terms.queueName[0] != '\0' &&
                         (purge || (terms.msgId[0] != '\0' && terms.correlId[0] != '\0' && terms.tag[0] != '\0' &&
                                    std::strncmp(terms.msgId, kPurgePrefix, sizeof kPurgePrefix - 1) != 0 &&
                                    zvx::ReadMessageIdentity(terms, identity)));
  if (!keysGiven) {
    if (zvx::Logger != nullptr) zvx::Logger->LogMessage(61, "zvx_qmmsg_del_agent");
    return;
  }
  zvx_qmmsg_del_data_t row;
  zvx::FillMessageActionRow(row, *originNode, terms);
  char user[17];
  zvx::ActingUser(terms, user, "zvx_qmmsg_del_agent");

  zvx::MessageManRequest* request = nullptr;
  // A purge passes no message keys, since identity is still zeroed and the message id term holds a
  // purge word.
  const int status = zvx::ZVX_MsgManipulate(&request, operation, originNode, terms.queueName,
                                            purge ? nullptr : identity.msgId, purge ? nullptr : identity.correlId,
                                            purge ? nullptr : reinterpret_cast<const char*>(identity.tag), user,
                                            nullptr, nullptr);
  if (status != kPurgeRefused) {
    char command[80] = "";
    if (purge) std::snprintf(command, sizeof command, "PURGE QLOCAL('%s')", terms.queueName);
    // On a purge the message id term is a purge word and names no message, so the log gets this
    // empty id instead.
    const char noMessage[48] = {};
    zvx::LogMessageAction({row.originnode, row.qmname, row.host_name, user,
                           purge ? zvx::kActionCommand : zvx::kActionDelete, command, purge ? noMessage : row.msgid,
                           row.correlid, row.vxmd_crc, terms.queueName, "", "", status});
  }
  if (status == zvx::kReasonAgentStopped) {
    // A delete's unit of work was backed out; a purge's gets are outside any
    // unit of work, so what it took off stays off.
    // Without the request, it was given up in a call that did not return.
    std::string progress = zvx::kProgressNotKnown;
    // Purged() is asked only for a purge, so a stopped delete reads as nothing deleted. A purge
    // stopped after 12 of 40 reads "12 of 40 messages deleted".
    if (request != nullptr) {
      const long purged = purge ? request->Purged() : 0;
      progress = purged == 0 ? std::string("nothing was deleted")
                             : std::to_string(purged) + " of " + std::to_string(request->DepthAtStart()) +
                                   " messages deleted";
    }
    zvx::LogStoppedShort(purge ? "Purge" : "Delete", terms.queueName, progress);
  }
  if (status == 0 && zvx::Logger != nullptr) {
    char manager[49];
    zvx::OriginManagerName(*originNode, manager);
    // A grouped message is logged with its group instead of its message and correlation ids.
    if (request != nullptr && zvx::InGroup(request->GroupId())) {
      char group[49];
      zvx::GroupIdText(request->GroupId(), group);
      zvx::Logger->LogMessage(98, manager, terms.queueName, group);
    } else {
      zvx::Logger->LogMessage(63, manager, terms.queueName, terms.msgId, terms.correlId);
    }
  }
  // Reached for failures too, so the requester sees the status whichever way the call ended.
  row.status = status;
  AddData(&row, 1);
  if (trace.on(0x04)) {
    zvx::SnapHex(reinterpret_cast<const unsigned char*>(&row), sizeof row, "Next qmmsg_del record emitted follows: ");
  }
  if (request != nullptr) zvx::ZVX_FreeData(request);
}
