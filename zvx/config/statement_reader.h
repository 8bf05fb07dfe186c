// The command file's statements, one at a time, as the agent reads them. Shared
// with the launcher, which must read the file exactly as the agent does.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace zvx {

// Takes one statement (words separated by single blanks) and whether it was
// longer than a statement may be (then it holds only what fitted).
using StatementTaker = std::function<void(std::string& statement, bool tooLong)>;

// Hands every statement of the file to take, in order. False when the file
// ends inside a continued statement; unfinished then holds that statement.
bool ReadStatements(FILE* file, const StatementTaker& take, std::string& unfinished);

}  // namespace zvx
