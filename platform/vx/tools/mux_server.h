// The serving side of zbnaqmux: one pipe pair, one middleware connection, the
// request-answer exchanges with op codes 1 to 12. Every length the agent sends is
// checked; a request that cannot be served ends the pair.
#pragma once

#include <cstdint>

#include "vx/tools/mux_ops.h"
#include "vx/vxc.h"

namespace vx::mux {

// Upper bounds of what one request may carry.
inline constexpr int32_t kMaxDataLength = 104857600;  // the middleware's largest message
inline constexpr int32_t kMaxSelectorBytes = 4 * 256;
inline constexpr int32_t kMaxCharAttrLength = 65536;

// The middleware calls, replaceable for tests.
struct Calls {
  decltype(&VXCONN) conn = VXCONN;
  decltype(&VXDISC) disc = VXDISC;
  decltype(&VXOPEN) open = VXOPEN;
  decltype(&VXCLOSE) close = VXCLOSE;
  decltype(&VXGET) get = VXGET;
  decltype(&VXPUT) put = VXPUT;
  decltype(&VXPUT1) put1 = VXPUT1;
  decltype(&VXINQ) inq = VXINQ;
  decltype(&VXCMIT) cmit = VXCMIT;
  decltype(&VXBACK) back = VXBACK;
};

// Test behaviour of the program, from ZBNAQMUX_TEST: "split:OP" writes the first
// answer block of op code OP in two writes (the second once the agent has read the
// first), "die:OP" ends the process in the middle of that answer, "hugelength" sends
// a get answer whose data length is far beyond the message.
struct TestSwitches {
  int32_t splitOp = 0;
  int32_t dieOp = 0;
  bool hugeLength = false;
};
TestSwitches parseTestSwitches(const char* text);

enum class PairEnd {
  kShutdown,   // op code 11 served
  kEndOfFile,  // the agent closed its end: the parent has gone
  kFailed,     // a read or write failed, or a request was malformed
};

// Serves the pair until op code 11, end of file or a failure.
PairEnd servePair(int input, int output, const Calls& calls = Calls{}, const TestSwitches& test = TestSwitches{});

}  // namespace vx::mux
