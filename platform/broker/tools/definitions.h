// Reading what runvxsc says of the DEFINE commands the broker's programs send it.
#pragma once

#include <string>
#include <vector>

namespace broker::tools {

// The commands of a runvxsc output that the queue manager refused, each as
// "COMMAND: MESSAGE". A definition made and an object that exists already are no
// refusals; nor are the lines that frame the run.
std::vector<std::string> refusedDefinitions(const std::string& scriptOutput);

}  // namespace broker::tools
