// Cutting a command file into statements: comment lines skipped, blanks and
// commas separating words, a trailing "-" continuing the statement on the next
// line, parentheses joined to their keyword.
#include "zvx/config/statement_reader.h"

#include <cstring>
#include <string>
#include <vector>

#include "zvx/config/command_file.h"

namespace zvx {

namespace {

constexpr const char* kSeparators = " ,\t\n";

// One file's reader state.
class StatementBuilder {
 public:
  // Adds the tokens of one line; false when the line has none or is a comment.
  bool addLine(char* line);
  // Whether the statement waits for its continuation.
  bool continues() const { return !lastToken_.empty() && lastToken_[0] == '-'; }
  bool empty() const { return statement_.empty(); }
  // Hands the statement over and empties the buffer.
  void dispatch(const StatementTaker& take);
  const std::string& text() const { return statement_; }

 private:
  void dropLast() {
    if (!statement_.empty()) statement_.pop_back();
  }
  void append(const std::string& text) {
    if (statement_.size() + text.size() > static_cast<std::size_t>(kStatementSize - 1)) {
      tooLong_ = true;
      return;
    }
    statement_ += text;
  }
  // Returns true when the token ends the line.
  bool addToken(const std::string& token);

  std::string statement_;
  std::string lastToken_;
  bool tooLong_ = false;
};

bool endsWith(const std::string& text, char c) { return !text.empty() && text.back() == c; }

bool StatementBuilder::addToken(const std::string& token) {
  lastToken_ = token;
  if (token == "-") return true;
  if (token == "(") {
    dropLast();
    append("(");
    return false;
  }
  if (endsWith(token, '(')) {
    append(token);
    return false;
  }
  if (token[0] == '(' && !endsWith(token, '-')) {
    dropLast();
    append(token + " ");
    return false;
  }
  if (token == ")" || token == ")-") {
    if (!statement_.empty() && statement_.back() != '(') dropLast();
    append(") ");
    if (token == ")-") {
      lastToken_ = "-";
      return true;
    }
    return false;
  }
  if (endsWith(token, '-')) {
    if (token[0] != '-') append(token.substr(0, token.size() - 1));
    append(" ");
    lastToken_ = "-";
    return true;
  }
  append(token + " ");
  return false;
}

bool StatementBuilder::addLine(char* line) {
  std::vector<std::string> tokens;
  for (char* save = nullptr, *token = strtok_r(line, kSeparators, &save); token != nullptr;
       token = strtok_r(nullptr, kSeparators, &save)) {
    tokens.emplace_back(token);
  }
  if (tokens.empty() || tokens[0][0] == '*') return false;
  for (const std::string& token : tokens) {
    if (addToken(token)) break;
  }
  return true;
}

void StatementBuilder::dispatch(const StatementTaker& take) {
  while (!statement_.empty() && statement_.back() == ' ') statement_.pop_back();
  take(statement_, tooLong_);
  statement_.clear();
  lastToken_.clear();
  tooLong_ = false;
}

}  // namespace

bool ReadStatements(FILE* file, const StatementTaker& take, std::string& unfinished) {
  StatementBuilder builder;
  bool complete = true;
  char line[kLineSize];
  // fgets reads at most 79 characters: a longer line arrives in pieces.
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (!builder.addLine(line)) continue;
    if (builder.empty()) continue;
    if (builder.continues()) {
      complete = false;
    } else {
      builder.dispatch(take);
      complete = true;
    }
  }
  unfinished = complete ? std::string() : builder.text();
  return complete;
}

}  // namespace zvx
