/*
 * Drives a collector thread through its virtual steps: initCollector, repeated runCycle calls with
 * waits between them, then cleanupCollector. A nonzero return code from a step means failure and
 * is logged with kReasonBase added. Other threads steer the loop through atomics, with
 * termCollector ending it and setInterval changing its pace.
 */
#include "zbn/runtime/periodic_collector.h"

#include "clock/clock.h"
#include "agf/ras1.h"
#include "zbn/runtime/agent_services.h"
#include "zbn/runtime/logger.h"

namespace zbn {

namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnacoll", "ZBN_Collector::run");

int64_t nowSeconds() {
  BSS1_TIME now{};
  BSS1_GetTime(&now);
  return now.seconds;
}

bool agentShuttingDown() { return pZBNAgent != nullptr && pZBNAgent->isShutdown() != 0; }

}  // namespace

ZBN_Collector::ZBN_Collector(int interval, int componentType)
    : configuredInterval_(interval), effectiveInterval_(interval), componentType_(componentType) {}

void ZBN_Collector::run() {
  int rc = initCollector();
  if (rc != 0) {
    if (pLogger != nullptr)
      pLogger->logMessage("zbnacoll.003", 1, 1, 21, "si", getCollectorNameNative(), rc + kReasonBase);
  } else {
    if (pLogger != nullptr) pLogger->logMessage("zbnacoll.001", 0, 1, 20, "s", getCollectorNameNative());
    // Due at once, so the first cycle is full; the counter starts at -1, which numbers it 0.
    int64_t nextFullCycle = nowSeconds();
    while (terminate_.load() == 0 && !agentShuttingDown() && rc == 0) {
      int64_t now = nowSeconds();
      if (now >= nextFullCycle) {
        fullCycle_.store(1);
        const int cycle = cycleCount_.fetch_add(1) + 1;
        nextFullCycle = now + effectiveInterval_.load();
        if (RAS1_Sync(&kTrace) & RAS1_FLOW)
          RAS1_Printf(&kTrace, __LINE__, "Full collector cycle for %s, cycle number %d.\n", getCollectorNameNative(),
                      cycle);
      } else {
        fullCycle_.store(0);
      }
      rc = runCycle();
      if (rc != 0) {
        if (pLogger != nullptr)
          pLogger->logMessage("zbnacoll.002", 1, 1, 22, "si", getCollectorNameNative(), rc + kReasonBase);
        // Ends the loop, because its condition tests rc; cleanup still runs, as it does after a
        // failed initCollector.
        continue;
      }
      now = nowSeconds();
      // With an interval of 60, a cycle of 20 seconds leaves a wait of 40. A cycle that overruns
      // is followed by a full one without waiting.
      if (now < nextFullCycle) waitForNotify(static_cast<int>(nextFullCycle - now), 0);
    }
  }
  rc = cleanupCollector();
  if (rc != 0 && pLogger != nullptr)
    pLogger->logMessage("zbnacoll.004", 0, 1, 23, "si", getCollectorNameNative(), rc + kReasonBase);
  if (pLogger != nullptr) pLogger->logMessage("zbnacoll.005", 0, 1, 24, "s", getCollectorNameNative());
}

void ZBN_Collector::termCollector() {
  // Set before notify, so that the woken thread finds the flag in its loop condition.
  terminate_.store(1);
  notify();
  stopWaiting();
}

int ZBN_Collector::setInterval(int seconds) {
  if (seconds < configuredInterval_) return 0;
  // Takes effect when the next full cycle starts, as the current due time is already fixed.
  effectiveInterval_.store(seconds);
  return 1;
}

}  // namespace zbn
