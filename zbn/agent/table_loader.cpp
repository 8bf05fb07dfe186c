/*
 * Calls the init functions in array order until an entry whose init is null.
 */
#include "zbn/agent/table_loader.h"

#include "zbn_tables.h"

namespace zbn {

int LoadAgents() {
  for (const ZBN_TableInit* table = zbn_table_inits; table->init != nullptr; ++table) table->init();
  return 0;
}

void LoadAgentsForFramework() { LoadAgents(); }

}  // namespace zbn
