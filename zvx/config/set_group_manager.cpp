// SET GROUP and SET MANAGER: named sets of monitoring settings, and the queue
// manager to monitor built from one of them.
#include <cstring>
#include <string>
#include <vector>

#include "agf/error_output.h"
#include "zvx/config/command_file.h"
#include "zvx/config/statement_options.h"
#include "zvx/runtime/config_text.h"
#include "zvx/runtime/trace.h"

namespace zvx {

namespace {

TracePoint kFindGrp = RAS1_POINT("zvxcfgg", "find_grp");
TracePoint kFindMgr = RAS1_POINT("zvxcfgg", "find_mgr");
TracePoint kParseManager = RAS1_POINT("zvxcfgg", "parse_manager");

constexpr int kOptionSize = 80;
constexpr int kGroupInvalid = 29;
constexpr int kGroupUnsupported = 30;
constexpr int kManagerInvalid = 32;
constexpr int kManagerUnsupported = 33;

// The messages of one statement: option invalid, setting not supported.
struct StatementMessages {
  int invalid;
  int unsupported;
};

// A number setting, read as "%d" reads it and not range-checked: a value that
// does not begin with a number leaves it unchanged; one past 32 bits is
// refused rather than wrapped.
void setNumber(const StatementMessages& messages, const char* keyword, const char* value, int32_t& setting) {
  int number = 0;
  switch (ReadNumber(value, number)) {
    case NumberRead::kNumber: setting = number; break;
    case NumberRead::kPast32Bits: ReportPast32Bits(messages.invalid, keyword, value); break;
    case NumberRead::kNone: break;
  }
}

void setYesNo(const StatementMessages& messages, const char* value, int32_t& setting, const char* reason) {
  switch (FirstAgreeing(value, {"YES", "NO"})) {
    case 0: setting = 1; break;
    case 1: setting = 0; break;
    default: Report(messages.invalid, value, reason);
  }
}

// The settings that SET GROUP and SET MANAGER share. Returns false when the
// keyword is not one of them.
bool applySharedSetting(const StatementMessages& messages, int which, const char* value,
                        AGFCIResettableSettings& settings, char (&rqModel)[49], const char* accountReason) {
  switch (which) {
    case 0: setNumber(messages, "AGGRHIST", value, settings.AggrHist); return true;
    case 1:
      switch (FirstAgreeing(value, {"REMOVE", "BROWSE", "NO"})) {
        case 0: settings.Events = kEventsRemove; break;
        case 1: settings.Events = kEventsBrowse; break;
        case 2: settings.Events = kEventsNo; break;
        default: Report(messages.invalid, value, "for EVENTS. Specify REMOVE|BROWSE|NO");
      }
      return true;
    case 2:
      if (value[0] == '\0' || !SetTextField(settings.Hlq, value)) {
        // The group's reason has no leading blank, the manager's has one.
        Report(messages.invalid, value, &" for HLQ. HLQ must have 1 to 8 characters"[messages.invalid == kGroupInvalid]);
      }
      return true;
    case 3: setNumber(messages, "MAXEVENT", value, settings.MaxEvent); return true;
    case 4:
      switch (FirstAgreeing(value, {"NONE", "DESC", "RETRY", "DATA", "DELETE", "USEQACCESS"})) {
        case 0: settings.MsgAccess = kMsgAccessNone; break;
        case 1: settings.MsgAccess = kMsgAccessDesc; break;
        case 2: settings.MsgAccess = kMsgAccessRetry; break;
        case 3: settings.MsgAccess = kMsgAccessData; break;
        case 4: settings.MsgAccess = kMsgAccessDelete; break;
        case 5: settings.MsgAccess = kMsgAccessUseQAccess; break;
        default: Report(messages.invalid, value, "for MSGACCESS. Specify NONE|DESC|RETRY|DATA|DELETE|USEQACCESS");
      }
      return true;
    case 5: setNumber(messages, "RETAINHIST", value, settings.RetainHist); return true;
    case 6: setNumber(messages, "ERRLOGMAX", value, settings.ErrLogMax); return true;
    case 7: setNumber(messages, "ERRLOGCYCLE", value, settings.ErrLogCycle); return true;
    case 8:
      if (value[0] == '\0' || !SetTextField(rqModel, value)) {
        Report(messages.invalid, value, "for RQMODEL. RQMODEL must have 1 to VX_Q_NAME_LENGTH characters");
      }
      return true;
    case 9:
      if (!SetTextField(settings.ActionAuthUsers, value)) ReportTooLong(messages.invalid, "ACTIONAUTHUSERS", value, 255);
      return true;
    case 10:
      if (value[0] != '\0' && !parse_checkAuthAccount(value)) {
        Report(messages.invalid, value, accountReason);
      } else if (!SetTextField(settings.ActionAccount, value)) {
        // A cut account would name another user: refuse it.
        ReportTooLong(messages.invalid, "ACTIONACCOUNT", value, 17);
      }
      return true;
    case 11:
    case 12: {
      int32_t& info = which == 11 ? settings.AccountingInfo : settings.StatisticsInfo;
      switch (FirstAgreeing(value, {"NO", "REMOVE", "BROWSE"})) {
        case 0: info = kInfoNo; break;
        case 1: info = kInfoRemove; break;
        case 2: info = kInfoBrowse; break;
        default: Report(messages.unsupported, value);
      }
      return true;
    }
    case 13: setNumber(messages, "RECENTACCOUNTINGSAMPLES", value, settings.RecentAccountingSamples); return true;
    case 14: setNumber(messages, "RECENTSTATISTICSSAMPLES", value, settings.RecentStatisticsSamples); return true;
    default: return false;
  }
}

void reportNotSupported(int message, const char* keyword) {
  Report(message, keyword);
  agf::printStandardOutput("======> %s <===== not supported\n                  option ignored\n", keyword);
}

void prepareLists(char* statement) {
  parse_PrepareComma(statement, "ACTIONAUTHUSERS");
  parse_PrepareSpace(statement, "ACTIONACCOUNT");
}

// The group keywords in the order they are tried.
constexpr const char* kGroupKeywords[] = {
    "NAME", "DEFAULT", "COMMAND", "AGGRHIST", "EVENTS", "HLQ", "ICYCLE", "LIKE", "MAXEVENT", "MSGACCESS",
    "RETAINHIST", "ERRLOGMAX", "ERRLOGCYCLE", "ROUTE", "REMOTEQ", "RUSERID", "RQMODEL", "ACTIONAUTHUSERS",
    "ACTIONACCOUNT", "ACCOUNTINGINFO", "STATISTICSINFO", "RECENTACCOUNTINGSAMPLES", "RECENTSTATISTICSSAMPLES"};
enum GroupKeyword {
  kGName, kGDefault, kGCommand, kGAggrHist, kGEvents, kGHlq, kGICycle, kGLike, kGMaxEvent, kGMsgAccess,
  kGRetainHist, kGErrLogMax, kGErrLogCycle, kGRoute, kGRemoteQ, kGRUserId, kGRqModel, kGActionAuthUsers,
  kGActionAccount, kGAccountingInfo, kGStatisticsInfo, kGRecentAccounting, kGRecentStatistics
};

int sharedIndexOfGroupKeyword(int keyword) {
  switch (keyword) {
    case kGAggrHist: return 0;
    case kGEvents: return 1;
    case kGHlq: return 2;
    case kGMaxEvent: return 3;
    case kGMsgAccess: return 4;
    case kGRetainHist: return 5;
    case kGErrLogMax: return 6;
    case kGErrLogCycle: return 7;
    case kGRqModel: return 8;
    case kGActionAuthUsers: return 9;
    case kGActionAccount: return 10;
    case kGAccountingInfo: return 11;
    case kGStatisticsInfo: return 12;
    case kGRecentAccounting: return 13;
    case kGRecentStatistics: return 14;
    default: return -1;
  }
}

// The group options whose value is a name, a mask or a user list.
bool groupTakesName(const char* keyword) {
  switch (FirstAgreeing(keyword, kGroupKeywords)) {
    case kGName:
    case kGHlq:
    case kGLike:
    case kGRqModel:
    case kGActionAuthUsers:
    case kGActionAccount: return true;
    default: return false;
  }
}

}  // namespace

AGFCISetGroup find_grp(const char* name, int* found) {
  AGFCISetGroup* group = pAGFBaseContainer->findGroup(name);
  if (group != nullptr) {
    *found = 1;
    TracePrintf(kFindGrp, kTraceFlow, "find_grp exit %x\n", 1);
    return *group;
  }
  TracePrintf(kFindGrp, kTraceFlow, "find_grp Exit %x\n", 0);
  return pAGFBaseContainer->defaultGroup();
}

AGFCISetManager find_mgr(const char* name, int* found) {
  AGFCISetManager* manager = pAGFBaseContainer->findManager(name);
  TracePrintf(kFindMgr, kTraceFlow, "find_mgr, Exit %x\n", manager != nullptr);
  if (manager != nullptr) {
    *found = 1;
    return *manager;
  }
  return AGFCISetManager();
}

bool IsQueueManagerName(const char* name) {
  const std::size_t length = std::strlen(name);
  if (length == 0 || length > 48) return false;
  for (const char* p = name; *p != '\0'; ++p) {
    const char c = *p;
    const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letterOrDigit && c != '.' && c != '/' && c != '_' && c != '%') return false;
  }
  return true;
}

int validate_name(const char* name) {
  if (std::strchr(name, '*') != nullptr && std::strlen(name) > 1) return 1;
  for (const AGFCISetManager* manager : pAGFBaseContainer->SetManagers) {
    if (std::strcmp(manager->Name, name) == 0) return 2;
  }
  return 0;
}

void parse_group(char* statement, int like, const char* likeName) {
  const StatementMessages messages{kGroupInvalid, kGroupUnsupported};
  char original[kStatementSize];
  CutTextField(original, statement);

  AGFCISetGroup entry;
  if (like == 1) {
    int found = 0;
    entry = find_grp(likeName, &found);
    if (!found) {
      Report(31, likeName);
      return;
    }
  } else {
    entry = pAGFBaseContainer->defaultGroup();
  }
  prepareLists(statement);

  for (const std::string& option : StatementOptions(statement)) {
    char keyword[kOptionSize];
    char value[kOptionSize];
    if (!SplitOption(option, keyword, value, kGroupInvalid, "unknown or not spcified", groupTakesName)) continue;
    const int which = FirstAgreeing(keyword, kGroupKeywords);
    switch (which) {
      case kGName: {
        if (value[0] == '\0') {
          Report(kGroupInvalid, "", "No group name was specified");
          return;
        }
        if (std::strlen(value) >= sizeof entry.Name) {
          ReportTooLong(messages.invalid, "NAME", value, 48);
          return;
        }
        // A group already defined: the statement goes on from a copy of it.
        if (AGFCISetGroup* defined = pAGFBaseContainer->findGroup(value)) entry = *defined;
        SetTextField(entry.Name, value);
        break;
      }
      case kGDefault: setYesNo(messages, value, entry.Default, " for DEFAULT. Specify YES|NO"); break;
      case kGCommand: setYesNo(messages, value, entry.Command, " for COMMAND. Specify YES|NO"); break;
      case kGICycle: Report(kGroupUnsupported, "ICYCLE"); break;
      case kGLike:
        if (like == 0) {
          parse_group(original, 1, value);
          return;
        }
        break;
      case kGRoute: Report(kGroupUnsupported, "ROUTE"); break;
      case kGRemoteQ: Report(kGroupUnsupported, "REMOTEQ"); break;
      case kGRUserId: Report(kGroupUnsupported, "RUSERID"); break;
      default:
        if (!applySharedSetting(messages, sharedIndexOfGroupKeyword(which), value, entry.Settings, entry.RqModel,
                                "for ACTIONACCOUNT. ACTIONACCOUNT must specify VXAGENT/UIUSER/USER=userid")) {
          reportNotSupported(kGroupUnsupported, keyword);
        }
    }
  }

  if (entry.Default == 1) pAGFBaseContainer->SetDefaultGroup(entry);
  auto* appended = new AGFCISetGroup(entry);
  if (appended == nullptr) {
    Report(3, "AGFCISetGroup");
    return;
  }
  pAGFBaseContainer->SetGroups.push_back(appended);
}

namespace {

enum ManagerKeyword {
  kMName, kMRemote, kMAggrHist, kMActive, kMGroup, kMStatus, kMEvents, kMHlq, kMICycle, kMLike, kMMaxEvent,
  kMMsgAccess, kMCommand, kMNickname, kMRetainHist, kMSysName, kMErrLogCycle, kMErrLogMax, kMRqModel,
  kMActionAuthUsers, kMActionAccount, kMAccountingInfo, kMStatisticsInfo, kMRecentAccounting, kMRecentStatistics
};

constexpr const char* kManagerKeywords[] = {
    "NAME", "REMOTE", "AGGRHIST", "ACTIVE", "GROUP", "STATUS", "EVENTS", "HLQ", "ICYCLE", "LIKE", "MAXEVENT",
    "MSGACCESS", "COMMAND", "NICKNAME", "RETAINHIST", "SYSNAME", "ERRLOGCYCLE", "ERRLOGMAX", "RQMODEL",
    "ACTIONAUTHUSERS", "ACTIONACCOUNT", "ACCOUNTINGINFO", "STATISTICSINFO", "RECENTACCOUNTINGSAMPLES",
    "RECENTSTATISTICSSAMPLES"};

int managerKeyword(const char* keyword) { return FirstAgreeing(keyword, kManagerKeywords); }

// The manager options whose value is a name, a mask or a user list.
bool managerTakesName(const char* keyword) {
  switch (managerKeyword(keyword)) {
    case kMName:
    case kMGroup:
    case kMHlq:
    case kMLike:
    case kMNickname:
    case kMRqModel:
    case kMActionAuthUsers:
    case kMActionAccount: return true;
    default: return false;
  }
}

// The statement with its list values kept one option each.
void prepareManagerStatement(char (&statement)[kStatementSize], const char* original) {
  CutTextField(statement, original);
  TracePrintf(kParseManager, kTraceDetailFlag, "SET MANAGER command line is :[%s]\n", statement);
  parse_PrepareComma(statement, "ACTIONAUTHUSERS");
  TracePrintf(kParseManager, kTraceDetailFlag, "SET MANAGER command line is :[%s]\n", statement);
  parse_PrepareSpace(statement, "ACTIONACCOUNT");
  TracePrintf(kParseManager, kTraceDetailFlag, "SET MANAGER command line is :[%s]\n", statement);
}

int sharedIndexOfManagerKeyword(int keyword) {
  switch (keyword) {
    case kMAggrHist: return 0;
    case kMEvents: return 1;
    case kMHlq: return 2;
    case kMMaxEvent: return 3;
    case kMMsgAccess: return 4;
    case kMRetainHist: return 5;
    case kMErrLogMax: return 6;
    case kMErrLogCycle: return 7;
    case kMRqModel: return 8;
    case kMActionAuthUsers: return 9;
    case kMActionAccount: return 10;
    case kMAccountingInfo: return 11;
    case kMStatisticsInfo: return 12;
    case kMRecentAccounting: return 13;
    case kMRecentStatistics: return 14;
    default: return -1;
  }
}

// Whether an option that could not be split is a NAME option.
bool namesNameOption(const std::string& option) {
  const std::size_t open = option.find('(');
  if (open == std::string::npos || open == 0 || open >= static_cast<std::size_t>(kOptionSize)) return false;
  const std::string keyword = option.substr(0, open);
  return managerKeyword(keyword.c_str()) == kMName;
}

// A NAME of the statement was refused: the entry keeps the name it had, and an
// entry left without one names no queue manager (not the default one).
void refuseName(AGFCISetManager& entry, const char* what) {
  TracePrintf(kParseManager, kTraceErrorFlag, "SET MANAGER name %s refused\n", what);
  if (entry.Name[0] == '\0') entry.NameRefused = 1;
}

// How one reading of a SET MANAGER statement ended.
enum class Reading { kComplete, kReplaced, kIgnored };

// Applies the options of the statement to entry. GROUP rebuilds the entry from
// the group and reads the statement again without GROUP; LIKE starts the
// statement over from the named manager. Both give kReplaced: the reading that
// saw them ends there.
Reading readManagerOptions(const char* original, AGFCISetManager& entry, int like, bool groupTaken) {
  const StatementMessages messages{kManagerInvalid, kManagerUnsupported};
  char statement[kStatementSize];
  prepareManagerStatement(statement, original);

  for (const std::string& option : StatementOptions(statement)) {
    char keyword[kOptionSize];
    char value[kOptionSize];
    if (!SplitOption(option, keyword, value, kManagerInvalid, " unknown", managerTakesName)) {
      // A NAME that could not be read names no queue manager: never the
      // default one instead.
      if (namesNameOption(option)) refuseName(entry, option.c_str());
      continue;
    }
    const int which = managerKeyword(keyword);
    switch (which) {
      case kMName:
        if (validate_name(value) == 1) {
          // A mask: the entry keeps its former name.
          Report(35);
        } else if (std::strlen(value) >= sizeof entry.Name) {
          ReportTooLong(messages.invalid, "NAME", value, 48);
          refuseName(entry, value);
        } else if (value[0] != '\0' && std::strcmp(value, "*") != 0 && !IsQueueManagerName(value)) {
          // No queue manager has such a name (NAME(QM1)) gives "QM1)"): none
          // is monitored in its place.
          Report(messages.invalid, value, " for NAME. No queue manager can have this name");
          refuseName(entry, value);
        } else {
          SetTextField(entry.Name, value);
          entry.NameRefused = 0;
        }
        break;
      case kMRemote: setYesNo(messages, value, entry.Remote, "for REMOTE. Specify YES|NO"); break;
      case kMActive: setYesNo(messages, value, entry.Active, "for ACTIVE. Specify YES|NO"); break;
      case kMGroup: {
        if (groupTaken) break;
        groupTaken = true;
        AGFCISetGroup* group = pAGFBaseContainer->findGroup(value);
        if (group == nullptr) break;
        entry = AGFCISetManager(*group);
        return readManagerOptions(original, entry, like, true) == Reading::kIgnored ? Reading::kIgnored
                                                                                  : Reading::kReplaced;
      }
      case kMStatus:
        switch (FirstAgreeing(value, {"ADD", "DELETE", "RESET"})) {
          case 0: entry.Status = kStatusAdd; break;
          case 1: entry.Status = kStatusDelete; break;
          case 2: entry.Status = kStatusReset; break;
          default: Report(kManagerInvalid, value, " for STATUS. Specify ADD|DELETE|RESET");
        }
        break;
      case kMICycle: Report(kManagerUnsupported, "ICYCLE"); break;
      case kMLike:
        if (like == 0) {
          char copy[kStatementSize];
          CutTextField(copy, original);
          parse_manager(copy, 1, value);
          return Reading::kIgnored;
        }
        break;
      case kMCommand: setYesNo(messages, value, entry.Command, " for COMMAND. Specify YES|NO"); break;
      case kMNickname:
        if (!SetTextField(entry.Nickname, value)) ReportTooLong(messages.invalid, "NICKNAME", value, 48);
        break;
      case kMSysName: Report(kManagerUnsupported, "SYSNAME"); break;
      default:
        if (!applySharedSetting(messages, sharedIndexOfManagerKeyword(which), value, entry.Settings, entry.RqModel,
                                "for ACTIONACCOUNT. ACCTIONACCOUNT must specify VXAGENT/UIUSER/USER=userid")) {
          reportNotSupported(kManagerUnsupported, keyword);
        }
    }
  }
  return Reading::kComplete;
}

// The defined manager a statement's entry refers to. An entry without a name
// refers only to a manager without a name, never to one by its empty nickname.
AGFCISetManager* definedManager(const AGFCISetManager& entry) {
  if (entry.Name[0] != '\0') return pAGFBaseContainer->findManager(entry.Name);
  for (AGFCISetManager* manager : pAGFBaseContainer->SetManagers) {
    if (manager->Name[0] == '\0') return manager;
  }
  return nullptr;
}

void appendManager(const AGFCISetManager& entry) {
  auto* appended = new AGFCISetManager(entry);
  if (appended == nullptr) {
    Report(3, "AGFCISetManager");
    return;
  }
  pAGFBaseContainer->SetManagers.push_back(appended);
}

}  // namespace

void parse_manager(char* statement, int like, const char* likeName) {
  AGFCISetManager entry;
  if (like == 1) {
    int found = 0;
    entry = find_mgr(likeName, &found);
    if (!found) {
      Report(34, likeName);
      return;
    }
    entry.NameRefused = 0;
  }
  if (readManagerOptions(statement, entry, like, false) == Reading::kIgnored) return;
  if (entry.NameRefused) {
    // As the first entry it stops start-up; after one it would merge into a
    // manager it does not name, so it is dropped.
    if (pAGFBaseContainer->SetManagers.empty()) appendManager(entry);
    return;
  }

  AGFCISetManager* defined = definedManager(entry);
  switch (entry.Status) {
    case kStatusNone:
      if (defined != nullptr) {
        defined->Modify(entry);
        return;
      }
      break;
    case kStatusAdd:
      if (defined != nullptr) {
        Report(36, entry.Name);
        return;
      }
      break;
    case kStatusReset:
      if (defined != nullptr) defined->Reset();
      return;
    default:
      // STATUS(DELETE): the statement's entry is dropped; the configuration stays.
      return;
  }
  appendManager(entry);
}

void RefuseManagerStatement() {
  if (!pAGFBaseContainer->SetManagers.empty()) return;
  AGFCISetManager entry;
  entry.NameRefused = 1;
  appendManager(entry);
}

}  // namespace zvx
