// vxsibrk's verbs for a running broker (publish, switch, burst, flow) and --help.
#pragma once

#include <string>
#include <vector>

namespace broker::tools {

// Carries out one of the verbs; -1 when the arguments are none of them.
int adminCommand(const std::vector<std::string>& args);
// Prints the usage lines; 2.
int usageAdmin();

}  // namespace broker::tools
