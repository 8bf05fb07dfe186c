/*
 * Each reader takes a view of text that the caller has already loaded and copies a part into a
 * string when it hands out a result, so the functions share no state and need no order of calls.
 * The line-based ones step through the text with nextLine and stop at the line that settles the
 * answer, so the order of lines matters. The package reader gathers fields from several lines and
 * lets firstWord pick among them. Missing or malformed text ends in false, 0 or an empty string.
 */
#include "zbn/discovery/discovery_text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace zbn {
namespace {

// Compares with a fixed set, so the result does not depend on the locale and bytes above 127 need
// no cast.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The next line of text from *position (without its line break).
bool nextLine(std::string_view text, size_t* position, std::string_view* line) {
  // A closing line break yields no extra empty line, while an empty line in the middle is still
  // returned.
  if (*position >= text.size()) return false;
  size_t end = text.find('\n', *position);
  // A last line without a break runs to the end; the position then lands one past the size, which
  // the check above also takes as finished.
  if (end == std::string_view::npos) end = text.size();
  *line = text.substr(*position, end - *position);
  *position = end + 1;
  return true;
}

}  // namespace

bool parseProcStat(std::string_view text, std::string* commandName, unsigned long long* startTicks) {
  size_t open = text.find('(');
  size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
  std::string_view name = text.substr(open + 1);
  size_t nameEnd = 0;
  while (nameEnd < name.size() && name[nameEnd] != ' ' && name[nameEnd] != ')') ++nameEnd;
  *commandName = std::string(name.substr(0, nameEnd));
  // After ")": state, then fields 4 .. 22; the start time is field 22.
  std::string_view rest = text.substr(close + 1);
  // The name is field 2, so the first word after it counts as 3 and the start time is the 20th
  // word.
  int field = 2;
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && isBlank(rest[i])) ++i;
    if (i >= rest.size()) break;
    size_t start = i;
    while (i < rest.size() && !isBlank(rest[i])) ++i;
    ++field;
    if (field == 22) {
      std::string_view word = rest.substr(start, i - start);
      unsigned long long value = 0;
      for (char c : word) {
        // One non-digit rejects the record; startTicks is then untouched, but commandName has
        // already been set.
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
      }
      *startTicks = value;
      return true;
    }
  }
  return false;
}

unsigned long long parseBootTime(std::string_view text) {
  size_t position = 0;
  std::string_view line;
  while (nextLine(text, &position, &line)) {
    if (line.substr(0, 6) != "btime ") continue;
    std::string_view digits = line.substr(6);
    while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
    // A line such as "btime x" is passed over, so a later well-formed line can still give the
    // value.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') continue;
    unsigned long long value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') break;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
  }
  return 0;
}

bool containsPattern(std::string_view line, std::string_view pattern, bool ignoreCase) {
  // Past this check at least one start position fits, and an empty pattern matches there at once.
  if (pattern.size() > line.size()) return pattern.empty();
  for (size_t start = 0; start + pattern.size() <= line.size(); ++start) {
    size_t k = 0;
    for (; k < pattern.size(); ++k) {
      char p = pattern[k];
      char c = line[start + k];
      if (p == '.') continue;
      // tolower is defined for unsigned char values and EOF, so a negative char must be cast
      // first.
      if (ignoreCase ? std::tolower(static_cast<unsigned char>(p)) != std::tolower(static_cast<unsigned char>(c))
                     : p != c)
        break;
    }
    if (k == pattern.size()) return true;
  }
  return false;
}

bool selectPackageVersion(std::string_view output, std::string_view queryWord, std::string_view extraction,
                          std::string* version) {
  bool queried = false;
  std::string printed;
  size_t position = 0;
  std::string_view line;
  while (nextLine(output, &position, &line)) {
    if (!containsPattern(line, queryWord, true)) continue;
    queried = true;
    if (!containsPattern(line, extraction, false)) continue;
    size_t first = line.find('-');
    std::string_view field;
    if (first != std::string_view::npos) {
      size_t second = line.find('-', first + 1);
      field = line.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    }
    // One field per line lets firstWord skip the empty ones and take the first that has content.
    printed.append(field);
    printed.push_back('\n');
  }
  // Lines that pass the query but not the extraction still count as an answer: the version becomes
  // empty and the result is true.
  if (!queried) return false;
  *version = firstWord(printed, 8);
  return true;
}

bool extractBetweenMarkers(std::string_view output, std::string* text) {
  output = output.substr(0, 1024);
  // The file was read as text: it ends at its first NUL.
  size_t nul = output.find('\0');
  if (nul != std::string_view::npos) output = output.substr(0, nul);
  size_t open = output.find("@@**");
  if (open == std::string_view::npos) return false;
  // The search starts at the opening marker itself, so in "@@**@@" both share the stars and close
  // is open + 2; the next check rejects that as well as an empty text.
  size_t close = output.find("**@@", open);
  if (close == std::string_view::npos || close <= open + 4) return false;
  *text = std::string(output.substr(open + 4, close - open - 4));
  return true;
}

std::string installDirectoryFromProperties(std::string_view text, std::string_view tag) {
  size_t position = 0;
  std::string_view line;
  while (nextLine(text, &position, &line)) {
    if (line.find(tag) == std::string_view::npos) continue;
    line = line.substr(0, 1023);
    size_t slash = line.find('/');
    // The first line with the tag decides; later lines are not tried when it holds no path.
    if (slash == std::string_view::npos) return "";
    size_t equals = line.find('=', slash);
    if (equals == std::string_view::npos) return "";
    return std::string(line.substr(slash, equals - slash));
  }
  return "";
}

bool lineValue(std::string_view text, std::string_view prefix, std::string* value) {
  size_t position = 0;
  std::string_view line;
  while (nextLine(text, &position, &line)) {
    // A line that is just the prefix has no value and the search goes on.
    if (line.substr(0, prefix.size()) == prefix && line.size() > prefix.size()) {
      *value = std::string(line.substr(prefix.size(), 1023));
      return true;
    }
  }
  return false;
}

int scanInstalledXml(std::string_view text, std::string* version) {
  int result = 0;
  size_t position = 0;
  std::string_view line;
  while (nextLine(text, &position, &line)) {
    if (line.find("offering") != std::string_view::npos && line.find("plovane.toolkit") != std::string_view::npos)
      result = 1;
    // The offering line itself falls through to here, as it may also carry the version.
    if (result != 1) continue;
    size_t info = line.find("cic.info.version");
    if (info == std::string_view::npos) continue;
    size_t value = line.find("value='", info);
    if (value != std::string_view::npos) {
      std::string_view rest = line.substr(value + 7);
      // Without a closing quote find gives npos, which min turns into 21; an empty value leaves
      // version untouched.
      size_t quote = rest.find('\'');
      if (quote != 0) *version = std::string(rest.substr(0, std::min<size_t>(quote, 21)));
    }
    break;
  }
  return result;
}

std::string firstWord(std::string_view text, size_t maxLength) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  size_t start = i;
  while (i < text.size() && !isBlank(text[i]) && i - start < maxLength) ++i;
  return std::string(text.substr(start, i - start));
}

}  // namespace zbn
