/*
 * Keeps finished requests until isHeldByLink reports no hold, and deletes whatever remains with
 * the list.
 */
#include "zbn/runtime/retired_requests.h"

#include <algorithm>

#include "zbn/runtime/requests.h"

namespace zbn {

ZBN_RetiredRequests::~ZBN_RetiredRequests() {
  for (ZBN_Qmgr_Request* request : requests_) delete request;
}

void ZBN_RetiredRequests::add(ZBN_Qmgr_Request* request) { requests_.push_back(request); }

void ZBN_RetiredRequests::destroyReleased() {
  // Held requests move to the front, so the tail being deleted is exactly what gets erased.
  auto held = std::partition(requests_.begin(), requests_.end(),
                             [](ZBN_Qmgr_Request* request) { return request->isHeldByLink() != 0; });
  for (auto it = held; it != requests_.end(); ++it) delete *it;
  requests_.erase(held, requests_.end());
}

}  // namespace zbn
