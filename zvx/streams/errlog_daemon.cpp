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
  // The configuration refuses a negative cycle; any value of 0 or less means off.
  if (cycle <= 0) {
    Logger->LogError(108);
    return 0;
  }
  // Five seconds before the first read, in steps that look at the shutdown flag.
  for (int second = 0; second < 5; ++second) {
    if (pclExpHndlr->IsShutdown()) return 0;
    BSS1_Sleep(1);
  }
  SetSignalHandlers();
  std::new_handler previous = std::set_new_handler(VXNewHandler);

  char* name = *static_cast<char**>(parm);
  auto* collector = new ErrLogCollector(name);
  pErrLogCollector.store(collector, std::memory_order_release);

  bool shutdown = false;
  while (!shutdown) {
    collector->read();
    for (int second = 0; second < cycle && !shutdown; ++second) {
      BSS1_Sleep(1);
      shutdown = pclExpHndlr->IsShutdown() != 0;
    }
  }
  std::set_new_handler(previous);
  return 0;
}

}  // namespace zvx
