// Cutting a command file into statements: comment lines skipped, blanks and
// commas separating words, a trailing "-" continuing the statement on the next
// line, parentheses joined to their keyword.
#include "zvx/config/statement_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <unicode/utf8.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "agf/regular_file.h"
#include "zvx/config/command_file.h"

namespace zvx {

namespace {

// Blank, comma, tab and newline; and the zero byte, which ended a line read
// with fgets.
bool isSeparator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\0'; }

// The characters of the first end bytes of line: the width is a layout rule,
// so a UTF-8 sequence counts once (and each byte of a malformed one once).
std::size_t charactersBefore(const std::string& line, std::size_t end) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
  const int64_t length = static_cast<int64_t>(end);
  std::size_t characters = 0;
  for (int64_t at = 0; at < length; ++characters) U8_FWD_1(bytes, at, length);
  return characters;
}

// One file's reader state.
class StatementBuilder {
 public:
  // Adds the tokens of one line; false when the line has none or is a comment.
  bool addLine(const std::string& line, int number);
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
      refuse("the statement is longer than " + std::to_string(kStatementSize - 1) + " characters at line " +
             std::to_string(line_));
      return;
    }
    statement_ += text;
  }
  // The first reason found stands.
  void refuse(const std::string& why) {
    if (refusal_.empty()) refusal_ = why;
  }
  // Returns true when the token ends the line.
  bool addToken(const std::string& token);

  std::string statement_;
  std::string lastToken_;
  std::string refusal_;
  int line_ = 0;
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

bool StatementBuilder::addLine(const std::string& line, int number) {
  std::vector<std::string> tokens;
  std::size_t lastEnd = 0;
  for (std::size_t at = 0; at < line.size();) {
    while (at < line.size() && isSeparator(line[at])) ++at;
    if (at == line.size()) break;
    const std::size_t start = at;
    while (at < line.size() && !isSeparator(line[at])) ++at;
    tokens.emplace_back(line, start, at - start);
    lastEnd = at;
  }
  // A comment ends at its line end, however long the line.
  if (tokens.empty() || tokens[0][0] == '*') return false;
  line_ = number;
  const bool pastWidth = lastEnd > static_cast<std::size_t>(kStatementLineWidth) &&
                         charactersBefore(line, lastEnd) > static_cast<std::size_t>(kStatementLineWidth);
  // A statement with words past the width is refused whole: cut there, it
  // would say something else.
  if (pastWidth) refuse("line " + std::to_string(number) + " is longer than " + std::to_string(kStatementLineWidth) +
                        " characters");
  for (const std::string& token : tokens) {
    if (addToken(token)) break;
  }
  return true;
}

void StatementBuilder::dispatch(const StatementTaker& take) {
  while (!statement_.empty() && statement_.back() == ' ') statement_.pop_back();
  take(statement_, refusal_);
  statement_.clear();
  lastToken_.clear();
  refusal_.clear();
}

}  // namespace

FILE* OpenCommandFile(const char* path, std::string& refusal) {
  refusal.clear();
  const std::string tooLarge = "larger than " + std::to_string(kMaxCommandFileBytes) + " bytes";
  // Nothing but a regular file is opened: a pipe without a writer cannot hold
  // the reader, and no device is touched.
  const int fd = AGF_OpenRegularFile(path);
  if (fd < 0) {
    if (errno == EINVAL) refusal = "not a regular file";
    if (errno == EFBIG) refusal = tooLarge;
    return nullptr;
  }
  struct stat facts {};
  if (::fstat(fd, &facts) != 0) {
    refusal = "its type cannot be learned";
  } else if (facts.st_size > kMaxCommandFileBytes) {
    refusal = tooLarge;
  }
  FILE* file = refusal.empty() ? ::fdopen(fd, "r") : nullptr;
  if (file == nullptr) {
    if (refusal.empty()) refusal = "cannot be read";
    ::close(fd);
  }
  return file;
}

ReadEnd ReadStatements(FILE* file, const StatementTaker& take, std::string& unfinished) {
  unfinished.clear();
  // The whole file first: one that grew past the bound since it was opened is
  // read as one that could not be opened, never in part.
  std::string text;
  for (int c; (c = std::getc(file)) != EOF;) {
    if (text.size() >= static_cast<std::size_t>(kMaxCommandFileBytes)) return ReadEnd::kTooLarge;
    text += static_cast<char>(c);
  }
  StatementBuilder builder;
  bool complete = true;
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    // One physical line, whatever its length.
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!builder.addLine(line, number) || builder.empty()) continue;
    if (builder.continues()) {
      complete = false;
    } else {
      builder.dispatch(take);
      complete = true;
    }
  }
  if (!complete) unfinished = builder.text();
  return complete ? ReadEnd::kComplete : ReadEnd::kUnfinished;
}

}  // namespace zvx
