/*
 * Defines the agent pointer, null at start, and the code page.
 */
#include "zbn/runtime/agent_services.h"

namespace zbn {

ZBNAgentServices* pZBNAgent = nullptr;
int32_t ZBN_CodepageId = 1208;

}  // namespace zbn
