// A broker command: an XML command text sent to the broker's administration
// queue, waiting a bounded time (whole seconds of the platform clock) for one
// reply.
#pragma once

#include "zbn/runtime/requests.h"

namespace zbn {

class ZBN_Qmgr_VXSICommand : public ZBN_Qmgr_Request {
 public:
  ZBN_Qmgr_VXSICommand(ZBN_VX_Message* message, ZBN_Qmgr_DispatcherInterface* dispatcher,
                       ZBN_Qmgr_ReplyHandler* handler, int replyTimeout);
  ~ZBN_Qmgr_VXSICommand() override = default;

  int getRequestType() const override { return 2; }

  // A command around the text (without its NUL); null when it could not be
  // built. With endAgent set an allocation failure ends the agent.
  static ZBN_Qmgr_VXSICommand* buildCommand(char* xmlText, ZBN_Qmgr_DispatcherInterface* dispatcher,
                                            ZBN_Qmgr_ReplyHandler* handler, int replyTimeout, int endAgent);

  // Reply time-out minus the seconds since activation; may be negative.
  int getRemainingTime();
  // 1 once more than the reply time-out has passed since activation.
  int timeoutExceeded();
  int getReplyTimeout() const { return replyTimeout_; }

  // Sends the command under this user's authority; null or "" changes nothing.
  void setAlternateUserId(char* userId);
  int useAlternateUserId() const { return alternateUser_; }

 private:
  int replyTimeout_;
  int alternateUser_ = 0;
};

}  // namespace zbn
