// Cutting the command file into statements, dispatching them, the option
// syntax, and the PERFORM and SET AGENT statements.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "agf/error_output.h"
#include "zvx/config/command_file.h"
#include "zvx/config/statement_options.h"
#include "zvx/config/statement_reader.h"
#include "zvx/runtime/config_text.h"
#include "zvx/runtime/trace.h"

namespace zvx {

namespace {

TracePoint kParseFile = RAS1_POINT("zvxcfgr", "parse_file");
TracePoint kParseCmd = RAS1_POINT("zvxcfgr", "parse_cmd");
TracePoint kParseToken = RAS1_POINT("zvxcfgr", "parse_token");
TracePoint kInclude = RAS1_POINT("zvxcfgr", "perform_include");

// PERFORM, SET AGENT, SET CHANNEL, SET QUEUE and event-queue option buffers.
constexpr int kKeywordSize = 32;
// Holds 63 characters and the end mark. This limits the path in PERFORM INCLUDE LIST too: a longer
// one is refused, not cut.
constexpr int kValueSize = 64;

// The files being read, outermost first, by device and inode: an INCLUDE of
// one of them would read forever.
std::vector<std::pair<dev_t, ino_t>> openFiles;

// A file that is not read: it cannot be opened, or is refused as no regular
// file or as too large (a device or a pipe could be read for ever). Every such
// file is one that cannot be opened; the trace says why.
void reportUnopened(const char* path, const std::string& why) {
  Report(42, path);
  TracePrintf(kParseFile, kTraceErrorFlag, "%s: %s\n", path, why.c_str());
}

// A value that is neither word leaves the setting as it was and is reported with the given reason.
void setYesNo(const char* value, int32_t& setting, const char* reason) {
  if (Agrees(value, "YES")) {
    setting = 1;
  } else if (Agrees(value, "NO")) {
    setting = 0;
  } else {
    Report(38, value, reason);
  }
}

// Tells a written zero from text that merely reads as 0: "0" and "000000" pass, while an empty
// value, "0x" and seven zeros do not.
bool isRunOfZeros(const char* value) {
  const std::size_t length = std::strlen(value);
  return length >= 1 && length <= 6 && std::strspn(value, "0") == length;
}

// PERFORM INCLUDE LIST names a file, SET AGENT NAME the agent.
bool includeTakesName(const char* keyword) { return Agrees(keyword, "LIST"); }
// Handed to SplitOption to mark the options whose value is a name, for which a second "(" is not
// accepted.
bool agentTakesName(const char* keyword) { return Agrees(keyword, "NAME"); }

}  // namespace

// Dispatches each statement as soon as it is read. An INCLUDE among them calls this function again
// before the next statement, so openFiles works as a stack.
void parse_file(const char* path) {
  TracePrintf(kParseFile, kTraceFlow, "Configuration file is %s\n", path);
  std::string refusal;
  // Cleared so that an error left by some earlier call is not reported as the reason this file did
  // not open.
  errno = 0;
  FILE* file = OpenCommandFile(path, refusal);
  if (file == nullptr) {
    reportUnopened(path, !refusal.empty() ? refusal : errno != 0 ? std::strerror(errno) : "cannot be opened");
    return;
  }
  struct stat facts {};
  // The identity comes from the open file and not from its path, so another path to the same file
  // still matches. The flag makes sure that only a file that was pushed is popped.
  const bool identified = fstat(fileno(file), &facts) == 0;
  if (identified) openFiles.emplace_back(facts.st_dev, facts.st_ino);

  std::string unfinished;
  const ReadEnd end = ReadStatements(file, [path](std::string& statement, const std::string& refusal) {
    if (!refusal.empty()) {
      // Cut at the line width or the buffer, the statement would say something
      // else: refused whole.
      const std::string text = std::string(path) + ", " + refusal + "; statement ignored: " + statement;
      Report(41, text.c_str());
      // The kind depends on the first two words alone, so a statement cut further on is still
      // recognised.
      if (SetStatementKind(statement.c_str()) == kSetManager) RefuseManagerStatement();
      return;
    }
    char buffer[kStatementSize];
    // The parsers may cut the text, so they get a copy. The copy relies on ReadStatements giving a
    // refusal for any statement that does not fit kStatementSize.
    std::memcpy(buffer, statement.c_str(), statement.size() + 1);
    parse_cmd(buffer);
  }, unfinished);
  if (end == ReadEnd::kUnfinished) {
    Report(43);
    TracePrintf(kParseFile, kTraceErrorFlag, "%s\n", unfinished.c_str());
    TracePrintf(kParseFile, kTraceErrorFlag, "=====> Error Continuation expected. Last command is ignored\n");
  } else if (end == ReadEnd::kTooLarge) {
    reportUnopened(path, "larger than " + std::to_string(kMaxCommandFileBytes) + " bytes");
  }
  std::fclose(file);
  // Included files have taken their own entries off by now, so the last entry is this file's.
  if (identified) openFiles.pop_back();
}

void parse_cmd(char* statement) {
  // The statement is shown once, in the trace when that is on and otherwise on standard output.
  if (TraceOn(kParseCmd, kTraceFlow)) {
    TracePrintf(kParseCmd, kTraceFlow, "%s\n", statement);
  } else {
    agf::printStandardOutput("%s\n", statement);
  }
  // The case numbers are positions in SetStatementKind's word list, so the two must be changed
  // together.
  switch (SetStatementKind(statement)) {
    case kSetGroup: return parse_group(statement, 0, nullptr);
    case kSetManager: return parse_manager(statement, 0, nullptr);
    case 2: return parse_channel(statement);
    case 3: return parse_queue(statement);
    case 4: return parse_agent(statement);
    case 5: return parse_EventQIn(statement);
    case 6: return parse_EventQOut(statement);
    case 7: return parse_EventLog(statement);
    case 8: return parse_qaccess(statement);
    default: break;
  }
  // strtok_r writes end marks into its text, while the PERFORM parser and message 41 need the
  // statement whole.
  char words[kStatementSize];
  CutTextField(words, statement);
  char* save = nullptr;
  const char* first = strtok_r(words, " ", &save);
  if (first != nullptr && Agrees(first, "PERFORM")) return parse_perform(statement);
  Report(41, statement);
}

int SetStatementKind(const char* statement) {
  char words[kStatementSize];
  CutTextField(words, statement);
  char* save = nullptr;
  const char* first = strtok_r(words, " ", &save);
  const char* second = first != nullptr ? strtok_r(nullptr, " ", &save) : nullptr;
  // A lone "SET" also gives -1, which parse_cmd ends up reporting with message 41.
  if (first == nullptr || !Agrees(first, "SET") || second == nullptr) return -1;
  return FirstAgreeing(second, {"GROUP", "MANAGER", "CHANNEL", "QUEUE", "AGENT", "EVENTQIN", "EVENTQOUT", "EVENTLOG",
                                "QACCESS"});
}

// "MAXEVENT(4)" gives MAXEVENT and 4 as an option. "NAME(APP(*)" gives NAME and "*", with
// kTokenSecondOpen to tell the caller that text was passed over.
int parse_token(const char* option, char* keyword, int keywordSize, char* value, int valueSize) {
  const char* open = std::strchr(option, '(');
  // Neither buffer has been written here, so callers must not read them after this result.
  if (open == nullptr) return kTokenNoOption;
  if (open == option) {
    keyword[0] = '\0';
    return kTokenNoOption;
  }
  const char* lastOpen = std::strrchr(option, '(');
  // The search starts at the last "(", so an earlier ")" does not count. Without a closing one the
  // value runs to the end: "NAME(QM1" gives QM1.
  const char* close = std::strrchr(lastOpen, ')');
  const std::size_t keywordLength = static_cast<std::size_t>(open - option);
  const char* valueStart = lastOpen + 1;
  const std::size_t valueLength = close != nullptr ? static_cast<std::size_t>(close - valueStart)
                                                  : std::strlen(valueStart);
  // Equal lengths are refused as well, because the end mark needs a byte. The test comes before
  // the copying, so both buffers stay untouched.
  if (keywordLength >= static_cast<std::size_t>(keywordSize) || valueLength >= static_cast<std::size_t>(valueSize)) {
    return kTokenTooLong;
  }
  std::memcpy(keyword, option, keywordLength);
  keyword[keywordLength] = '\0';
  std::memcpy(value, valueStart, valueLength);
  value[valueLength] = '\0';
  if (close != nullptr) TracePrintf(kParseToken, kTraceFlow, "token (last version)=%s\n", value);
  return lastOpen != open ? kTokenSecondOpen : kTokenOption;
}

// Works in place from the first occurrence of the keyword in exactly this spelling:
// "MSGAUTHUSERS(A B)" becomes "MSGAUTHUSERS(A,B)". Text behind the first ")" is left alone.
void parse_PrepareComma(char* statement, const char* keyword) {
  char* at = std::strstr(statement, keyword);
  if (at == nullptr) return;
  char* p = std::strchr(at, '(');
  if (p == nullptr) return;
  for (; *p != '\0' && *p != ')'; ++p) {
    if (*p == ' ') *p = ',';
  }
}

void parse_PrepareSpace(char* statement, const char* keyword) {
  char* at = std::strstr(statement, keyword);
  if (at == nullptr) return;
  char* read = std::strchr(at, '(');
  if (read == nullptr) return;
  // Both pointers run over the same text, and the writing one never passes the reading one. "KEY(
  // A , B ) X" becomes "KEY(A,B) X": blanks after the ")" stay because they separate the options.
  char* write = read;
  bool closed = false;
  for (; *read != '\0'; ++read) {
    if (!closed && *read == ' ') continue;
    if (*read == ')') closed = true;
    *write++ = *read;
  }
  *write = '\0';
}

int parse_checkAuthAccount(const char* account) {
  char upper[256];
  CutTextField(upper, account);
  // The cast matters because toupper is undefined for negative char values other than EOF.
  for (char* p = upper; *p != '\0'; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return std::strcmp(upper, "UIUSER") == 0 || std::strcmp(upper, "VXAGENT") == 0 ||
         std::strncmp(upper, "USER=", 5) == 0;
}

void parse_perform(char* statement) {
  char copy[kStatementSize];
  CutTextField(copy, statement);
  // This copy is cut to find the second word; the other goes whole to the chosen function, and the
  // original remains for the message.
  char words[kStatementSize];
  CutTextField(words, statement);
  char* save = nullptr;
  strtok_r(words, " (", &save);
  const char* second = strtok_r(nullptr, " (", &save);
  switch (second == nullptr ? -1 : FirstAgreeing(second, {"STARTMON", "STARTUP", "INCLUDE", "SHUTDOWN"})) {
    case 0: return perform_startmon(copy);
    case 1: return perform_startup(copy);
    case 2: return perform_include(copy);
    case 3: return perform_shutdown(copy);
    default: Report(41, statement);
  }
}

// Each LIST file is read to its end before the next option is looked at, so its statements take
// effect in the order written.
void perform_include(char* statement) {
  for (const std::string& option : StatementOptions(statement)) {
    char keyword[kKeywordSize];
    char value[kValueSize];
    if (!SplitOption(option, keyword, value, 37, " unknown", includeTakesName)) continue;
    if (!Agrees(keyword, "LIST")) {
      Report(37, keyword, " not supported");
      continue;
    }
    struct stat facts {};
    // When stat fails there is nothing to compare, and parse_file then reports the file if it
    // cannot be opened.
    if (stat(value, &facts) == 0) {
      bool beingRead = false;
      // Only files still open are compared, so including one file twice in a row is allowed, while
      // a file that includes itself, directly or through others, is refused.
      for (const auto& open : openFiles) beingRead |= open.first == facts.st_dev && open.second == facts.st_ino;
      if (beingRead) {
        Report(37, option.c_str(), " file is already being read");
        TracePrintf(kInclude, kTraceErrorFlag, "Include cycle at %s\n", value);
        continue;
      }
    }
    // The command file is itself an entry: with 16 includes below it there are 17, and the next
    // one is refused.
    if (openFiles.size() > static_cast<std::size_t>(kMaxIncludeDepth)) {
      Report(37, option.c_str(), " too many nested includes");
      continue;
    }
    parse_file(value);
  }
}

// Needs pAGFBaseContainer to be set. A bad option is reported and the ones after it are still
// applied.
void perform_startmon(char* statement) {
  AGFBaseContainer& container = *pAGFBaseContainer;
  for (const std::string& option : StatementOptions(statement)) {
    char keyword[kKeywordSize];
    char value[kValueSize];
    // Numbers and YES/NO words only: a second "(" is read as the reader reads it.
    if (!SplitOption(option, keyword, value, 38, " unknown", nullptr)) continue;
    int number = 0;
    switch (FirstAgreeing(keyword, {"SAMPINT", "HISTORY", "SVRCONN", "ROWLIM"})) {
      case 0:
        // Not checked here: start-up monitors only with an interval of 1 or more.
        switch (ReadNumber(value, number)) {
          case NumberRead::kNumber: container.SampInt = number; break;
          case NumberRead::kPast32Bits: ReportPast32Bits(38, "SAMPINT", value); break;
          case NumberRead::kNone: break;
        }
        break;
      case 1: setYesNo(value, container.History, " for HISTORY. Specify YES|NO"); break;
      case 2: setYesNo(value, container.SvrConn, " for SVRCONN. Specify YES|NO"); break;
      case 3: {
        // A value that does not begin with a number leaves the limit as it was;
        // a negative limit, or 0 from a value that is not a run of zeros, is
        // refused and becomes 0.
        const NumberRead read = ReadNumber(value, number);
        if (read == NumberRead::kNumber) container.RowLim = number;
        // With a limit of 50 already set, ROWLIM(abc) leaves 50 without a message; with the limit
        // still 0 it is reported. ROWLIM(-5) is reported and gives 0, and ROWLIM(000) is accepted.
        if (read == NumberRead::kPast32Bits || container.RowLim < 0 ||
            (container.RowLim == 0 && value[0] != '\0' && !isRunOfZeros(value))) {
          Report(38, value, "for ROWLIM. Specify non-negative number");
          container.RowLim = 0;
        }
        break;
      }
      default: Report(38, keyword, " not supported");
    }
  }
}

// The statement is recognised but its options are not read; message 39 is the whole answer, as
// message 40 is for SHUTDOWN.
void perform_startup(char*) { Report(39); }

void perform_shutdown(char*) { Report(40); }

void parse_agent(char* statement) {
  for (const std::string& option : StatementOptions(statement)) {
    char keyword[kKeywordSize];
    char value[kValueSize];
    if (!SplitOption(option, keyword, value, 78, " unknown", agentTakesName)) continue;
    // Unlike in PERFORM INCLUDE, another keyword is passed over here without a message.
    if (!Agrees(keyword, "NAME")) continue;
    if (value[0] == '\0') {
      Report(78, keyword, " not supported");
      continue;
    }
    CutTextField(pAGFBaseContainer->AgentName, value);
    // Tests the value as written, since the stored name has already been cut to fit; the cut name
    // stays in use.
    if (std::strlen(value) >= sizeof pAGFBaseContainer->AgentName) Report(79);
  }
}

}  // namespace zvx
