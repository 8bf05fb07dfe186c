// The statements of a script as runvxsc reads it from its input: lines starting
// with "*" are comments, blank lines are skipped, a line ending in "-" continues on
// the next line, one ending in "+" continues without the next line's leading
// blanks; trailing blanks, tabs and carriage returns are dropped.
#pragma once

#include <istream>
#include <string>

namespace vx::control {

// Reads the next statement, without its leading blanks (a last one that the input
// ended in the middle of is given as it stands); false at the end of the input.
bool nextStatement(std::istream& in, std::string& statement);

}  // namespace vx::control
