// CMVXAuditLog: the agent's audit trail of configuration changes. Each update
// of a queue manager's object is one line in the audit file ("ZGT_VX_LOG_NAME",
// default "RZGTVXLG"): the change, the system, the resource and the change as
// one command-language statement, credentials masked; and, once the change is
// answered, one more line with its outcome (the return and reason codes).
// An update that also brings the object's authorities to an AUTH text names
// that text on its change line, and each run of the set-authority program it
// makes is one line more before it runs (the principal or group and the
// authorities set) and one with its outcome.
// Each write returns 0 when its line is stored, else the errno of the failure
// (the base's AuditLogMessage): the caller decides what an unstored line means.
#pragma once

#include "zgt/agent/vx_translate.h"
#include "zgt/framework/audit_log.h"
#include "zgt/framework/mutex.h"

namespace zgt {

class CMVXAuditLog : public CM_AuditLog {
 public:
  CMVXAuditLog();
  ~CMVXAuditLog() override = default;

  int AuditLogUpdate(AuditUpdateType kind, const char* systemName, const char* resourceName,
                     const CMObjectType& objectType, const CMResourceType& resourceType,
                     const CMAttributeSet& attributes) override;
  // The same, with the AUTH text the update applies after its command
  // (" AUTH=<...>" after the attributes), or null for none.
  int AuditLogUpdate(AuditUpdateType kind, const char* systemName, const char* resourceName,
                     const CMResourceType& resourceType, const CMAttributeSet& attributes, const char* authorities);
  // The outcome of an update written before: the change, the system, the
  // resource and the request's return and reason codes.
  int AuditLogOutcome(AuditUpdateType kind, const char* systemName, const char* resourceName, int returnCode,
                      int reasonCode);
  // One run of the set-authority program for a principal (group false) or a
  // group: the authorities as it is given them (" +put -get ..."), written
  // before it runs; then its return code.
  int AuditLogAuthority(const char* systemName, const char* resourceName, const char* id, bool group,
                        const char* authorities);
  int AuditLogAuthorityOutcome(const char* systemName, const char* resourceName, const char* id, bool group,
                               int returnCode);
  // Writes the text, taken literally, as the message of one line.
  int AuditLogUpdate(const char* text);

 private:
  CMMutex translatorMutex_;  // the translator keeps its text between calls
  CMVXTranslate translator_;
};

}  // namespace zgt
