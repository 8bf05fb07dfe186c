// A publish/subscribe registration, or the deregistration that ends one (it
// carries the registration's correlation identifier). Not timed.
#pragma once

#include "zbn/runtime/requests.h"

namespace zbn {

class ZBN_Qmgr_Subscription : public ZBN_Qmgr_Request {
 public:
  // original: null for a registration, the registration a deregistration ends.
  ZBN_Qmgr_Subscription(ZBN_VX_Message* message, ZBN_Qmgr_DispatcherInterface* dispatcher,
                        ZBN_Qmgr_ReplyHandler* handler, ZBN_Qmgr_Subscription* original);
  ~ZBN_Qmgr_Subscription() override = default;

  int getRequestType() const override { return 1; }
  int isDeregister() const { return original_ != nullptr ? 1 : 0; }
  ZBN_Qmgr_Subscription* getOriginalSubscription() const { return original_; }

 private:
  ZBN_Qmgr_Subscription* original_;
};

}  // namespace zbn
