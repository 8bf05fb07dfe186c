// Collector of RNODESTS, the agent's node status: one heartbeat row kept in
// the request, sent at every sample with a new sample number and time stamp,
// and once more marked offline when the agent shuts down.
#pragma once

#include <atomic>
#include <cstdint>

#include "zvx_rnodests.h"

class zvx_rnodests_agent : public zvx_rnodests_base {
 public:
  zvx_rnodests_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_rnodests_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  // Sends the heartbeat row once more with o4online "N": the framework's
  // Dispatch result, or 0 (after message 101) when no heartbeat request exists.
  static int32_t SetOffline();

  // Handle of the most recently constructed heartbeat request; never cleared.
  static std::atomic<uint32_t> _vxHeartbeat;

  zvx_rnodests_data_t heartbeat;
};

namespace zvx {

// Interval minutes above this would overflow the interval's 32-bit seconds.
inline constexpr int32_t kMaxHeartbeatMinutes = INT32_MAX / 60;

}  // namespace zvx
