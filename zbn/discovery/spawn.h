// Running the product's programs without a shell between the agent and its
// input: an argument vector, fork and exec, standard output read through a pipe.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zbn {

// Runs argv[0] (a path) with argv; standard input is /dev/null. When output is
// not null, at most limit bytes of the program's standard output are kept
// there (the rest is read and dropped). Returns the exit status, or -1 when
// the program could not run or was ended by a signal.
int ZBN_RunProgram(const std::vector<std::string>& argv, std::string* output, size_t limit);

// The first executable file named name in the directories of PATH; empty when
// there is none. A name holding "/" is returned as it is.
std::string ZBN_FindOnSearchPath(const std::string& name);

}  // namespace zbn
