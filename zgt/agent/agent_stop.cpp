/*
 * Keeps the stop check in an atomic pointer, loaded once per query so the null test and call
 * agree.
 */
#include "zgt/agent/agent_stop.h"

#include <atomic>

namespace zgt {
namespace {

std::atomic<AgentStopCheck> stopCheck{nullptr};

}  // namespace

void ZGT_SetAgentStopCheck(AgentStopCheck check) { stopCheck.store(check); }

bool ZGT_AgentStopping() {
  const AgentStopCheck check = stopCheck.load();
  return check != nullptr && check();
}

}  // namespace zgt
