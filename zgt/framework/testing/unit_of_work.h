// Test support for the application's registries: a registered unit of work
// of one get request on QM1, as a submit makes it.
#pragma once

#include "zgt/framework/agent_application.h"
#include "zgt/framework/pending_requests.h"

namespace zgt::testing {

// A unit of work of LUWID id and one request (CORRID id), registered with
// definePendingRequest, holding that many results; complete when done.
CMAgentResourceRequestSet* unitOfWork(CMAgentApplication& application, int id, bool done, int results = 0);

}  // namespace zgt::testing
