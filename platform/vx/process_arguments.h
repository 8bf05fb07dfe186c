// The argument vectors of running processes, read from /proc. A process may end
// while it is read: that gives an empty vector, never an error.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vx {

// The arguments of one process (program first); empty when it does not run.
std::vector<std::string> processArguments(pid_t pid);

// True while some process runs whose program's file name is `program` and whose
// arguments hold `args` one after another.
bool processRunning(const std::string &program,
                    const std::vector<std::string> &args);

} // namespace vx
