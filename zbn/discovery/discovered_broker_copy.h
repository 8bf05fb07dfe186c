// A copy of what self-discovery knows of one broker and of the host, taken
// under self-discovery's data lock, so that a row shows the values of one
// moment.
#pragma once

#include <string>

#include "zbn/discovery/self_discovery.h"

namespace zbn {

struct DiscoveredBrokerCopy {
  bool found = false;
  BrokerDiscoveredData record;  // its pointers are cleared: only the values are copied
  std::string systemName;
  std::string platform;
  std::string platformVersion;
};

}  // namespace zbn
