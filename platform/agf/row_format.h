// How agfctl prints rows and tables: an aligned table with column headers,
// or one JSON object per line.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agf/wire.h"

namespace agf {

// A column's value in a row as text: integers in decimal, character columns
// without their trailing blanks (and zero bytes), control characters as '?'.
std::string columnText(const wire::Column& column, const char* row);
void appendColumnText(std::string& out, const wire::Column& column, const char* row);

// The rows as an aligned table: a header line of column names (as
// printableText shows them), then one line per row; each column as wide as
// its widest value or name.
std::string formatTable(const wire::TableLayout& layout, const std::vector<std::string>& rows);

// Rows laid one after the other, rowSize bytes apart (a sample as it arrived).
struct RowSpan {
  const char* data = nullptr;
  size_t count = 0;
  size_t rowSize = 0;
  const char* row(size_t index) const { return data + index * rowSize; }
};

// The table formatTable makes, or one JSON row per line, handed to write in
// pieces of whole lines of about blockBytes each: the memory used does not
// grow with the rows.
void writeTable(const wire::TableLayout& layout, const RowSpan& rows,
                const std::function<void(std::string_view)>& write, size_t blockBytes = 64 * 1024);
void writeJsonLines(const wire::TableLayout& layout, const RowSpan& rows,
                    const std::function<void(std::string_view)>& write, size_t blockBytes = 64 * 1024);

// The layout narrowed to the named columns, in the order named (names match
// whatever their case); the rows keep their bytes, so formatTable and the JSON
// rows print just those columns. Nothing, with the reason in error, when a name
// is not one of the table's columns.
std::optional<wire::TableLayout> selectColumns(const wire::TableLayout& layout, const std::vector<std::string>& names,
                                               std::string& error);

// For rows that arrive one by one: a header and rows with fixed widths (the
// columns' declared widths, integers 11).
std::string formatStreamHeader(const wire::TableLayout& layout);
std::string formatStreamRow(const wire::TableLayout& layout, const char* row);

// One row as a JSON object: integer columns as numbers, character columns as strings.
std::string jsonRow(const wire::TableLayout& layout, const char* row);
void appendJsonRow(std::string& out, const wire::TableLayout& layout, const char* row);
// A table's description as a JSON object.
std::string jsonLayout(const wire::TableLayout& layout);
// The agent's registration (agfctl info): "name: value" lines (texts as
// printableText shows them), then the registered tables; or one JSON object.
std::string formatInfo(const wire::AgentInfo& info);
std::string jsonInfo(const wire::AgentInfo& info);
// The outcome of a situation's action for one kept row as one line: text
// ("action row N: result R, message M", or "action row N not run: REASON";
// row -1 when a sample's actions were not run), or one JSON object with the
// keys action_row, rc, result, message (or action_row and error).
std::string formatReflex(const wire::ReflexResult& outcome, bool json);
// A text the agent sent, for a line of text output: control characters as
// '?', so that no text starts a line of its own or drives the terminal.
std::string printableText(std::string_view text);
// A text as a JSON string; bytes that are not UTF-8 become U+FFFD.
std::string jsonString(const std::string& text);
void appendJsonString(std::string& out, std::string_view text);

// The type code's name: "integer", "unsigned", "char", "utf8".
std::string typeName(int32_t type);

}  // namespace agf
