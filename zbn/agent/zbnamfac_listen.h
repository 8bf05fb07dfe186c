// Registers a listener with the broker collector's events sub-collector, and
// withdraws it. A collector without an events sub-collector (or without one
// yet) leaves the listener unregistered; tests then hand publications in
// directly.
#pragma once

#include "zbn/agent/zbnabcol.h"

#if __has_include("zbn/agent/zbnabrev.h")
#include "zbn/agent/zbnabrev.h"
#endif

namespace zbn {

template <typename Collector>
void ZBN_ChangeEventsRegistration(Collector* collector, ZBN_Broker_EventsListener* listener, bool add) {
  if constexpr (requires(Collector* c) { c->getBrokerEvents(); }) {
    auto* events = collector != nullptr ? collector->getBrokerEvents() : nullptr;
    if (events == nullptr) return;
    if (add) {
      events->addEventsListener(listener);
    } else {
      events->removeEventsListener(listener);
    }
  } else {
    (void)collector;
    (void)listener;
    (void)add;
  }
}

}  // namespace zbn
