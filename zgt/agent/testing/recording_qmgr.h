// Test support of the resource requests: a queue-manager connection that
// keeps what is submitted to it instead of sending it, and command-text reply
// sets fed to a request as the connection thread would.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "zgt/agent/vx_connected_qmgr.h"
#include "zgt/agent/vx_records.h"
#include "zgt/agent/vx_resource_request.h"
#include "zgt/framework/attribute_set.h"
#include "zgt/framework/configured_system.h"

namespace zgt::testing_support {

class RecordingQmgr : public CMConnectedCfgSys, public CMConnectedQmgr {
 public:
  RecordingQmgr(const char* name, int pcf) : CMConnectedCfgSys(name, 0), CMConnectedQmgr(CMAttributeSet()) {
    pcfSupported_ = pcf;
  }
  void submitRequest(VXMessage* message, CMAgentVXResourceRequest*) override { sent.emplace_back(message); }
  std::vector<std::unique_ptr<VXMessage>> sent;
};

// A direct connection that connects nothing (no thread is started) and keeps
// what is submitted to it; its connect attributes are saved, so that with
// CONFGSEC 1 it processes authorities.
class RecordingDirectQmgr : public CMDirectConnectedQmgr {
 public:
  RecordingDirectQmgr(const char* name, const CMAttributeSet& connectAttributes)
      : CMDirectConnectedQmgr(name, 0, connectAttributes, 0) {
    saveConnectAttributes(connectAttributes);
  }
  void submitRequest(VXMessage* message, CMAgentVXResourceRequest*) override { sent.emplace_back(message); }
  std::vector<std::unique_ptr<VXMessage>> sent;
};

inline std::string TextOf(const VXMessage& message) {
  return std::string(reinterpret_cast<const char*>(message.Address()), static_cast<size_t>(message.DataLength()));
}

// The messages of one command-text reply set, header first.
inline std::vector<std::string> TextSet(const std::vector<std::string>& messages, bool failed = false) {
  char header[96];
  std::snprintf(header, sizeof header, "VXSN205I Messages%8zu Return: %08X Reason: %08X", messages.size() + 1,
                failed ? 8u : 0u, 0u);
  std::vector<std::string> set{header};
  set.insert(set.end(), messages.begin(), messages.end());
  return set;
}

inline void ReplyWithText(CMAgentVXResourceRequest& request, const std::vector<std::string>& messages) {
  for (const std::string& text : messages) {
    VXMessage reply(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    request.processVXReply(&reply, 0, 0);
  }
}

}  // namespace zgt::testing_support
