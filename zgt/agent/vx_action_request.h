// CMAgentVXResourceActionRequest: one action of the configuration manager on
// one object of a queue manager: start (1) or stop (2) a channel, read a
// channel's current status (3), or store the connection options (5). Actions
// 1 to 3 go to the queue manager as PCF or command text; their replies become
// result rows.
#pragma once

#include <cstdint>
#include <string>

#include "zgt/agent/vx_resource_request.h"

namespace zgt {

class CMAgentVXResourceActionRequest : public CMAgentVXResourceRequest {
 public:
  enum Action : int32_t { StartChannel = 1, StopChannel = 2, ChannelStatus = 3, SaveConnectAttributes = 5 };

  CMAgentVXResourceActionRequest(const RWCString& resourceName, int action, const CMResourceType& resourceType,
                                 int correlatorId, const RWCString& userId, CMAgentResourceRequestSet* set,
                                 CMAgentApplication* application, const CMAttributeSet& attributes,
                                 const char* qualifier);
  ~CMAgentVXResourceActionRequest() override = default;

  // Action 5 stores the options on the connection and echoes them as its
  // row (CONFGSEC takes effect only on a direct connection); a switch that
  // is unreadable as a number (CMAttribute::integerUnreadable) refuses it
  // (2, 3035).
  void process() override;
  // The command of the action: a PCF message when pcf is not 0, else the
  // command text; null with the return code set (707: not a channel, 730: no
  // such action) when the action is not served, or 2 with reason 3035 for a
  // stop mode that is unreadable as a number (CMAttribute::
  // integerUnreadable). The caller owns the message.
  VXMessage* prepareActionRequest(int pcf);
  void processVXReply(VXMessage* reply, int returnCode, int reasonCode) override;

  int getAction() const { return action_; }
  // The channel types the channel actions apply to.
  static bool isChannelType(int type);

 private:
  bool readPCFReply(PCFMessage& reply, CMAttributeSet& row) override;
  bool readTextMessage(const std::string& text, CMAttributeSet& row) override;

  int32_t action_;
};

}  // namespace zgt
