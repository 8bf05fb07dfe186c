// CMAgentVXUpdateResourceRequest: defines (1), alters (2) or deletes (3) one
// object of a queue manager through its command queue, as PCF or command
// text, after writing the change to the audit log. On a direct connection
// that processes authorization attributes it then brings the object's
// authorities to the requested AUTH text: every principal or group whose
// authorities differ gets one run of the set-authority program. The request
// gives no result rows, only its return and reason codes. An input attribute
// that the command cannot carry refuses the update (2, 3014: the answer a
// queue manager gives for a parameter it does not know), and so does a value
// that would go out as another one, or values of one attribute that PCF
// would carry as several parameters of which the queue manager keeps one
// (2, 3035: its answer for a bad parameter value), before anything is
// written or sent, so the caller never takes a dropped attribute for a change
// made. A command uses an attribute's first value unless it writes a list. The attributes a read of the object
// reports and its command does not carry are left out without a word.
// An update whose audit line cannot be stored is not sent (755, the errno as
// reason); one that was made but whose outcome line cannot be stored reports
// 756 in place of its 0. The same holds for each run of the set-authority
// program, which is audited on its own (no run without its line: 755).
#pragma once

#include <string>

#include "rw/slistcol.h"
#include "zgt/agent/vx_resource_request.h"
#include "zgt/framework/audit_log.h"

namespace zgt {

class CMDirectConnectedQmgr;
class CMVXAuditLog;
class CMVXAuthorizationAttributeElement;

class CMAgentVXUpdateResourceRequest : public CMAgentVXResourceRequest {
 public:
  static constexpr int kNoDirectConnection = 726;
  static constexpr int kPrincipalNotSupported = 754;
  // The audit line of the change could not be stored: nothing was sent.
  static constexpr int kAuditNotWritten = 755;
  // The change was made, but the audit line of its outcome could not be stored.
  static constexpr int kOutcomeNotAudited = 756;

  // kind: the update kind (1 define, 2 alter, 3 delete); the qualifier is the
  // row's QSGDISP attribute text, if any.
  CMAgentVXUpdateResourceRequest(const RWCString& resourceName, const CMResourceType& resourceType,
                                 int correlatorId, const RWCString& userId, _ResourceRequestType kind,
                                 CMAgentResourceRequestSet* set, CMAgentApplication* application,
                                 const CMAttributeSet& attributes, const char* qualifier);
  ~CMAgentVXUpdateResourceRequest() override = default;

  // Queues the command on the set's connection; completes at once with 444
  // (no queue-manager connection), 713 (unknown update kind), 726 (AUTH or
  // PRINCIPLE over a connection that processes no authorities: one through
  // another queue manager, or a direct one without CONFGSEC), 707 (no
  // command for this type and kind) or 755 (audit line not stored).
  void process() override;
  // The command as PCF (pcf != 0) or command text, with the audit line
  // stored; null with the return code set when there is nothing to send or
  // the audit line cannot be stored.
  // The caller owns the message.
  VXMessage* prepareUpdateRequest(int pcf);
  void processVXReply(VXMessage* reply, int returnCode, int reasonCode) override;

  // Brings the object's authorities to the requested AUTH attribute; 0 or an
  // error code.
  int processAuthorizationAttribute(const CMAttribute& requested, const CMDirectConnectedQmgr& connection);
  // Principal attributes are not supported: changes nothing, 754.
  int processPrincipleAttribute(const CMAttribute& requested, const CMDirectConnectedQmgr& connection);
  // Runs the set-authority program for one principal or group with every
  // authority that applies to the type as " +word" or " -word"; 0 when no
  // authority applies. The run is audited before it runs and with its
  // outcome: 755 (nothing run) or 756, the errno as reason, when a line
  // cannot be stored.
  int setAuthFromElement(const char* qmgrName, const char* resourceName, const CMResourceType& type,
                         const CMVXAuthorizationAttributeElement& element);
  // The code of the first known message (ignoring case) in the program's
  // lines, or returnCode when none is named.
  static int analyzeSetvxautMessages(int returnCode, const RWSlistCollectables& lines);
  // Not used by the request; 0.
  int updatePrinciples(const char*, const char*, const char*, int) { return 0; }

  // The authority text of an element for a type (" +browse -get ...").
  static std::string authorityText(const CMResourceType& type, const CMVXAuthorizationAttributeElement& element);

 protected:
  // The completion of an audited update also writes its outcome to the audit
  // log, with the codes it completes with (756 when that line of a change
  // made cannot be stored): only the completion that wins writes it.
  bool completeOnce(const Codes* codes) override;

 private:
  bool readPCFReply(PCFMessage& reply, CMAttributeSet& row) override;
  bool readTextMessage(const std::string& text, CMAttributeSet& row) override;
  // The application's audit log; null without an application or a set (then
  // nothing is audited).
  CMVXAuditLog* auditLog() const;
  // The system as the direct connection whose authorities the update's PCF
  // reply brings to its AUTH attribute (one with CONFGSEC); null when they
  // are ignored.
  static const CMDirectConnectedQmgr* authorityConnection(const CMConnectedCfgSys* system);
  // Ends an update that cannot be sent with the code; null.
  VXMessage* refuse(int returnCode);
  // The " QSGDISP(...)" clause the qualifier asks for an alter or delete.
  std::string dispositionClause() const;
  // 0 when every input attribute can go out as given (pcf: as PCF, else as
  // command text); else the reason to refuse the update with, and the first
  // attribute that cannot: 3014 for one of no application, or one that the
  // command of the resource type does not carry and that is not among the
  // attributes a read of such an object reports; 3035 for a first value that
  // is no decimal integer where a number is read, a value unreadable as a
  // number (CMAttribute::integerUnreadable: the purge choice 1007, a
  // storage-class name in command text), a storage class without a value in
  // command text or with one that it would write as another number ("", "-",
  // "1-2", eleven digits), NAMES whose first value is blank while another is not, or
  // an AUTH that is not one text of name,U|G,mask elements. Several values
  // are refused later, where they would go out as several PCF parameters.
  int inputError(int pcf, const CMAttribute*& offending) const;

  // Whether the PCF reply brings the authorities (AUTH, PRINCIPLE) in: decided
  // once, as the command is built and its audit line written, so that a
  // CONFGSEC changed while the command waits for its reply changes neither
  // what the line names nor what is answered for it.
  bool authoritiesApplied_ = false;
  // Set once the audit line is written: the outcome line is still due.
  bool outcomeDue_ = false;
  AuditUpdateType auditKind_ = AuditChange;
};

}  // namespace zgt
