/*
 * Builds a queue-manager request that also keeps a bare pointer to the registration it ends, which
 * this class never deletes.
 */
#include "zbn/runtime/subscription.h"

namespace zbn {

ZBN_Qmgr_Subscription::ZBN_Qmgr_Subscription(ZBN_VX_Message* message, ZBN_Qmgr_DispatcherInterface* dispatcher,
                                             ZBN_Qmgr_ReplyHandler* handler, ZBN_Qmgr_Subscription* original)
    : ZBN_Qmgr_Request(message, dispatcher, handler), original_(original) {}

}  // namespace zbn
