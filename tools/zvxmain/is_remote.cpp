#include "tools/zvxmain/is_remote.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "agf/ras1.h"

namespace zvx {

namespace {

bool is(const char* token, const char* keyword) { return strcasecmp(token, keyword) == 0; }

}  // namespace

int isRemote(const char* commandFile) {
  static RAS1_EPB RAS1__EPB_ = RAS1_POINT("ZVXMAIN", "isRemote");
  const uint32_t flags = RAS1_Sync(&RAS1__EPB_);
  const bool flow = (flags & RAS1_FLOW) != 0;
  if (flow) RAS1_Event(&RAS1__EPB_, __LINE__, RAS1_EVENT_ENTRY);

  FILE* file = std::fopen(commandFile, "r");
  if (file == nullptr) {
    if (flags & RAS1_ERROR) RAS1_Printf(&RAS1__EPB_, __LINE__, "Invalid command file: %s", commandFile);
    if (flow) RAS1_Event(&RAS1__EPB_, __LINE__, RAS1_EVENT_EXIT_VALUE, 0);
    return 0;
  }

  bool setSeen = false;
  bool managerSeen = false;
  bool remoteSeen = false;
  bool continuation = false;
  int result = 0;
  bool decided = false;
  char line[80];
  // Pieces of at most 79 characters: a longer line is read as several lines.
  while (!decided && std::fgets(line, sizeof line, file) != nullptr) {
    char* save = nullptr;
    char* token = strtok_r(line, " ,\t\n()", &save);
    if (token == nullptr || token[0] == '*') continue;
    if (!continuation && !is(token, "SET")) continue;
    // A continuation covers the next line only; a line that does not end in
    // one ends the statement, so that only the first SET MANAGER decides.
    continuation = false;
    for (; token != nullptr; token = strtok_r(nullptr, " ,\t\n()", &save)) {
      if (token[0] == '-') {
        continuation = true;
        break;
      }
      if (remoteSeen) {
        result = is(token, "YES") ? 1 : 0;
        decided = true;
        break;
      }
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
    // A SET MANAGER statement that ended without REMOTE deciding: stop.
    if (!decided && !continuation && managerSeen) break;
  }
  std::fclose(file);
  if (flow) RAS1_Event(&RAS1__EPB_, __LINE__, RAS1_EVENT_EXIT_VALUE, result);
  return result;
}

}  // namespace zvx
