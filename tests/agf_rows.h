// Rows printed by agfctl --json: one flat object per line, read into maps of
// column name to value text.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace agftest {

using Row = std::map<std::string, std::string>;

// One JSON line of agfctl: a flat object of text and integer values.
Row parseRow(const std::string& line);
// Every non-empty line of the output.
std::vector<Row> parseRows(const std::string& out);
// The rows of one `agfctl --json sample TABLE OPTIONS...` against the agent's
// socket; a failed agfctl fails the calling test.
std::vector<Row> sampleRows(const std::string& agfctl, const std::string& socket, const std::string& table,
                            const std::vector<std::string>& options = {});
// The rows keyed by one column.
std::map<std::string, Row> byColumn(const std::vector<Row>& rows, const std::string& column);
// One column's values in row order.
std::vector<std::string> columnOf(const std::vector<Row>& rows, const std::string& column);

}  // namespace agftest
