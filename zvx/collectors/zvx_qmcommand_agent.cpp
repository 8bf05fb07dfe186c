/*
 * Runs one command for a request and answers with a single row. Construction scans the filter
 * terms for the user and the command, noting a command that is too long; TakeSample echoes both in
 * the row, then refuses, rejects or executes. Execution requires a user name that is not blank and
 * passes authorisation. Once an origin node is found, each of these outcomes still produces a row,
 * so the result column is where a caller sees failure.
 */
#include "zvx_qmcommand_agent.h"

#include <algorithm>
#include <cstring>

#include "zvx/access/automation_request.h"
#include "zvx/access/command_handler.h"
#include "zvx/access/field_format.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_frame.h"
#include "zvx/collectors/collector_trace.h"
#include "zvx/collectors/request_user.h"

namespace {
// Together these identify the inactive answer, for which the reason is reported instead of the
// kind.
constexpr long kInactiveKind = 9, kInactiveReason = 2059;
}  // namespace

zvx_qmcommand_agent::zvx_qmcommand_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmcommand_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmcommand_agent::~zvx_qmcommand_agent() { TakeSampleDestructor(); }

void zvx_qmcommand_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmcommand_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  // The field has no initialiser, and its blanks are copied to the row when no CMWUID term
  // arrives.
  std::memset(userField, ' ', sizeof userField);
  ResetFilterInfo();
  FLT1_FILTERINFO* term = nullptr;
  while (GetFilterInfo(&term) == 0) {
    if (term->valueType != FLT1_VALUE_TEXT || term->value == nullptr) continue;
    if (std::strcmp(term->column, "CMWUID") == 0) {
      // Blanked again so that a shorter later term leaves no tail of an earlier, longer one.
      std::memset(userField, ' ', sizeof userField);
      // Limits the copy below; kRequestUserWidth must not exceed the 16 bytes of userField.
      userLength = std::clamp<int32_t>(term->valueLength, 0, zvx::kRequestUserWidth);
      std::memcpy(userField, term->value, static_cast<size_t>(userLength));
    } else if (std::strcmp(term->column, "COMMAND") == 0) {
      // A later term replaces an earlier one, its refusal too.
      command[0] = '\0';
      refusedTerm.clear();
      // One of the 257 bytes is kept for the terminator, so the limit passed is 256.
      if (zvx::TermFits(*term, sizeof command - 1)) {
        zvx::CopyFilterText(command, sizeof command, *term);
      } else {
        refusedTerm = zvx::DescribeTerm(*term);
      }
    }
  }
}

void zvx_qmcommand_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmcommand_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}

void zvx_qmcommand_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmcommand_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  zvx_qmcommand_data_t row;
  // Text columns are padded with blanks, so the numeric result must be set separately afterwards.
  std::memset(&row, ' ', sizeof row);
  row.result = 0;
  std::memcpy(row.originnode, originNode->originnode, sizeof row.originnode);
  std::memcpy(row.qmname, originNode->qmname, sizeof row.qmname);
  zvx::FillString(row.command, command, sizeof row.command, sizeof row.command);
  std::memcpy(row.cmwuid, userField, sizeof row.cmwuid);
  // Tested before authorisation and execution, so a refused command is reported without being run.
  if (!refusedTerm.empty()) {
    zvx::LogRefusedTerm("zvx_qmcommand_agent", refusedTerm);
    row.result = zvx::kRefusedTermStatus;
    InsertRow(reinterpret_cast<char*>(&row));
    return;
  }

  // The request's user is authorised as a portal user issuing the command.
  char requestUser[zvx::kRequestUserWidth + 1] = {};
  // With no user term the buffer stays all zeros, its length is 0, and the request ends as not
  // authorised.
  if (userLength != 0) zvx::ZVX_RequestUser(userField, userLength, requestUser);
  // Trailing blanks are cut: "ABC" followed by two blanks goes from length 5 to 3, and an
  // all-blank name reaches 0, which counts as no user.
  size_t length = std::strlen(requestUser);
  while (length > 0 && requestUser[length - 1] == ' ') requestUser[--length] = '\0';
  char userId[13] = {};
  int32_t result = zvx::kResultNotAuthorized;
  // The length test comes first, so an empty name never reaches the authorisation call. A nonzero
  // return means authorised.
  if (length > 0 && zvx::AuthorizeTakeActionUser(requestUser, userId) != 0) {
    auto* request = new zvx::AutomationRequest(command, 1, userId);
    if (request == nullptr) {
      result = zvx::kResultNoStorage;
    } else {
      // Ownership depends on this result: only a request that was not given up is read and deleted
      // here.
      if (request->Execute() == zvx::Request::kGivenUp) {
        // Given up at the agent's stop: the request server frees it.
        result = static_cast<int32_t>(zvx::Request::kStopRC2);
      } else {
        // The inactive answer (9, 2, 2059) reports its reason, as a take-action
        // command does; every other failure its kind.
        const bool inactive = request->RC0() == kInactiveKind && request->RC2() == kInactiveReason;
        // Kind 9 with reason 2059 gives 2059; kind 9 with another reason gives 9; kind 0 gives
        // RC2, whatever it holds.
        result = static_cast<int32_t>(request->RC0() != 0 && !inactive ? request->RC0() : request->RC2());
        delete request;
      }
    }
  }
  if (trace.detail()) RAS1_Printf(&trace.point(), __LINE__, "QMCOMMAND result: %d\n", result);
  row.result = result;
  AddData(&row, 1);
}
