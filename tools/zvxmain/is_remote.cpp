#include "tools/zvxmain/is_remote.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "zvx/config/command_file.h"
#include "zvx/config/statement_reader.h"

namespace zvx {

namespace {

bool is(const char* token, const char* keyword) { return strcasecmp(token, keyword) == 0; }

// The launcher's own reading: the file's words line by line (a line whatever
// its length, as the agent reads it: a comment ends at its line end); the
// first SET MANAGER statement, with its continuation lines, decides by the
// word that follows REMOTE.
int tokensSayRemote(FILE* file) {
  bool setSeen = false;
  bool managerSeen = false;
  bool remoteSeen = false;
  bool continuation = false;
  long read = 0;
  std::string text;
  for (int c = 0; c != EOF;) {
    text.clear();
    while ((c = std::getc(file)) != EOF && c != '\n') {
      if (++read > kMaxCommandFileBytes) return 0;
      text += static_cast<char>(c);
    }
    std::vector<char> line(text.begin(), text.end());
    line.push_back('\0');
    char* save = nullptr;
    char* token = strtok_r(line.data(), " ,\t\n()", &save);
    if (token == nullptr || token[0] == '*') continue;
    if (!continuation && !is(token, "SET")) continue;
    // A "-" continues the statement on the next line only: a continuation
    // line without one ends the statement, so a later statement's REMOTE is
    // never taken for the manager's.
    continuation = false;
    for (; token != nullptr; token = strtok_r(nullptr, " ,\t\n()", &save)) {
      if (token[0] == '-') {
        continuation = true;
        break;
      }
      if (remoteSeen) return is(token, "YES") ? 1 : 0;
      if (managerSeen) {
        remoteSeen = is(token, "REMOTE");
      } else if (setSeen) {
        managerSeen = is(token, "MANAGER");
        if (!managerSeen) {
          setSeen = false;
          continuation = false;
          break;
        }
      } else {
        setSeen = is(token, "SET");
      }
    }
    if (!continuation && managerSeen) break;
  }
  return 0;
}

// The agent's reading of its first SET MANAGER statement (abbreviated
// keywords, the last REMOTE option of the statement).
int agentReadsRemote(FILE* file) {
  bool decided = false;
  int result = 0;
  std::string unfinished;
  ReadStatements(file, [&](std::string& statement, const std::string& refusal) {
    if (decided || SetStatementKind(statement.c_str()) != kSetManager) return;
    decided = true;
    // A refused first manager statement leaves the agent monitoring none.
    if (!refusal.empty()) return;
    result = ManagerStatementIsRemote(statement.c_str());
  }, unfinished);
  return result;
}

}  // namespace

int isRemote(const char* commandFile) {
  static RAS1_EPB RAS1__EPB_ = RAS1_POINT("ZVXMAIN", "isRemote");
  const uint32_t flags = RAS1_Sync(&RAS1__EPB_);
  const bool flow = (flags & RAS1_FLOW) != 0;
  if (flow) RAS1_Event(&RAS1__EPB_, __LINE__, RAS1_EVENT_ENTRY);

  // Only a regular file of bounded size is read: the agent refuses any other.
  std::string refusal;
  FILE* file = OpenCommandFile(commandFile, refusal);
  if (file == nullptr) {
    if (flags & RAS1_ERROR) RAS1_Printf(&RAS1__EPB_, __LINE__, "Invalid command file: %s", commandFile);
    if (flow) RAS1_Event(&RAS1__EPB_, __LINE__, RAS1_EVENT_EXIT_VALUE, 0);
    return 0;
  }
  int result = tokensSayRemote(file);
  // The server bindings reach only a queue manager on this host: a manager
  // the agent itself will read as remote always gets the client build.
  if (result == 0) {
    std::rewind(file);
    result = agentReadsRemote(file);
  }
  std::fclose(file);
  if (flow) RAS1_Event(&RAS1__EPB_, __LINE__, RAS1_EVENT_EXIT_VALUE, result);
  return result;
}

}  // namespace zvx
