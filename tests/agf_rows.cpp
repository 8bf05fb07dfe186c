/*
 * Turns agfctl's JSON output into maps of text for the tests to compare. sampleRows runs the
 * program as a child process and hands its standard output to parseRows, which cuts it at newlines
 * and gives each piece to parseRow. byColumn and columnOf rearrange parsed rows and throw
 * std::out_of_range when a row lacks the column.
 */
#include "agf_rows.h"

#include <gtest/gtest.h>

#include "agf_test_process.h"

namespace agftest {

// One JSON line of agfctl: a flat object of text and integer values.
Row parseRow(const std::string& line) {
  Row row;
  size_t at = 0;
  // Starts with at on the opening quote and leaves it just past the closing one, where the caller
  // looks for the colon.
  auto text = [&]() {
    std::string value;
    for (++at; at < line.size() && line[at] != '"'; ++at) {
      if (line[at] == '\\' && at + 1 < line.size()) {
        ++at;
        if (line[at] == 'u' && at + 4 < line.size()) {
          value += static_cast<char>(std::stoi(line.substr(at + 1, 4), nullptr, 16));
          at += 4;
          continue;
        }
        value += line[at] == 'n' ? '\n' : line[at] == 't' ? '\t' : line[at];
      } else {
        value += line[at];
      }
    }
    ++at;
    return value;
  };
  while ((at = line.find('"', at)) != std::string::npos) {
    const std::string key = text();
    if (at >= line.size() || line[at] != ':') break;
    ++at;
    if (line[at] == '"') {
      row[key] = text();
    } else {
      const size_t end = line.find_first_of(",}", at);
      row[key] = line.substr(at, end - at);
      at = end;
    }
  }
  return row;
}

std::vector<Row> parseRows(const std::string& out) {
  std::vector<Row> rows;
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    // Text after the last newline is not read as a row.
    if (end > start) rows.push_back(parseRow(out.substr(start, end - start)));
  }
  return rows;
}

// The rows keyed by one column.
std::map<std::string, Row> byColumn(const std::vector<Row>& rows, const std::string& column) {
  std::map<std::string, Row> keyed;
  // Of rows with the same value the last one stays.
  for (const Row& row : rows) keyed[row.at(column)] = row;
  return keyed;
}

std::vector<std::string> columnOf(const std::vector<Row>& rows, const std::string& column) {
  std::vector<std::string> values;
  for (const Row& row : rows) values.push_back(row.at(column));
  return values;
}

std::vector<Row> sampleRows(const std::string& agfctl, const std::string& socket, const std::string& table,
                            const std::vector<std::string>& options) {
  std::vector<std::string> args = {agfctl, "--json", "sample", table};
  args.insert(args.end(), options.begin(), options.end());
  const Outcome outcome = Process(args, socket).finish(3000);
  EXPECT_EQ(outcome.status, 0) << table << ": " << outcome.err;
  return parseRows(outcome.out);
}

}  // namespace agftest
