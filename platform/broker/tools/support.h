// Shared parts of the broker's administration programs (vxsibrk, vxsistart,
// vxsistop): finding the programs beside them and running one with an argument
// vector.
#pragma once

#include <string>
#include <vector>

namespace broker::tools {

// The program of that name beside the running one, else the bare name (found
// through the search path).
std::string programPath(const std::string& name);

// Runs a program with an argument vector, input on its standard input; its exit
// code (-1 when it could not run or was killed) and its output.
int runProgram(const std::vector<std::string>& argv, const std::string& input, std::string* output);

}  // namespace broker::tools
