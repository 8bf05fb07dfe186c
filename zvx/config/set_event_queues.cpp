// SET EVENTQIN, SET EVENTQOUT and SET EVENTLOG: the event queues read and
// copied for a manager or group, and the event-log history file.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zvx/config/command_file.h"
#include "zvx/config/statement_options.h"
#include "zvx/runtime/trace.h"

namespace zvx {

namespace {

TracePoint kEventLog = RAS1_POINT("zvxcfge", "parse_EventLog");
constexpr int kOptionSize = 64;
constexpr int kEventLogOptionSize = 400;
constexpr int kEventQInvalid = 80;
constexpr int kEventLogInvalid = 105;
// Keeps the blanks of the archive options inside one option while the
// statement is cut at blanks.
constexpr char kBlankStandIn = 0x7F;

// The keywords of SET EVENTQIN and SET EVENTQOUT in the order they are tried:
// PERFMQ is the spelling of the monitored object's description, and names the
// performance queue as PERFVX.
constexpr const char* kEventQKeywords[] = {"MGRNAME", "GROUP", "QMGRQ", "CHANNELQ", "PERFVX", "LOGGERQ", "PERFMQ"};

constexpr const char* kEventLogKeywords[] = {"SIZE", "DIR", "ARCHIVEFILE", "ARCHIVEOPTS"};

// All but SIZE take a directory, a file name or the archive program's options.
bool eventLogTakesName(const char* keyword) { return FirstAgreeing(keyword, kEventLogKeywords) > 0; }

// Sets one queue name of the set; an empty or too long name leaves it unchanged.
void setQueueName(const char* suffix, const char* keyword, const char* value, AGFCISetEventQ& set,
                  int (AGFCISetEventQ::*setter)(const char*)) {
  if (value[0] == '\0') {
    Report(kEventQInvalid, suffix, keyword, " value not specified");
  } else if (!(set.*setter)(value)) {
    Report(kEventQInvalid, suffix, value, " value longer than 48 characters");
  }
}

}  // namespace

void parse_EventQ(char* statement, int kind) {
  const char* suffix = kind == 1 ? "IN" : "OUT";
  std::unique_ptr<AGFCISetEventQ> set(kind == 1 ? static_cast<AGFCISetEventQ*>(new AGFCISetEventQIn)
                                                : static_cast<AGFCISetEventQ*>(new AGFCISetEventQOut));
  if (set == nullptr) {
    Report(3, kind == 1 ? "AGFCISetEventQIn" : "AGFCISetEventQOut");
    return;
  }
  for (const std::string& option : StatementOptions(statement)) {
    char keyword[kOptionSize];
    char value[kOptionSize];
    const int tokenKind = parse_token(option.c_str(), keyword, sizeof keyword, value, sizeof value);
    if (tokenKind == kTokenNoOption) {
      Report(kEventQInvalid, suffix, option.c_str(), "unknown or not spcified");
      continue;
    }
    if (tokenKind == kTokenTooLong) {
      Report(kEventQInvalid, suffix, option.c_str(), " value too long");
      continue;
    }
    const int which = FirstAgreeing(keyword, kEventQKeywords);
    // Every option of the statement names a manager, a group or a queue.
    if (tokenKind == kTokenSecondOpen && which >= 0) {
      Report(kEventQInvalid, suffix, option.c_str(), " malformed option");
      continue;
    }
    switch (which) {
      case 0:
      case 1: {
        const bool manager = Agrees(keyword, "MGRNAME");
        if (set->GetOwnerType() != kOwnerNone) {
          Report(kEventQInvalid, suffix, "MGRNAME or GROUP have been defined before.",
                 manager ? "this MGRNAME is ignored" : "this GROUP is ignored");
          break;
        }
        if (!manager && value[0] == '\0') {
          Report(kEventQInvalid, suffix, keyword, " value not specified");
          return;
        }
        if (!set->SetOwner(value)) {
          Report(kEventQInvalid, suffix, value, " value longer than 48 characters");
          return;
        }
        set->SetOwnerType(manager ? kOwnerManager : kOwnerGroup);
        break;
      }
      case 2: setQueueName(suffix, keyword, value, *set, &AGFCISetEventQ::SetQMgrEventQ); break;
      case 3: setQueueName(suffix, keyword, value, *set, &AGFCISetEventQ::SetChannelEventQ); break;
      case 4:
      case 6: setQueueName(suffix, keyword, value, *set, &AGFCISetEventQ::SetPerfEventQ); break;
      case 5: setQueueName(suffix, keyword, value, *set, &AGFCISetEventQ::SetLoggerEventQ); break;
      default: Report(81, suffix, keyword);
    }
  }

  const char* owner = set->GetOwner();
  bool matched = false;
  if (set->GetOwnerType() == kOwnerManager) {
    for (AGFCISetManager* manager : pAGFBaseContainer->SetManagers) {
      if (!manager->IsNamed(owner)) continue;
      manager->SetEvtQs(*set, kind);
      matched = true;
    }
    if (!matched) Report(86, suffix, "MGRNAME ", owner, suffix);
  } else if (set->GetOwnerType() == kOwnerGroup) {
    for (AGFCISetGroup* group : pAGFBaseContainer->SetGroups) {
      if (std::strcmp(group->Name, owner) != 0) continue;
      group->SetEvtQs(*set, kind);
      matched = true;
    }
    if (!matched) Report(86, suffix, "GROUP ", owner, suffix);
  } else {
    Report(58, "for SET EVENTQ", suffix);
  }
}

void parse_EventQIn(char* statement) { parse_EventQ(statement, 1); }

void parse_EventQOut(char* statement) { parse_EventQ(statement, 2); }

void parse_EventLog(char* statement) {
  if (char* at = std::strstr(statement, "ARCHIVEOPTS")) {
    char* open = std::strchr(at, '(');
    char* close = open != nullptr ? std::strchr(open, ')') : nullptr;
    if (close != nullptr) {
      for (char* p = open; p < close; ++p) {
        if (*p == ' ') *p = kBlankStandIn;
      }
    } else {
      Report(kEventLogInvalid, "ARCHIVEOPTS", "unknown or not specified");
    }
  }
  AGFBaseContainer& container = *pAGFBaseContainer;
  for (const std::string& option : StatementOptions(statement)) {
    char keyword[kOptionSize];
    char value[kEventLogOptionSize];
    if (!SplitOption(option, keyword, value, kEventLogInvalid, "unknown or not specified", eventLogTakesName)) {
      continue;
    }
    if (value[0] == '\0') {
      Report(kEventLogInvalid, keyword, " value not specified. Default is taken.");
      continue;
    }
    switch (FirstAgreeing(keyword, kEventLogKeywords)) {
      case 0: {
        // Read as "%d" reads it; one past 32 bits is refused as a bad size.
        int size = 0;
        if (ReadNumber(value, size) != NumberRead::kNumber || size < 0) {
          Report(kEventLogInvalid, value, "for SIZE. Default is taken.");
        } else {
          container.EventLogSize = size;
        }
        break;
      }
      case 1: container.EventLogDir = value; break;
      case 2: container.ArchiveFile = value; break;
      case 3:
        for (char* p = value; *p != '\0'; ++p) {
          if (*p == kBlankStandIn) *p = ' ';
        }
        TracePrintf(kEventLog, kTraceFlow, "ARCHIVE OPTIONS : %s\n", value);
        container.ArchiveOpts = value;
        break;
      default: Report(kEventLogInvalid, keyword, " is not supported.");
    }
  }
}

}  // namespace zvx
