/*
 * Defines the shared agent pointer, which starts null; ZBN_AgentMain sets it.
 */
#include "zbn/agent/agent_services.h"

namespace zbn {

ZBNAgentServices* pZBNAgent = nullptr;

}  // namespace zbn
