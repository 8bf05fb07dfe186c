// Helpers shared by the model's tests: PCF replies as the command server would
// send them, received messages carrying them, and a clean error state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/vx_message.h"

namespace zvx::testing {

struct ReplyHeader {
  long command = 0;
  int32_t sequence = 1;
  int32_t last = 1;  // Control: 1 marks the last reply of the answer
  int32_t compCode = 0;
  int32_t reason = 0;
};

// A reply message (header Type 2) without parameters; add them with the builders.
std::unique_ptr<PCFMessage> NewReply(const ReplyHeader& header);
// A copy of the reply's bytes as the get loop receives it: the given
// correlation identifier (24 bytes) and format.
std::unique_ptr<VXMessage> Received(const PCFMessage& reply, const unsigned char* correlId,
                                    const char* format = "VXADMIN ");
// The string padded with blanks to width.
std::string Padded(const std::string& text, size_t width);

// Installs a log and a process listing without the queue manager, and clears
// the error state before and after each test.
class ModelTestEnvironment {
 public:
  ModelTestEnvironment();
  ~ModelTestEnvironment();
};

}  // namespace zvx::testing
