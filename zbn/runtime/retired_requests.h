// Requests their owner is done with while the link may still hold them (a
// reply or time-out is handed over before the receiver lets go of the
// request): each is destroyed once the link no longer holds it, the rest with
// the list, when the link has ended. Used by one thread, the owner's.
#pragma once

#include <cstddef>
#include <vector>

namespace zbn {

class ZBN_Qmgr_Request;

class ZBN_RetiredRequests {
 public:
  ZBN_RetiredRequests() = default;
  ~ZBN_RetiredRequests();
  ZBN_RetiredRequests(const ZBN_RetiredRequests&) = delete;
  ZBN_RetiredRequests& operator=(const ZBN_RetiredRequests&) = delete;

  void add(ZBN_Qmgr_Request* request);
  // Destroys those the link no longer holds; the others wait for a later call.
  void destroyReleased();
  std::size_t size() const { return requests_.size(); }

 private:
  std::vector<ZBN_Qmgr_Request*> requests_;
};

}  // namespace zbn
