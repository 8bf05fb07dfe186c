/*
 * Walks a chain of summary copies deleting each record, and deletes a single message request.
 */
#include "zvx/access/free_data.h"

#include "zvx/access/manager_summary.h"
#include "zvx/requests/message_man_request.h"

namespace zvx {

void ZVX_FreeData(ZVX_GetManager_Data* chain) {
  while (chain != nullptr) {
    // Read before the delete, since the record's link is gone afterwards.
    ZVX_GetManager_Data* following = chain->next;
    delete chain;
    chain = following;
  }
}

void ZVX_FreeData(MessageManRequest* request) { delete request; }

}  // namespace zvx
