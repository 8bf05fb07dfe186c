// Printing rows and table descriptions.
#include "agf/row_format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>

#include "agf/qnagf.h"

namespace agf {
namespace {

// Turns raw rows into text by a table's layout, and prints layouts, action outcomes and agent
// information as plain text or JSON. Each field is read at its column's offset: integers as four
// bytes in host order, anything else as text without trailing padding. Plain output then replaces
// control characters by '?', while JSON escapes them. The block writers fill one reused buffer and
// hand it on in whole lines. A row must be at least as long as its layout's columns reach, since
// the functions get no row length to check.
bool isInteger(const wire::Column& column) {
  return column.type == AGF_COLUMN_INTEGER || column.type == AGF_COLUMN_UNSIGNED;
}

// A stream line is printed before later rows are known, so the width comes from the layout instead
// of the data. Eleven is the length of "-2147483648", the longest 32-bit integer text. A four-byte
// character column named STATUS gets 6, the length of its name.
size_t streamWidth(const wire::Column& column) {
  const size_t value = isInteger(column) ? 11 : static_cast<size_t>(column.length);
  return std::max(value, column.name.size());
}

// Blanks after a value of length `used` up to `width`.
void appendPadding(std::string& out, size_t used, size_t width) {
  // The comparison also guards the unsigned subtraction, which would wrap to a huge count if the
  // value were longer than the width.
  if (width > used) out.append(width - used, ' ');
}

// The length of the UTF-8 sequence at text[i], or 0 when it is not one.
size_t utf8Sequence(std::string_view text, size_t i) {
  // Bytes are taken as unsigned because char may be signed, and the comparisons below would then
  // fail for bytes from 0x80 up.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length;
  uint32_t minimum;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    // The smallest code point that needs this many bytes. A smaller result means an overlong form,
    // such as C0 80 for zero, and is refused at the end.
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (i + length > text.size()) return 0;
  // Keeps the lead byte's payload: five bits for two bytes, four for three, three for four. For C3
  // A9 that gives 3, and 3 << 6 | 0x29 is 0xE9.
  uint32_t point = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    point = point << 6 | (byte(i + k) & 0x3F);
  }
  // Surrogates and values above 0x10FFFF are not characters in UTF-8, even when their bytes are
  // well formed.
  if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

// Eight bytes at a time: columns are mostly padding and text of plain
// characters, and a sample prints every column of many rows.
constexpr uint64_t kEveryByte = 0x0101010101010101ull;
// The tests below subtract n from each byte and look at its high bit, leaving out bytes that had
// it set before. A borrow can also mark a byte above a real hit, so a result tells only whether
// there is a hit, not where; callers then go byte by byte. anyEqual first turns matching bytes
// into zero and asks for bytes below 1.
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Copied because the address need not be aligned for a 64-bit read. The caller makes sure that
// eight bytes are there.
uint64_t eightBytes(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Whether any of the eight bytes is below n (n at most 128).
constexpr uint64_t anyBelow(uint64_t word, uint8_t n) { return (word - kEveryByte * n) & ~word & kHighBits; }
// Whether any of the eight bytes equals c.
constexpr uint64_t anyEqual(uint64_t word, uint8_t c) { return anyBelow(word ^ (kEveryByte * c), 1); }

// A character column's bytes without trailing blanks and zero bytes.
std::string_view unpaddedText(const wire::Column& column, const char* row) {
  const char* field = row + column.offset;
  size_t length = static_cast<size_t>(column.length);
  // A byte is a blank or zero exactly when it has no bit but 0x20.
  while (length >= 8 && (eightBytes(field + length - 8) & ~(kEveryByte * 0x20)) == 0) length -= 8;
  while (length > 0 && (field[length - 1] == ' ' || field[length - 1] == '\0')) --length;
  // The view points into the row, so it must not outlive it. Blanks and zeros inside the text
  // stay, and a column of nothing but padding gives an empty view.
  return std::string_view(field, length);
}

// An integer column's value in decimal, into digits; returns the digits' length.
size_t integerText(const wire::Column& column, const char* row, char (&digits)[16]) {
  // Sixteen characters are enough for the eleven of the longest value. The digits are not
  // zero-terminated, so callers need the returned length. The value is copied out because a
  // column's offset need not be aligned.
  const char* field = row + column.offset;
  std::to_chars_result written;
  if (column.type == AGF_COLUMN_INTEGER) {
    int32_t value;
    std::memcpy(&value, field, sizeof value);
    written = std::to_chars(digits, digits + sizeof digits, value);
  } else {
    uint32_t value;
    std::memcpy(&value, field, sizeof value);
    written = std::to_chars(digits, digits + sizeof digits, value);
  }
  return static_cast<size_t>(written.ptr - digits);
}

// The length columnText gives, without making the text: control characters
// become one '?' each, so a character column keeps its unpadded length.
size_t columnTextLength(const wire::Column& column, const char* row) {
  // An integer has to be converted to learn its length. The result must stay equal to what is
  // printed later, as writeAligned sizes its columns by it.
  if (isInteger(column)) {
    char digits[16];
    return integerText(column, row, digits);
  }
  return unpaddedText(column, row).size();
}

// One line of the aligned table: every column but the last padded to its width
// and followed by two blanks.
template <class AppendValue>
void appendAligned(std::string& out, const std::vector<size_t>& widths, AppendValue appendValue) {
  for (size_t c = 0; c < widths.size(); ++c) {
    // The value's length is measured by how far out has grown, so appendValue must append to this
    // same string. With a width of 5, "Q.A" gets two blanks of padding and then the two that
    // separate columns.
    const size_t before = out.size();
    appendValue(c);
    // The last column is left unpadded, so lines carry no trailing padding.
    if (c + 1 == widths.size()) break;
    appendPadding(out, out.size() - before, widths[c]);
    out += "  ";
  }
  out += '\n';
}

// A character column's first `length` bytes, control characters as '?'.
void appendCharacters(std::string& out, const char* field, size_t length) {
  // The text is appended first and corrected in place from here on; what out held before is left
  // alone. Each replacement is one byte for one byte, which is why lengths can be worked out
  // beforehand.
  const size_t start = out.size();
  out.append(field, length);
  size_t i = start;
  for (; i + 8 <= out.size(); i += 8) {
    const uint64_t word = eightBytes(out.data() + i);
    // Most words hold no control character and are passed over whole. Bytes from 0x80 up do not
    // count as below 0x20, so UTF-8 text comes through unchanged.
    if (anyBelow(word, 0x20) == 0 && anyEqual(word, 0x7F) == 0) continue;
    for (size_t k = i; k < i + 8; ++k) {
      const unsigned char c = static_cast<unsigned char>(out[k]);
      if (c < 0x20 || c == 0x7F) out[k] = '?';
    }
  }
  // The last bytes, fewer than eight, are too few for a word read.
  for (; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c < 0x20 || c == 0x7F) out[i] = '?';
  }
}

}  // namespace

// A type other than the two integer ones is printed as text, including types this code has no name
// for.
void appendColumnText(std::string& out, const wire::Column& column, const char* row) {
  if (isInteger(column)) {
    char digits[16];
    out.append(digits, integerText(column, row, digits));
    return;
  }
  const std::string_view text = unpaddedText(column, row);
  appendCharacters(out, text.data(), text.size());
}

// Unlike columnText this strips no padding: it is for names and messages, which are not
// fixed-width fields.
std::string printableText(std::string_view text) {
  std::string out;
  appendCharacters(out, text.data(), text.size());
  return out;
}

std::string columnText(const wire::Column& column, const char* row) {
  std::string text;
  appendColumnText(text, column, row);
  return text;
}

namespace {

// The aligned table of count rows (row(i) gives the i-th), handed to write in
// pieces of whole lines of about blockBytes each, built in one reused buffer:
// the columns' widths first, then the lines. Nothing is kept per row, so the
// memory used does not grow with the rows.
template <class Row>
void writeAligned(const wire::TableLayout& layout, size_t count, Row row,
                  const std::function<void(std::string_view)>& write, size_t blockBytes) {
  const std::vector<wire::Column>& columns = layout.columns;
  std::vector<size_t> widths;
  widths.reserve(columns.size());
  // Widths start at the column names so that the heading fits even when the values are shorter or
  // there are no rows.
  for (const wire::Column& column : columns) widths.push_back(column.name.size());
  // A first pass over the rows only measures them. Each row is therefore asked for twice, and
  // row(r) must give the same bytes both times.
  for (size_t r = 0; r < count; ++r) {
    const char* bytes = row(r);
    for (size_t c = 0; c < columns.size(); ++c) widths[c] = std::max(widths[c], columnTextLength(columns[c], bytes));
  }
  size_t lineLength = 1;
  // An upper bound: the last column is counted with two separating blanks it does not get. Widths
  // of 5 and 3 give 13, while the longest line takes 11.
  for (size_t width : widths) lineLength += width + 2;
  std::string out;
  // A block is checked only after a whole line, so it can run past blockBytes by part of a line;
  // the extra line length leaves room for that. With a huge blockBytes the size of the whole table
  // is the smaller bound.
  out.reserve(std::min(blockBytes, lineLength * (count + 1)) + lineLength);
  appendAligned(out, widths, [&](size_t c) { appendCharacters(out, columns[c].name.data(), columns[c].name.size()); });
  for (size_t r = 0; r < count; ++r) {
    const char* bytes = row(r);
    appendAligned(out, widths, [&](size_t c) {
      const wire::Column& column = columns[c];
      if (isInteger(column)) {
        appendColumnText(out, column, bytes);
      } else {
        const std::string_view text = unpaddedText(column, bytes);
        appendCharacters(out, text.data(), text.size());
      }
    });
    // Checked between lines, so a piece does not end inside one. The buffer is cleared and filled
    // again after write returns, so write must copy what it wants to keep.
    if (out.size() >= blockBytes) {
      write(out);
      out.clear();
    }
  }
  // Sends what is left; for a table without rows that is the heading line.
  if (!out.empty()) write(out);
}

}  // namespace

std::string formatTable(const wire::TableLayout& layout, const std::vector<std::string>& rows) {
  std::string table;
  // With SIZE_MAX as the block size the limit is not reached, so the whole table arrives as one
  // piece.
  writeAligned(
      layout, rows.size(), [&](size_t r) { return rows[r].data(); },
      [&](std::string_view piece) { table.append(piece); }, SIZE_MAX);
  return table;
}

void writeTable(const wire::TableLayout& layout, const RowSpan& rows,
                const std::function<void(std::string_view)>& write, size_t blockBytes) {
  writeAligned(layout, rows.count, [&](size_t r) { return rows.row(r); }, write, blockBytes);
}

void writeJsonLines(const wire::TableLayout& layout, const RowSpan& rows,
                    const std::function<void(std::string_view)>& write, size_t blockBytes) {
  std::string block;
  // The extra room is for the row that crosses the limit; a longer row makes the block grow.
  block.reserve(blockBytes + 4096);
  for (size_t r = 0; r < rows.count; ++r) {
    appendJsonRow(block, layout, rows.row(r));
    block += '\n';
    if (block.size() >= blockBytes) {
      write(block);
      block.clear();
    }
  }
  // JSON lines have no heading, so without rows write is not called at all.
  if (!block.empty()) write(block);
}

std::optional<wire::TableLayout> selectColumns(const wire::TableLayout& layout, const std::vector<std::string>& names,
                                               std::string& error) {
  // Compares without regard to case. The casts matter, as tolower is undefined for negative char
  // values.
  auto same = [](const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  wire::TableLayout selected{layout.application, layout.table, {}};
  // The result follows the order of the names, and a name given twice gives its column twice.
  // Columns keep their original offsets, so the selected layout reads the same unchanged rows. The
  // first unknown name ends the search with the reason in error.
  for (const std::string& name : names) {
    const auto found = std::find_if(layout.columns.begin(), layout.columns.end(),
                                    [&](const wire::Column& column) { return same(column.name, name); });
    if (found == layout.columns.end()) {
      error = "table " + layout.table + " has no column " + name + " (agfctl list " + layout.table +
              " shows its columns)";
      return std::nullopt;
    }
    selected.columns.push_back(*found);
  }
  return selected;
}

std::string formatStreamHeader(const wire::TableLayout& layout) {
  std::vector<size_t> widths;
  // These widths must be worked out as in formatStreamRow, or the headings would not stand above
  // their values.
  for (const wire::Column& column : layout.columns) widths.push_back(streamWidth(column));
  std::string line;
  appendAligned(line, widths, [&](size_t c) { line += printableText(layout.columns[c].name); });
  return line;
}

std::string formatStreamRow(const wire::TableLayout& layout, const char* row) {
  std::vector<size_t> widths;
  for (const wire::Column& column : layout.columns) widths.push_back(streamWidth(column));
  std::string line;
  // A value cannot be wider than its column here: integers take at most 11 characters, and text at
  // most the column's length.
  appendAligned(line, widths, [&](size_t c) { appendColumnText(line, layout.columns[c], row); });
  return line;
}

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  size_t i = 0;
  while (i < text.size()) {
    // A run of printable ASCII that needs no escape goes out at once.
    size_t plain = i;
    while (plain + 8 <= text.size()) {
      const uint64_t word = eightBytes(text.data() + plain);
      // Any byte that needs a closer look ends the fast scan; the byte loop below then finds its
      // exact place, at most eight bytes on.
      if ((word & kHighBits) != 0 || anyBelow(word, 0x20) != 0 || anyEqual(word, '"') != 0 ||
          anyEqual(word, '\\') != 0)
        break;
      plain += 8;
    }
    while (plain < text.size()) {
      const unsigned char c = static_cast<unsigned char>(text[plain]);
      if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
      ++plain;
    }
    out.append(text.data() + i, plain - i);
    i = plain;
    if (i == text.size()) break;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t sequence = utf8Sequence(text, i);
    if (sequence == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      // Only sequences of two to four bytes get here, since other ASCII went out with the plain
      // run; they are copied unescaped.
      out.append(text.data() + i, sequence);
    }
    i += sequence;
  }
  out += '"';
}

std::string jsonString(const std::string& text) {
  std::string out;
  appendJsonString(out, text);
  return out;
}

void appendJsonRow(std::string& out, const wire::TableLayout& layout, const char* row) {
  out += '{';
  // Members follow the layout's column order. Integers are written as bare JSON numbers, anything
  // else as a string without its trailing padding.
  for (size_t c = 0; c < layout.columns.size(); ++c) {
    const wire::Column& column = layout.columns[c];
    if (c > 0) out += ',';
    appendJsonString(out, column.name);
    out += ':';
    if (isInteger(column)) {
      appendColumnText(out, column, row);
    } else {
      // Control characters stay as they are here; JSON escapes them.
      appendJsonString(out, unpaddedText(column, row));
    }
  }
  out += '}';
}

std::string jsonRow(const wire::TableLayout& layout, const char* row) {
  std::string out;
  appendJsonRow(out, layout, row);
  return out;
}

std::string typeName(int32_t type) {
  switch (type) {
    case AGF_COLUMN_INTEGER: return "integer";
    case AGF_COLUMN_UNSIGNED: return "unsigned";
    case AGF_COLUMN_CHARACTER: return "char";
    case AGF_COLUMN_UTF8: return "utf8";
  }
  // A type without a name is still shown, by its number, instead of being refused.
  return "type " + std::to_string(type);
}

std::string jsonLayout(const wire::TableLayout& layout) {
  std::string out = "{\"table\":" + jsonString(layout.table) + ",\"application\":" + jsonString(layout.application) +
                    ",\"columns\":[";
  for (size_t c = 0; c < layout.columns.size(); ++c) {
    const wire::Column& column = layout.columns[c];
    if (c > 0) out += ",";
    out += "{\"name\":" + jsonString(column.name) + ",\"type\":" + jsonString(typeName(column.type)) +
           ",\"length\":" + std::to_string(column.length) + ",\"offset\":" + std::to_string(column.offset) + "}";
  }
  return out + "]}";
}

std::string formatReflex(const wire::ReflexResult& outcome, bool json) {
  const wire::ActionResult& result = outcome.outcome;
  // A missing result is kept apart from a result of 0: null in JSON, "(none)" in plain text.
  const std::string resultText = result.hasResult ? std::to_string(result.result) : (json ? "null" : "(none)");
  if (json) {
    std::string line = "{\"action_row\":" + std::to_string(outcome.row);
    // An action that did not run gets an error member in place of rc, result and message, so a
    // reader can tell the two cases by the members present. The plain line for one that ran leaves
    // out rc.
    if (outcome.ran) {
      line += ",\"rc\":" + std::to_string(result.rc) + ",\"result\":" + resultText +
              ",\"message\":" + jsonString(result.message);
    } else {
      line += ",\"error\":" + jsonString(outcome.error);
    }
    return line + "}\n";
  }
  if (!outcome.ran) {
    return "action row " + std::to_string(outcome.row) + " not run: " + printableText(outcome.error) + "\n";
  }
  return "action row " + std::to_string(outcome.row) + ": result " + resultText + ", message " +
         printableText(result.message) + "\n";
}

std::string formatInfo(const wire::AgentInfo& info) {
  const auto& p = printableText;
  std::string out = "product:     " + p(info.product) + "\nversion:     " + p(info.version) + "\naffinities:\n";
  for (const std::string& affinity : info.affinities) out += "  " + p(affinity) + "\n";
  out += "host name:   " + p(info.hostname) + "\nseparator:   " + p(info.separator) + "\nnode type:   " +
         p(info.nodeType) + "\ncurrency:    " +
         (info.currencySet ? std::to_string(info.currencyVersion) + "/" + std::to_string(info.currencyInterval)
                           : std::string("(not set)")) +
         "\ntables:\n";
  // Five is the least width of the name column; longer table names widen it. As the maximum over
  // all the names, it keeps the subtraction below from wrapping, and printableText does not change
  // a name's length.
  size_t width = 5;
  for (const auto& table : info.tables) width = std::max(width, table.table.size());
  for (const auto& table : info.tables) {
    out += "  " + p(table.table) + std::string(width - table.table.size(), ' ') + "  " + p(table.registration) + "\n";
  }
  out += "origin node: " + p(info.originnode) + "\nsubnodes:\n";
  for (const auto& subnode : info.subnodes) {
    out += "  " + p(subnode.node) + "  " + p(subnode.product) + " " + p(subnode.version) + "\n";
    for (const std::string& affinity : subnode.affinities) out += "    affinity " + p(affinity) + "\n";
    out += "    host " + p(subnode.info) + " | " + p(subnode.location) + " | " + p(subnode.address) + "\n";
  }
  return out;
}

std::string jsonInfo(const wire::AgentInfo& info) {
  std::string out = "{\"product\":" + jsonString(info.product) + ",\"version\":" + jsonString(info.version) +
                    ",\"affinities\":[";
  for (size_t i = 0; i < info.affinities.size(); ++i) out += (i > 0 ? "," : "") + jsonString(info.affinities[i]);
  out += "],\"hostname\":" + jsonString(info.hostname) + ",\"separator\":" + jsonString(info.separator) +
         ",\"nodetype\":" + jsonString(info.nodeType) + ",\"currency\":";
  // Null tells a currency that was not set from one whose numbers happen to be zero.
  out += info.currencySet ? "{\"version\":" + std::to_string(info.currencyVersion) +
                                ",\"interval\":" + std::to_string(info.currencyInterval) + "}"
                          : std::string("null");
  out += ",\"tables\":[";
  for (size_t i = 0; i < info.tables.size(); ++i) {
    // The separator is made a std::string because two character pointers cannot be joined with +.
    out += std::string(i > 0 ? "," : "") + "{\"table\":" + jsonString(info.tables[i].table) +
           ",\"registration\":" + jsonString(info.tables[i].registration) + "}";
  }
  out += "],\"originnode\":" + jsonString(info.originnode) + ",\"subnodes\":[";
  for (size_t i = 0; i < info.subnodes.size(); ++i) {
    const wire::Subnode& subnode = info.subnodes[i];
    out += std::string(i > 0 ? "," : "") + "{\"node\":" + jsonString(subnode.node) +
           ",\"product\":" + jsonString(subnode.product) + ",\"version\":" + jsonString(subnode.version) +
           ",\"affinities\":[";
    for (size_t a = 0; a < subnode.affinities.size(); ++a) {
      out += (a > 0 ? "," : "") + jsonString(subnode.affinities[a]);
    }
    // The member called info holds what formatInfo prints after "host".
    out += "],\"info\":" + jsonString(subnode.info) + ",\"location\":" + jsonString(subnode.location) +
           ",\"address\":" + jsonString(subnode.address) + "}";
  }
  return out + "]}";
}

}  // namespace agf
