// SET QACCESS: one queue-access entry added to, changed in or removed from the
// access list of a manager or group.
#include <cstring>
#include <string>
#include <vector>

#include "zvx/config/command_file.h"
#include "zvx/config/statement_options.h"
#include "zvx/runtime/config_text.h"
#include "zvx/runtime/trace.h"

namespace zvx {

namespace {
TracePoint kParseQAccess = RAS1_POINT("zvxcfga", "parse_qaccess");
constexpr int kKeywordSize = 32;
// Well above the longest field, 255 characters, so that an overlong user list can still arrive
// whole and be refused with its own limit.
constexpr int kValueSize = 416;
constexpr int kInvalid = 113;

// The positions are the case numbers in parse_qaccess and the 3 and 6 tested below, so a change of
// order has to be made in all three places.
constexpr const char* kQAccessKeywords[] = {"NAME", "MSGAUTHUSERS", "MSGACCOUNT", "MSGACCESS", "MGRNAME", "GROUP",
                                            "STATUS"};

// All but MSGACCESS and STATUS take a name, a mask, a user list or an account.
bool qaccessTakesName(const char* keyword) {
  const int which = FirstAgreeing(keyword, kQAccessKeywords);
  return which >= 0 && which != 3 && which != 6;
}
}  // namespace

// Gathers the options in a local entry and hands it to the container only at the end, so an early
// return leaves the access lists as they were.
void parse_qaccess(char* statement) {
  // Kept because the calls below prepare the statement in place, while the closing messages quote
  // it as it was given.
  char original[kStatementSize];
  CutTextField(original, statement);
  TracePrintf(kParseQAccess, kTraceDetailFlag, "cmd_buffer before prepare is:%s\n", statement);
  // Has to come before StatementOptions, so that a user list or an account written with blanks is
  // not split into several options.
  parse_PrepareComma(statement, "MSGAUTHUSERS");
  parse_PrepareSpace(statement, "MSGACCOUNT");
  TracePrintf(kParseQAccess, kTraceDetailFlag, "cmd_buffer is:%s\n", statement);

  AGFCISetQAccess entry;
  bool hasUsers = false;
  bool hasAccount = false;
  bool hasAccess = false;
  int status = kStatusNone;
  for (const std::string& option : StatementOptions(statement)) {
    char keyword[kKeywordSize];
    char value[kValueSize];
    // One token that is no option, such as BARE, drops the whole statement, while an unknown
    // keyword is only reported.
    if (!SplitOption(option, keyword, value, kInvalid, "unknown or not specified", qaccessTakesName)) return;
    switch (FirstAgreeing(keyword, kQAccessKeywords)) {
      case 0:
        if (value[0] == '\0') {
          Report(kInvalid, "NAME", "No queue mask was specified");
          return;
        }
        if (!SetTextField(entry.strQName, value)) {
          ReportTooLong(kInvalid, "NAME", value, 48);
          return;
        }
        break;
      case 1:
        // An empty list leaves hasUsers false and is reported after the loop as missing.
        if (value[0] == '\0') break;
        if (!SetTextField(entry.strMsgAuthUsers, value)) {
          ReportTooLong(kInvalid, "MSGAUTHUSERS", value, 255);
          return;
        }
        hasUsers = true;
        break;
      case 2:
        if (value[0] == '\0' || !parse_checkAuthAccount(value)) break;
        // A cut account would name another user: refuse it.
        if (!SetTextField(entry.strMsgAccount, value)) {
          ReportTooLong(kInvalid, "MSGACCOUNT", value, 20);
          return;
        }
        hasAccount = true;
        break;
      case 3: {
        // Runs parallel to the names below. The first match wins, so D means DESC, while DEL
        // reaches DELETE.
        const int levels[] = {kMsgAccessNone, kMsgAccessDesc, kMsgAccessRetry, kMsgAccessData, kMsgAccessDelete};
        const int which = FirstAgreeing(value, {"NONE", "DESC", "RETRY", "DATA", "DELETE"});
        // An unknown level is not reported here: hasAccess stays false and the check after the
        // loop reports it.
        if (which < 0) break;
        entry.iMsgAccess = levels[which];
        hasAccess = true;
        TracePrintf(kParseQAccess, kTraceDetailFlag, "MSGACCESS is :[%s], iMsgAccess is:[%d]\n", value,
                    entry.iMsgAccess);
        break;
      }
      case 4:
      case 5:
        // Only the first MGRNAME or GROUP names the owner.
        if (entry.iOwnerType != kOwnerNone) break;
        if (!SetTextField(entry.strOwner, value)) {
          ReportTooLong(kInvalid, Agrees(keyword, "MGRNAME") ? "MGRNAME" : "GROUP", value, 48);
          return;
        }
        entry.iOwnerType = Agrees(keyword, "MGRNAME") ? kOwnerManager : kOwnerGroup;
        break;
      case 6:
        switch (FirstAgreeing(value, {"ADD", "DELETE"})) {
          case 0: status = kStatusAdd; break;
          case 1: status = kStatusDelete; break;
          default:
            Report(kInvalid, value, " for STATUS. Specify ADD|DELETE");
            return;
        }
        entry.iStatus = 1;
        break;
      default: Report(114, keyword);
    }
  }

  // All three are tested before returning, so one statement can give up to three messages.
  if (!hasAccess) Report(kInvalid, original, "MSGACCESS Must specify NONE|DESC|RETRY|DATA|DELETE");
  if (!hasUsers) Report(kInvalid, original, "MSGAUTHUSERS Must specify MSGAUTHUSERS parameter");
  if (!hasAccount) Report(kInvalid, original, "MSGACCOUNT must specify like VXAGENT|UIUSER|USER=userid");
  if (!hasAccess || !hasUsers || !hasAccount) return;
  // Reached only by a statement that is otherwise complete, so a missing owner is not reported
  // along with the three above.
  if (entry.iOwnerType == kOwnerNone) {
    Report(58, entry.strQName, "SET QACCESS");
    return;
  }
  switch (status) {
    case kStatusAdd:
      // A result of 0 covers an entry that already exists and also an owner that is not defined.
      if (pAGFBaseContainer->insertQAccessInfo(entry) == 0) Report(115, entry.strQName);
      break;
    case kStatusDelete:
      if (pAGFBaseContainer->removeQAccessInfo(entry) == 0) Report(116, entry.strQName);
      break;
    // Without STATUS the entry is added if it is new and overwritten if it is there.
    default: pAGFBaseContainer->modifyQAccessInfo(entry);
  }
}

}  // namespace zvx
