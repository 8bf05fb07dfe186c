// SET QUEUE and SET CHANNEL: the queue and channel masks monitored for a
// manager or a group.
#include <cstring>
#include <string>

#include "zvx/model/command_file.h"
#include "zvx/model/config_text.h"
#include "zvx/model/statement_options.h"

namespace zvx {

namespace {

// Bounds both the keyword and the value of an option. It is larger than the 48-character owner
// limit, so an owner slightly over that limit can still reach applyMaskOption and get the message
// that states it.
constexpr int kOptionSize = 64;
constexpr int kQueueInvalid = 44;
constexpr int kChannelInvalid = 45;

// What both statements gather before they end.
struct MaskStatement {
  // Only a NAME that fits sets named. Once ignored is set, the statement ends without touching the
  // stored entries, and status keeps kStatusNone until a valid STATUS is read.
  bool named = false;
  bool ignored = false;
  int status = kStatusNone;
};

// Builds the tail of the message around the limit: a GROUP that is too long gives " for GROUP.
// Value longer than 48 characters".
void reportTooLong(int message, const char* keyword, const char* value, int limit) {
  const std::string reason = std::string(" for ") + keyword + ". Value longer than " + std::to_string(limit) +
                             " characters";
  Report(message, value, reason.c_str());
}

// NAME, MGRNAME, GROUP and STATUS, common to both statements. Returns false
// when the keyword index is none of them.
template <std::size_t NameSize>
bool applyMaskOption(int which, const char* value, int invalid, const char* emptyReason, char (&name)[NameSize],
                     char (&owner)[49], int32_t& ownerType, int32_t& statusGiven, MaskStatement& statement) {
  // The case numbers are positions in the caller's keyword list, so both statements must list
  // NAME, MGRNAME, GROUP and STATUS first and in this order. An unknown keyword comes in as -1 and
  // falls to the default.
  switch (which) {
    case 0:
      if (value[0] == '\0') {
        Report(invalid, "", emptyReason);
        statement.ignored = true;
      } else if (!SetTextField(name, value)) {
        reportTooLong(invalid, "NAME", value, static_cast<int>(NameSize - 1));
        statement.ignored = true;
      } else {
        statement.named = true;
      }
      return true;
    case 1:
    case 2:
      // The first owner wins: after GROUP(A), a later MGRNAME(B) is dropped without a message and
      // A stays the owner, as a group.
      if (ownerType != kOwnerNone) return true;
      if (!SetTextField(owner, value)) {
        reportTooLong(invalid, which == 1 ? "MGRNAME" : "GROUP", value, 48);
        statement.ignored = true;
        return true;
      }
      ownerType = which == 1 ? kOwnerManager : kOwnerGroup;
      return true;
    case 3:
      // Abbreviations work, so D means DELETE. A value that is neither is reported but does not
      // set ignored, so the statement goes on with the status it had before.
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
  // The order of the list settles short abbreviations: P is taken as PREDEFINED, while PE can only
  // be PERMDYN.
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
  // The second word still carries the closing parenthesis of the list, so "PERMDYN)" is cut to
  // "PERMDYN" before it is compared. Without a parenthesis, find returns npos and substr keeps the
  // whole word.
  std::string second;
  bool consumed = false;
  if (next != nullptr) {
    second = next->substr(0, next->find(')'));
    consumed = Agrees(second.c_str(), "PREDEFINED") || Agrees(second.c_str(), "PERMDYN") ||
               (Agrees(second.c_str(), "TEMPDYN") && !Agrees(value, "TEMPDYN"));
  }
  if (consumed) {
    // Two different kinds are joined into one bit set, so PREDEFINED with TEMPDYN stores both
    // bits. A repeated kind, or ALL beside a kind (definitionKind gives 0 for ALL), is reported
    // and leaves qdeftype as it was. The word counts as consumed either way, so that the caller
    // does not read it again as an option.
    const int bits = definitionKind(value) | definitionKind(second.c_str());
    const int first = definitionKind(value);
    const int other = definitionKind(second.c_str());
    if (first != 0 && other != 0 && first != other) {
      qdeftype = bits;
    } else {
      Report(kQueueInvalid, value, "QDEFTYPE ERROR ON MULTIPLE SELECTIONS. Not a valid combination of parameters");
    }
    return true;
  }
  // ALL is accepted only as a single value. An unknown value is reported and leaves the field
  // unchanged.
  switch (FirstAgreeing(value, {"PREDEFINED", "PERMDYN", "TEMPDYN", "ALL"})) {
    case 0: qdeftype = kQDefPredefined; break;
    case 1: qdeftype = kQDefPermDyn; break;
    case 2: qdeftype = kQDefTempDyn; break;
    case 3: qdeftype = kQDefAll; break;
    default: Report(kQueueInvalid, value, "for QDEFTYPE. Specify PREDEFINED|PERMDYN|TEMPDYN|ALL");
  }
  return false;
}

}  // namespace

// Walks the list and compares mask and owner as exact text: APP.* finds only an entry whose name
// is literally APP.*, not the queues it covers. The index is a position in the list, so it must be
// used before the list changes.
int find_queue_index(const AGFCISetQueue& entry, int* found) {
  const AGFCIQueueQueue& queues = pAGFBaseContainer->Queues;
  for (int i = 0; i < queues.entries(); ++i) {
    if (std::strcmp(queues.at(i)->Name, entry.Name) == 0 && std::strcmp(queues.at(i)->Owner, entry.Owner) == 0) {
      *found = 1;
      return i;
    }
  }
  *found = 0;
  return -1;
}

// The channel counterpart of find_queue_index, with the same exact comparison and -1 when nothing
// matches.
int find_channel_index(const AGFCISetChannel& entry, int* found) {
  const AGFCIChannelQueue& channels = pAGFBaseContainer->Channels;
  for (int i = 0; i < channels.entries(); ++i) {
    if (std::strcmp(channels.at(i)->Name, entry.Name) == 0 &&
        std::strcmp(channels.at(i)->Owner, entry.Owner) == 0) {
      *found = 1;
      return i;
    }
  }
  *found = 0;
  return -1;
}

// Gathers the options into a local entry and touches the stored queues only after the whole
// statement has passed its checks. An unreadable option is reported and skipped, while a bad mask
// or owner drops the statement.
void parse_queue(char* statement) {
  AGFCISetQueue entry;
  MaskStatement state;
  const std::vector<std::string> options = StatementOptions(statement);
  // Counts by index because a two-value QDEFTYPE also uses up the following word.
  for (std::size_t i = 0; i < options.size() && !state.ignored; ++i) {
    const std::string& option = options[i];
    char keyword[kOptionSize];
    char value[kOptionSize];
    const int kind = parse_token(option.c_str(), keyword, sizeof keyword, value, sizeof value);
    if (kind == kTokenNoOption) {
      Report(kQueueInvalid, option.c_str(), "unknown or not specified");
      continue;
    }
    if (kind == kTokenTooLong) {
      Report(kQueueInvalid, option.c_str(), " value too long");
      continue;
    }
    // Order matters for abbreviations too: STAT agrees with STATUS first, and STATI is the
    // shortest form that reaches STATISTICS. Indexes 0 to 3 belong to applyMaskOption, 4 and 5 are
    // handled below.
    const int which = FirstAgreeing(keyword, {"NAME", "MGRNAME", "GROUP", "STATUS", "QDEFTYPE", "STATISTICS"});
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
  // The reason was reported when ignored was set, so nothing more is logged here.
  if (state.ignored) return;
  if (!state.named) {
    Report(kQueueInvalid, "", "No queue mask was specified");
    return;
  }
  if (entry.OwnerType == kOwnerNone) {
    Report(58, entry.Name, "SET QUEUE");
    return;
  }
  int found = 0;
  const int index = find_queue_index(entry, &found);
  // Without a STATUS the statement modifies an existing entry or inserts a new one. An explicit
  // ADD refuses an existing entry, and the default branch, reached only for DELETE, refuses an
  // absent one.
  switch (state.status) {
    case kStatusNone:
      if (found) {
        pAGFBaseContainer->Queues.at(index)->Modify(entry);
      } else {
        entry.insert();
      }
      break;
    case kStatusAdd:
      if (found) {
        Report(46, entry.Name);
      } else {
        entry.insert();
      }
      break;
    default:
      if (found) {
        entry.Remove(index);
      } else {
        Report(48, entry.Name);
      }
  }
}

// Follows the same steps as parse_queue, but each option is a single word, so a plain loop over
// the words is enough.
void parse_channel(char* statement) {
  AGFCISetChannel entry;
  MaskStatement state;
  for (const std::string& option : StatementOptions(statement)) {
    if (state.ignored) return;
    char keyword[kOptionSize];
    char value[kOptionSize];
    const int kind = parse_token(option.c_str(), keyword, sizeof keyword, value, sizeof value);
    if (kind == kTokenNoOption) {
      Report(kChannelInvalid, option.c_str(), "unknown or not specified");
      continue;
    }
    if (kind == kTokenTooLong) {
      Report(kChannelInvalid, option.c_str(), " value too long");
      continue;
    }
    const int which = FirstAgreeing(keyword, {"NAME", "MGRNAME", "GROUP", "STATUS"});
    if (!applyMaskOption(which, value, kChannelInvalid, "No channel mask was specified", entry.Name, entry.Owner,
                         entry.OwnerType, entry.StatusGiven, state)) {
      Report(51, keyword);
    }
  }
  // Needed after the loop as well, because the check inside it does not see an error raised by the
  // last option.
  if (state.ignored) return;
  if (!state.named) {
    Report(kChannelInvalid, "", "No channel mask was specified");
    return;
  }
  if (entry.OwnerType == kOwnerNone) {
    Report(58, entry.Name, "SET CHANNEL");
    return;
  }
  int found = 0;
  const int index = find_channel_index(entry, &found);
  // Unlike a queue, a known channel named without STATUS is reported instead of modified: the
  // statement carries no settings beyond mask, owner and status.
  switch (state.status) {
    case kStatusNone:
      if (found) {
        Report(59, entry.Name);
      } else {
        entry.insert();
      }
      break;
    case kStatusAdd:
      if (found) {
        Report(47, entry.Name);
      } else {
        entry.insert();
      }
      break;
    default:
      if (found) {
        entry.Remove(index);
      } else {
        Report(49, entry.Name);
      }
  }
}

}  // namespace zvx
