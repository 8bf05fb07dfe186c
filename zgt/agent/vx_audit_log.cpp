/*
 * Builds the agent's audit lines for configuration changes, authority settings and their outcomes,
 * and hands each to AuditLogMessage, whose result goes back to the caller. A change line takes the
 * longest path: the attributes are copied under bare keys, the shared translator turns them into a
 * statement while translatorMutex_ is held, and the statement is masked before it is formatted.
 * The other methods only format their arguments. Change and outcome lines take their command words
 * from one table, indexed by the update kind.
 */
#include "zgt/agent/vx_audit_log.h"

#include <cerrno>
#include <string>
#include <vector>

#include "zgt/agent/message_mask.h"
#include "zgt/framework/attribute.h"
#include "zgt/framework/attribute_set.h"
#include "zgt/framework/function_trace.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZGTCAGAL";

struct UpdateForm {
  const char* command;
  long translatorUpdate;
};
// The update kind is used directly as the index, so the rows must stay in the order of the enum's
// values. A new kind needs a row here and a wider range check in both AuditLogUpdate and
// AuditLogOutcome.
constexpr UpdateForm kForms[] = {
    {"CHANGE RESOURCE", 2},  // AuditChange
    {"DELETE RESOURCE", 3},  // AuditDelete
    {"CREATE RESOURCE", 1},  // AuditCreate
};

}  // namespace

CMVXAuditLog::CMVXAuditLog() : CM_AuditLog("RZGTVXLG", "ZGT_VX_LOG_NAME") {}

// Drops the object type and passes null authorities, so the line ends without an AUTH part.
int CMVXAuditLog::AuditLogUpdate(AuditUpdateType kind, const char* systemName, const char* resourceName,
                                 const CMObjectType&, const CMResourceType& resourceType,
                                 const CMAttributeSet& attributes) {
  return AuditLogUpdate(kind, systemName, resourceName, resourceType, attributes, nullptr);
}

int CMVXAuditLog::AuditLogUpdate(AuditUpdateType kind, const char* systemName, const char* resourceName,
                                 const CMResourceType& resourceType, const CMAttributeSet& attributes,
                                 const char* authorities) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXAuditLog::AuditLogUpdate", ZDW_TRACE_PUBLIC);
  if (kind < AuditChange || kind > AuditCreate) return ZGT_TRACE_RESULT(EINVAL);
  const UpdateForm& form = kForms[kind];
  // The translator looks attributes up by their bare number.
  CMAttributeSet bare;
  CopyWithBareKeys(attributes, bare);
  std::string statement;
  {
    // The text is copied while the lock is held, because another thread's translation could
    // replace what the pointer refers to. A null result leaves the statement empty, and the line
    // is still written.
    CMMutexHandle hold(translatorMutex_);
    const char* text = translator_.CMAttributeSetToText(resourceType, resourceName, form.translatorUpdate, bare);
    if (text != nullptr) statement = text;
  }
  const std::vector<uint8_t> masked = MaskCredentials(statement.data(), statement.size());
  const std::string shown(masked.begin(), masked.end());
  // Null adds nothing to the line, while an empty text still gives " AUTH=<>".
  const std::string authority = authorities != nullptr ? std::string(" AUTH=<") + authorities + ">" : std::string();
  return ZGT_TRACE_RESULT(AuditLogMessage("COMMAND=<%s> CONFIG_SYSTEM_NAME=<%s> RESOURCE_NAME=<%s> ATTRIBUTES=<%s>%s",
                                          form.command, systemName != nullptr ? systemName : "",
                                          resourceName != nullptr ? resourceName : "", shown.c_str(),
                                          authority.c_str()));
}

int CMVXAuditLog::AuditLogAuthority(const char* systemName, const char* resourceName, const char* id, bool group,
                                    const char* authorities) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXAuditLog::AuditLogAuthority", ZDW_TRACE_PUBLIC);
  return ZGT_TRACE_RESULT(AuditLogMessage(
      "COMMAND=<SET AUTHORITY> CONFIG_SYSTEM_NAME=<%s> RESOURCE_NAME=<%s> %s=<%s> AUTHORITIES=<%s>",
      systemName != nullptr ? systemName : "", resourceName != nullptr ? resourceName : "",
      group ? "GROUP" : "PRINCIPAL", id != nullptr ? id : "", authorities != nullptr ? authorities : ""));
}

// Repeats the system, resource and id fields of AuditLogAuthority in the same form, so the two
// lines of one run can be matched.
int CMVXAuditLog::AuditLogAuthorityOutcome(const char* systemName, const char* resourceName, const char* id,
                                           bool group, int returnCode) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXAuditLog::AuditLogAuthorityOutcome", ZDW_TRACE_PUBLIC);
  return ZGT_TRACE_RESULT(AuditLogMessage(
      "OUTCOME=<SET AUTHORITY> CONFIG_SYSTEM_NAME=<%s> RESOURCE_NAME=<%s> %s=<%s> RETURN_CODE=<%d>",
      systemName != nullptr ? systemName : "", resourceName != nullptr ? resourceName : "",
      group ? "GROUP" : "PRINCIPAL", id != nullptr ? id : "", returnCode));
}

int CMVXAuditLog::AuditLogOutcome(AuditUpdateType kind, const char* systemName, const char* resourceName,
                                  int returnCode, int reasonCode) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXAuditLog::AuditLogOutcome", ZDW_TRACE_PUBLIC);
  if (kind < AuditChange || kind > AuditCreate) return ZGT_TRACE_RESULT(EINVAL);
  return ZGT_TRACE_RESULT(
      AuditLogMessage("OUTCOME=<%s> CONFIG_SYSTEM_NAME=<%s> RESOURCE_NAME=<%s> RETURN_CODE=<%d> REASON_CODE=<%d>",
                      kForms[kind].command, systemName != nullptr ? systemName : "",
                      resourceName != nullptr ? resourceName : "", returnCode, reasonCode));
}

// The fixed "%s" format keeps a percent sign in the text from being read as a conversion.
int CMVXAuditLog::AuditLogUpdate(const char* text) { return AuditLogMessage("%s", text != nullptr ? text : ""); }

}  // namespace zgt
