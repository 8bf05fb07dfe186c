// ZBN_Debug: finds every broker of the host in the broker product's registry
// and dumps its shared-memory areas to the trace, one broker at a time.
#pragma once

class ZBN_Debug {
 public:
  ZBN_Debug() = default;
  void discover();
};
