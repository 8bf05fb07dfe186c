// A broker collector that knows its broker without self-discovery: the test
// sets whether the broker is active and its uuid, and refresh() looks the
// broker up again, as a full cycle does.
#pragma once

#include <string>

#include "zbn/broker/broker_collector.h"

namespace zbn::testing {

class KnownBrokerCollector : public ZBN_Broker_Collector {
 public:
  using ZBN_Broker_Collector::ZBN_Broker_Collector;
  std::string uuid;
  int active = 1;
  void refresh() {
    runCycle();
    isBrokerActive();
  }

 protected:
  bool lookupBroker(DiscoveredState& state) override {
    state.active = active;
    state.uuid = uuid;
    state.uuidNative = uuid;
    return true;
  }
};

}  // namespace zbn::testing
