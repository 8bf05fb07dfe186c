// SET QUEUE and SET CHANNEL: the queue and channel masks monitored for a
// manager or a group.
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "zvx/config/command_file.h"
#include "zvx/config/statement_options.h"
#include "zvx/runtime/config_text.h"

namespace zvx {

namespace {

constexpr int kOptionSize = 64;
constexpr int kQueueInvalid = 44;
constexpr int kChannelInvalid = 45;

// What both statements gather before they end.
struct MaskStatement {
  bool named = false;
  bool ignored = false;
  int status = kStatusNone;
};

// The keywords of both statements in the order they are tried (SET CHANNEL
// has the first four).
constexpr const char* kQueueKeywords[] = {"NAME", "MGRNAME", "GROUP", "STATUS", "QDEFTYPE", "STATISTICS"};
constexpr std::span<const char* const> kChannelKeywords(kQueueKeywords, 4);

// NAME, MGRNAME and GROUP take a name or a mask, in both statements.
bool maskOptionTakesName(const char* keyword) {
  const int which = FirstAgreeing(keyword, kQueueKeywords);
  return which >= 0 && which <= 2;
}

// NAME, MGRNAME, GROUP and STATUS, common to both statements. Returns false
// when the keyword index is none of them.
template <std::size_t NameSize>
bool applyMaskOption(int which, const char* value, int invalid, const char* emptyReason, char (&name)[NameSize],
                     char (&owner)[49], int32_t& ownerType, int32_t& statusGiven, MaskStatement& statement) {
  switch (which) {
    case 0:
      if (value[0] == '\0') {
        Report(invalid, "", emptyReason);
        statement.ignored = true;
      } else if (!SetTextField(name, value)) {
        ReportTooLong(invalid, "NAME", value, static_cast<int>(NameSize - 1));
        statement.ignored = true;
      } else {
        statement.named = true;
      }
      return true;
    case 1:
    case 2:
      // Only the first MGRNAME or GROUP of a statement names the owner.
      if (ownerType != kOwnerNone) return true;
      if (!SetTextField(owner, value)) {
        ReportTooLong(invalid, which == 1 ? "MGRNAME" : "GROUP", value, 48);
        statement.ignored = true;
        return true;
      }
      ownerType = which == 1 ? kOwnerManager : kOwnerGroup;
      return true;
    case 3:
      switch (FirstAgreeing(value, {"ADD", "DELETE"})) {
        case 0: statement.status = kStatusAdd; statusGiven = 1; break;
        case 1: statement.status = kStatusDelete; statusGiven = 1; break;
        default: Report(invalid, value, " for STATUS. Specify ADD|DELETE");
      }
      return true;
    default: return false;
  }
}

// One QDEFTYPE value's bit, or 0 when it is none of the three kinds.
int definitionKind(const char* value) {
  switch (FirstAgreeing(value, {"PREDEFINED", "PERMDYN", "TEMPDYN"})) {
    case 0: return kQDefPredefined;
    case 1: return kQDefPermDyn;
    case 2: return kQDefTempDyn;
    default: return 0;
  }
}

// QDEFTYPE with one value, or two when the next word is a second one (the
// reader turned the comma of the list into a blank). Returns whether the next
// word was consumed.
bool applyQDefType(const char* value, const std::string* next, int32_t& qdeftype) {
  std::string second;
  bool consumed = false;
  if (next != nullptr) {
    second = next->substr(0, next->find(')'));
    consumed = Agrees(second.c_str(), "PREDEFINED") || Agrees(second.c_str(), "PERMDYN") ||
               (Agrees(second.c_str(), "TEMPDYN") && !Agrees(value, "TEMPDYN"));
  }
  if (consumed) {
    const int first = definitionKind(value);
    const int other = definitionKind(second.c_str());
    if (first != 0 && other != 0 && first != other) {
      qdeftype = first | other;
    } else {
      Report(kQueueInvalid, value, "QDEFTYPE ERROR ON MULTIPLE SELECTIONS. Not a valid combination of parameters");
    }
    return true;
  }
  switch (FirstAgreeing(value, {"PREDEFINED", "PERMDYN", "TEMPDYN", "ALL"})) {
    case 0: qdeftype = kQDefPredefined; break;
    case 1: qdeftype = kQDefPermDyn; break;
    case 2: qdeftype = kQDefTempDyn; break;
    case 3: qdeftype = kQDefAll; break;
    default: Report(kQueueInvalid, value, "for QDEFTYPE. Specify PREDEFINED|PERMDYN|TEMPDYN|ALL");
  }
  return false;
}


// The messages that end a SET QUEUE or SET CHANNEL statement.
struct MaskMessages {
  int invalid;
  const char* emptyReason;
  const char* statementName;
  int existsAtAdd;
  int missingAtDelete;
};
constexpr MaskMessages kQueueMessages{kQueueInvalid, "No queue mask was specified", "SET QUEUE", 46, 48};
constexpr MaskMessages kChannelMessages{kChannelInvalid, "No channel mask was specified", "SET CHANNEL", 47, 49};

// Adds, changes or removes the statement's entry by its status; `again` handles
// an entry given again without status.
template <typename Entry, typename Again>
void endMaskStatement(const Entry& entry, const MaskStatement& state, const MaskMessages& messages,
                      int (*findIndex)(const Entry&, int*), Again again) {
  if (state.ignored) return;
  if (!state.named) {
    Report(messages.invalid, "", messages.emptyReason);
    return;
  }
  if (entry.OwnerType == kOwnerNone) {
    Report(58, entry.Name, messages.statementName);
    return;
  }
  int found = 0;
  const int index = findIndex(entry, &found);
  if (state.status == kStatusDelete) {
    if (found) {
      entry.Remove(index);
    } else {
      Report(messages.missingAtDelete, entry.Name);
    }
  } else if (!found) {
    entry.insert();
  } else if (state.status == kStatusAdd) {
    Report(messages.existsAtAdd, entry.Name);
  } else {
    again(index);
  }
}

}  // namespace

namespace {
// Position of the first entry of the global list with the same name and owner.
template <typename Entry>
int findByNameAndOwner(const AGFCISharedList<Entry>& list, const Entry& entry, int* found) {
  for (int i = 0; i < list.entries(); ++i) {
    if (std::strcmp(list.at(i)->Name, entry.Name) == 0 && std::strcmp(list.at(i)->Owner, entry.Owner) == 0) {
      *found = 1;
      return i;
    }
  }
  *found = 0;
  return -1;
}
}  // namespace

int find_queue_index(const AGFCISetQueue& entry, int* found) {
  return findByNameAndOwner(pAGFBaseContainer->Queues, entry, found);
}

int find_channel_index(const AGFCISetChannel& entry, int* found) {
  return findByNameAndOwner(pAGFBaseContainer->Channels, entry, found);
}

void parse_queue(char* statement) {
  AGFCISetQueue entry;
  MaskStatement state;
  const std::vector<std::string> options = StatementOptions(statement);
  for (std::size_t i = 0; i < options.size() && !state.ignored; ++i) {
    const std::string& option = options[i];
    char keyword[kOptionSize];
    char value[kOptionSize];
    if (!SplitOption(option, keyword, value, kQueueInvalid, "unknown or not specified", maskOptionTakesName)) {
      continue;
    }
    const int which = FirstAgreeing(keyword, kQueueKeywords);
    if (applyMaskOption(which, value, kQueueInvalid, "No queue mask was specified", entry.Name, entry.Owner,
                        entry.OwnerType, entry.StatusGiven, state)) {
      continue;
    }
    if (which == 4) {
      const std::string* next = i + 1 < options.size() ? &options[i + 1] : nullptr;
      if (applyQDefType(value, next, entry.QDefType)) ++i;
    } else if (which == 5) {
      switch (FirstAgreeing(value, {"YES", "NO"})) {
        case 0: entry.Statistics = 1; break;
        case 1: entry.Statistics = 0; break;
        default: Report(kQueueInvalid, value, " for STATISTICS. Specify YES|NO");
      }
    } else {
      Report(50, keyword);
    }
  }
  endMaskStatement(entry, state, kQueueMessages, find_queue_index,
                   [&](int index) { pAGFBaseContainer->Queues.at(index)->Modify(entry); });
}

void parse_channel(char* statement) {
  AGFCISetChannel entry;
  MaskStatement state;
  for (const std::string& option : StatementOptions(statement)) {
    if (state.ignored) return;
    char keyword[kOptionSize];
    char value[kOptionSize];
    if (!SplitOption(option, keyword, value, kChannelInvalid, "unknown or not specified", maskOptionTakesName)) {
      continue;
    }
    const int which = FirstAgreeing(keyword, kChannelKeywords);
    if (!applyMaskOption(which, value, kChannelInvalid, "No channel mask was specified", entry.Name, entry.Owner,
                         entry.OwnerType, entry.StatusGiven, state)) {
      Report(51, keyword);
    }
  }
  endMaskStatement(entry, state, kChannelMessages, find_channel_index,
                   [&](int) { Report(59, entry.Name); });
}

}  // namespace zvx
