// Benchmark support: a program's own connection to a stand-in queue manager
// through the server bindings, with a dynamic reply queue, that sends PCF
// commands to the command server and reads their replies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vx/qm/pcf.h"
#include "vx/vxc.h"

namespace vx::bench {

struct Requester {
  VXHCONN hconn = 0;
  VXHOBJ reply = 0;
  std::string replyName;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 16);

  explicit Requester(const char* qmgr, const char* model = "SYSTEM.DEFAULT.MODEL.QUEUE");
  ~Requester();
  void send(const vx::pcf::Message& m);
  // Reads replies until the last; returns their number and adds their total size.
  int drain(size_t& bytes);
};

// A PCF command message with that command code.
vx::pcf::Message command(VXLONG code);

}  // namespace vx::bench
