// Registers a listener with the broker-events sub-collector of a collector,
// and removes it again. A collector without that sub-collector (or a build
// without it) has nobody to register with: both calls do nothing then.
#pragma once

#if __has_include("zbn/agent/zbnabrev.h")
#include "zbn/agent/zbnabrev.h"
#endif

namespace zbn {

class ZBN_Broker_EventsListener;

template <class Collector>
void addBrokerEventsListener(Collector* collector, ZBN_Broker_EventsListener* listener) {
  if constexpr (requires { collector->getBrokerEvents(); }) {
    auto* events = collector != nullptr ? collector->getBrokerEvents() : nullptr;
    if (events != nullptr) events->addEventsListener(listener);
  }
}

template <class Collector>
void removeBrokerEventsListener(Collector* collector, ZBN_Broker_EventsListener* listener) {
  if constexpr (requires { collector->getBrokerEvents(); }) {
    auto* events = collector != nullptr ? collector->getBrokerEvents() : nullptr;
    if (events != nullptr) events->removeEventsListener(listener);
  }
}

}  // namespace zbn
