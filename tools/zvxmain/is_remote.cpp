#include "tools/zvxmain/is_remote.h"

#include <strings.h>

#include <cstdio>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "zvx/config/statement_reader.h"

namespace zvx {

namespace {

bool is(const char* token, const char* keyword) { return strcasecmp(token, keyword) == 0; }

// The file's words line by line; the first SET MANAGER statement, with its
// continuation lines, decides by the word that follows REMOTE. A line is read
// whole, as the agent reads it: a comment ends at its line end, so that no
// word of a comment chooses the build.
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
    // line without one ends the statement, so that only the first SET
    // MANAGER statement decides.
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

}  // namespace

int isRemote(const char* commandFile) {
  static RAS1_EPB RAS1__EPB_ = RAS1_POINT("ZVXMAIN", "isRemote");
  const uint32_t flags = RAS1_Sync(&RAS1__EPB_);
  const bool flow = (flags & RAS1_FLOW) != 0;
  if (flow) RAS1_Event(&RAS1__EPB_, __LINE__, RAS1_EVENT_ENTRY);

  // Only a regular file of bounded size is read, as the agent reads it: a
  // device or a pipe could be read for ever.
  std::string refusal;
  FILE* file = OpenCommandFile(commandFile, refusal);
  if (file == nullptr) {
    if (flags & RAS1_ERROR) RAS1_Printf(&RAS1__EPB_, __LINE__, "Invalid command file: %s", commandFile);
    if (flow) RAS1_Event(&RAS1__EPB_, __LINE__, RAS1_EVENT_EXIT_VALUE, 0);
    return 0;
  }
  const int result = tokensSayRemote(file);
  std::fclose(file);
  if (flow) RAS1_Event(&RAS1__EPB_, __LINE__, RAS1_EVENT_EXIT_VALUE, result);
  return result;
}

}  // namespace zvx
