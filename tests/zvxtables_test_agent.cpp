// A test agent for the table bindings' end-to-end test. Its loader registers,
// in order, the tables whose collector exists in the agent and then the
// table of the bindings' tests with its stand-in collector (TESTNL). It
// returns zhpmain's nlcount as its exit status.
#include "agf/agf.h"
#include "zvxtest_testnl.h"
#include "zvx_tables.h"

namespace {

// Registration results are not looked at, as in the agent's own loader.
void loadTables() {
  for (const ZVX_TableInit* table = zvx_table_inits; table->table != nullptr; ++table) table->init();
  zvxtest_testnl_init();
}

}  // namespace

int main(int argc, char** argv) {
  AGF_SetSubsystemId("TEST");
  AGF_RegisterAgentLoader(loadTables);
  return zhpmain(argc, argv);
}
