#include "tools/zvxmain/is_remote.h"

#include <cstdio>
#include <string>

#include "agf/ras1.h"
#include "zvx/config/command_file.h"
#include "zvx/config/statement_reader.h"

namespace zvx {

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
  // The statements as the agent reads them; the first SET MANAGER decides.
  bool decided = false;
  int result = 0;
  std::string unfinished;
  ReadStatements(file, [&](std::string& statement, bool tooLong) {
    if (decided || tooLong || SetStatementKind(statement.c_str()) != kSetManager) return;
    decided = true;
    result = ManagerStatementIsRemote(statement.c_str());
  }, unfinished);
  std::fclose(file);
  if (flow) RAS1_Event(&RAS1__EPB_, __LINE__, RAS1_EVENT_EXIT_VALUE, result);
  return result;
}

}  // namespace zvx
