// The command file's statements, one at a time, as the agent reads them. The
// launcher opens the command file as the agent does, within the same bound.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace zvx {

// A command file, or a file it includes, is read only when it is a regular
// file of at most this many bytes: a device or a pipe could be read forever.
inline constexpr long kMaxCommandFileBytes = 1L << 20;
// The width of a statement line in characters (UTF-8 sequences count once):
// text past it is refused, never read as a line of its own.
inline constexpr int kStatementLineWidth = 79;

// Opens a command file for reading; null when it cannot be opened (refusal
// empty, errno set) or is refused (refusal says why: not a regular file, too large).
FILE* OpenCommandFile(const char* path, std::string& refusal);

// Takes one statement (words separated by single blanks). refusal is empty for
// a statement to dispatch; otherwise it says why the statement is refused
// whole, naming the line ("line 12 is longer than 79 characters").
using StatementTaker = std::function<void(std::string& statement, const std::string& refusal)>;

enum class ReadEnd {
  kComplete,    // the file ended between statements
  kUnfinished,  // the file ended inside a continued statement
  kTooLarge,    // the file had grown past kMaxCommandFileBytes: nothing was taken
};

// Hands every statement of the file to take, in order. A comment line ends at
// its line end, whatever its length. On kUnfinished, unfinished holds the
// statement that waited for its continuation; it is not handed over.
ReadEnd ReadStatements(FILE* file, const StatementTaker& take, std::string& unfinished);

}  // namespace zvx
