// CMVXAuditLog: the agent's audit trail of configuration changes. Each update
// of a queue manager's object is one line in the audit file ("ZGT_VX_LOG_NAME",
// default "RZGTVXLG"): the change, the system, the resource and the change as
// one command-language statement, credentials masked; and, once the change is
// answered, one more line with its outcome (the return and reason codes).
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
  // The outcome of an update written before: the change, the system, the
  // resource and the request's return and reason codes.
  int AuditLogOutcome(AuditUpdateType kind, const char* systemName, const char* resourceName, int returnCode,
                      int reasonCode);
  // Writes the text, taken literally, as the message of one line.
  int AuditLogUpdate(const char* text);

 private:
  CMMutex translatorMutex_;  // the translator keeps its text between calls
  CMVXTranslate translator_;
};

}  // namespace zgt
