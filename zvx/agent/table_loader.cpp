#include "zvx/agent/table_loader.h"

#include "agf/agf.h"
#include "zvx_tables.h"

namespace zvx {

namespace {

// The product affinities, each 43 characters, in registration order.
constexpr const char* kAffinities[] = {
    "0004000000000000000000000000000000000000000", "0000000000000000000000000000000000000000400",
    "0000000000000000000000000000000000000000W00", "0000000000000000000000000000000000000008000",
    "000000000000000000000000000000000000000W000", "0000000000000000000000000000000010000000000",
};
static_assert(sizeof("0004000000000000000000000000000000000000000") == 44);

}  // namespace

int LoadAgents() {
  for (const char* affinity : kAffinities) AGF_SetAffinity(affinity);
  // The generated list holds the tables in registration order; a table whose
  // manager cannot be made or registered does not stop the others.
  for (const ZVX_TableInit* table = zvx_table_inits; table->init != nullptr; ++table) table->init();
  return 0;
}

}  // namespace zvx
