// A broker collector whose self-discovery copy the test sets, for the rows
// that show what self-discovery knows of the broker and the host.
#pragma once

#include "zbn/discovery/discovered_broker_copy.h"
#include "zbn/broker/broker_collector.h"

namespace zbn::testing {

class DiscoveredCollector : public ZBN_Broker_Collector {
 public:
  explicit DiscoveredCollector(char* name) : ZBN_Broker_Collector(name, name, 1, nullptr, 15, 60, 10, 10) {}
  DiscoveredBrokerCopy discovered;

 protected:
  void copyDiscoveredBroker(DiscoveredBrokerCopy& copy) override { copy = discovered; }
};

}  // namespace zbn::testing
