/*
 * Builds a request set, registers it with the application, then processes one get request in it
 * and adds empty results. The id given serves both the set and its request.
 */
#include "zgt/framework/testing/unit_of_work.h"

#include "zgt/framework/attribute_set.h"
#include "zgt/framework/resource_request.h"

namespace zgt::testing {

CMAgentResourceRequestSet* unitOfWork(CMAgentApplication& application, int id, bool done, int results) {
  auto* set = new CMAgentResourceRequestSet(id, CMAgentRequest::GetResourceRequestSet, "QM1", &application);
  application.definePendingRequest(*set);
  auto* request = new CMAgentResourceRequest("Q", CMResourceType(1, 1), id, "", CMAgentResourceRequest::GetResource,
                                             set, &application, CMAttributeSet(), nullptr);
  set->processResourceRequest(*request);
  for (int i = 0; i < results; ++i)
    request->newResult(*new CMAgentResourceResult("Q", CMResourceType(1, 1), CMAttributeSet()));
  // Follows the results, so a complete request already holds them all; without done it keeps them
  // but stays incomplete.
  if (done) request->setRequestComplete();
  return set;
}

}  // namespace zgt::testing
