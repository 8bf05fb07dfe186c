// The table loader of the queue-manager agent: the product affinities and the
// table managers, registered with the framework once, on a framework thread.
#pragma once

namespace zvx {

// Registers the six affinities, then every table whose collector exists, in
// the tables' registration order. Returns 0 whatever the registrations returned.
int LoadAgents();

}  // namespace zvx
