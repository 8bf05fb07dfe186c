/*
 * Joins the lines of a script into statements, one for each call. Trailing blanks go first, so a
 * continuation mark counts even with blanks or a carriage return after it. Lines with a mark are
 * gathered in the caller's string until one without a mark completes the statement; nothing is
 * kept between calls.
 */
#include "vx/tools/script_input.h"

namespace vx::control {
namespace {

std::string trimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

bool nextStatement(std::istream& in, std::string& statement) {
  statement.clear();
  std::string line;
  bool stripNext = false;
  while (std::getline(in, line)) {
    line = trimRight(line);
    if (stripNext) {
      size_t first = line.find_first_not_of(" \t");
      line = first == std::string::npos ? "" : line.substr(first);
    }
    // Holds only while nothing is gathered: after a continuation, such a line is part of the
    // statement.
    if (statement.empty() && (line.empty() || line[0] == '*')) continue;
    if (!line.empty() && (line.back() == '-' || line.back() == '+')) {
      stripNext = line.back() == '+';
      statement += line.substr(0, line.size() - 1);
      continue;
    }
    statement += line;
    size_t first = statement.find_first_not_of(" \t");
    if (first == std::string::npos) {  // continuations of nothing but blanks
      statement.clear();
      stripNext = false;
      continue;
    }
    statement.erase(0, first);
    return true;
  }
  // Reached when the input ends, with text left only if the last line gathered had a continuation
  // mark.
  return !statement.empty();
}

}  // namespace vx::control
