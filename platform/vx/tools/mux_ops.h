// The op codes of the pipe protocol between the broker agent and its helper
// process zbnaqmux: each request block starts with one of them.
#pragma once

#include <cstdint>

namespace vx::mux {

enum Op : int32_t {
  kConnect = 1,
  kDisconnect = 2,
  kOpen = 3,
  kClose = 4,
  kGet = 5,
  kPut = 6,
  kPut1 = 7,
  kInquire = 8,
  kCommit = 9,
  kBackout = 10,
  kShutdown = 11,
  kNoop = 12,
};

}  // namespace vx::mux
