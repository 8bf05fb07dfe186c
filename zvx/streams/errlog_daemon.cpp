// The error-log monitor thread.
#include <new>

#include "clock/clock.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/signals.h"
#include "zvx/streams/errlog_collector.h"

namespace zvx {

std::atomic<ErrLogCollector*> pErrLogCollector{nullptr};

int ErrLogDaemon(void* parm) {
  int cycle = 0;
  if (pAGFBaseContainer != nullptr && !pAGFBaseContainer->SetManagers.empty())
    cycle = pAGFBaseContainer->SetManagers.front()->Settings.ErrLogCycle;
  // The command file does not range-check the cycle: 0 or less means off.
  if (cycle <= 0) {
    Logger->LogError(108);
    return 0;
  }
  // Five seconds before the first read; a stop ends the wait at once.
  if (pclExpHndlr->WaitForShutdown(5000)) return 0;
  SetSignalHandlers();
  std::new_handler previous = std::set_new_handler(VXNewHandler);

  char* name = *static_cast<char**>(parm);
  auto* collector = new ErrLogCollector(name);
  pErrLogCollector.store(collector, std::memory_order_release);

  // A read every cycle; a stop ends the wait between two reads at once.
  do {
    collector->read();
  } while (!pclExpHndlr->WaitForShutdown(static_cast<long>(cycle) * 1000));
  std::set_new_handler(previous);
  return 0;
}

}  // namespace zvx
