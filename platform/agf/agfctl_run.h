// agfctl's work on a parsed command: the request to the agent and the
// printing of its answer.
#pragma once

#include <ostream>
#include <string>

#include "agf/agfctl_args.h"
#include "agf/client.h"

namespace agf {

// Runs the command through the client, prints its output on out and its
// messages on err, and returns agfctl's exit status (agfctl --help): 0 done,
// 1 refused or failed, 2 bad arguments, 3 rows missing.
int runAgfctl(const AgfctlCommand& command, Client& client, std::ostream& out, std::ostream& err);

// A command line that does not parse: the reason on err, then where to read
// on; returns the exit status for bad arguments.
int agfctlUsageError(std::ostream& err, const std::string& reason);

}  // namespace agf
