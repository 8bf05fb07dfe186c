// Printing rows and table descriptions.
#include "agf/row_format.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "agf/qnagf.h"

namespace agf {
namespace {

bool isInteger(const wire::Column& column) {
  return column.type == AGF_COLUMN_INTEGER || column.type == AGF_COLUMN_UNSIGNED;
}

size_t streamWidth(const wire::Column& column) {
  const size_t value = isInteger(column) ? 11 : static_cast<size_t>(column.length);
  return std::max(value, column.name.size());
}

std::string padded(const std::string& text, size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// The length of the UTF-8 sequence at text[i], or 0 when it is not one.
size_t utf8Sequence(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length;
  uint32_t minimum;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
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
  if (i + length > text.size()) return 0;
  uint32_t point = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    point = point << 6 | (byte(i + k) & 0x3F);
  }
  if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

// A character column's bytes without trailing blanks and zero bytes.
std::string unpaddedText(const wire::Column& column, const char* row) {
  const char* field = row + column.offset;
  size_t length = static_cast<size_t>(column.length);
  while (length > 0 && (field[length - 1] == ' ' || field[length - 1] == '\0')) --length;
  return std::string(field, length);
}

}  // namespace

std::string columnText(const wire::Column& column, const char* row) {
  const char* field = row + column.offset;
  if (column.type == AGF_COLUMN_INTEGER) {
    int32_t value;
    std::memcpy(&value, field, sizeof value);
    return std::to_string(value);
  }
  if (column.type == AGF_COLUMN_UNSIGNED) {
    uint32_t value;
    std::memcpy(&value, field, sizeof value);
    return std::to_string(value);
  }
  std::string text = unpaddedText(column, row);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

std::string formatTable(const wire::TableLayout& layout, const std::vector<std::string>& rows) {
  std::vector<size_t> widths;
  for (const wire::Column& column : layout.columns) widths.push_back(column.name.size());
  std::vector<std::vector<std::string>> cells;
  for (const std::string& row : rows) {
    auto& line = cells.emplace_back();
    for (size_t c = 0; c < layout.columns.size(); ++c) {
      line.push_back(columnText(layout.columns[c], row.data()));
      widths[c] = std::max(widths[c], line.back().size());
    }
  }
  auto emit = [&](const std::vector<std::string>& values) {
    std::string line;
    for (size_t c = 0; c < values.size(); ++c) {
      line += c + 1 == values.size() ? values[c] : padded(values[c], widths[c]) + "  ";
    }
    return line + "\n";
  };
  std::vector<std::string> header;
  for (const wire::Column& column : layout.columns) header.push_back(column.name);
  std::string out = emit(header);
  for (const auto& line : cells) out += emit(line);
  return out;
}

std::string formatStreamHeader(const wire::TableLayout& layout) {
  std::string line;
  for (size_t c = 0; c < layout.columns.size(); ++c) {
    const wire::Column& column = layout.columns[c];
    line += c + 1 == layout.columns.size() ? column.name : padded(column.name, streamWidth(column)) + "  ";
  }
  return line + "\n";
}

std::string formatStreamRow(const wire::TableLayout& layout, const char* row) {
  std::string line;
  for (size_t c = 0; c < layout.columns.size(); ++c) {
    const wire::Column& column = layout.columns[c];
    const std::string value = columnText(column, row);
    line += c + 1 == layout.columns.size() ? value : padded(value, streamWidth(column)) + "  ";
  }
  return line + "\n";
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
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
      out.append(text, i, sequence);
    }
    i += sequence;
  }
  return out + "\"";
}

std::string jsonRow(const wire::TableLayout& layout, const char* row) {
  std::string out = "{";
  for (size_t c = 0; c < layout.columns.size(); ++c) {
    const wire::Column& column = layout.columns[c];
    if (c > 0) out += ",";
    out += jsonString(column.name) + ":";
    if (isInteger(column)) {
      out += columnText(column, row);
    } else {
      // Control characters stay as they are here; JSON escapes them.
      out += jsonString(unpaddedText(column, row));
    }
  }
  return out + "}";
}

std::string typeName(int32_t type) {
  switch (type) {
    case AGF_COLUMN_INTEGER: return "integer";
    case AGF_COLUMN_UNSIGNED: return "unsigned";
    case AGF_COLUMN_CHARACTER: return "char";
    case AGF_COLUMN_UTF8: return "utf8";
  }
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
  const std::string resultText = result.hasResult ? std::to_string(result.result) : (json ? "null" : "(none)");
  if (json) {
    std::string line = "{\"action_row\":" + std::to_string(outcome.row);
    if (outcome.ran) {
      line += ",\"rc\":" + std::to_string(result.rc) + ",\"result\":" + resultText +
              ",\"message\":" + jsonString(result.message);
    } else {
      line += ",\"error\":" + jsonString(outcome.error);
    }
    return line + "}\n";
  }
  // One line: control characters of the texts are shown as '?'.
  auto oneLine = [](std::string text) {
    for (char& c : text) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return text;
  };
  if (!outcome.ran) return "action row " + std::to_string(outcome.row) + " not run: " + oneLine(outcome.error) + "\n";
  return "action row " + std::to_string(outcome.row) + ": result " + resultText + ", message " +
         oneLine(result.message) + "\n";
}

std::string formatInfo(const wire::AgentInfo& info) {
  std::string out = "product:     " + info.product + "\nversion:     " + info.version + "\naffinities:\n";
  for (const std::string& affinity : info.affinities) out += "  " + affinity + "\n";
  out += "host name:   " + info.hostname + "\nseparator:   " + info.separator + "\nnode type:   " + info.nodeType +
         "\ncurrency:    " +
         (info.currencySet ? std::to_string(info.currencyVersion) + "/" + std::to_string(info.currencyInterval)
                           : std::string("(not set)")) +
         "\ntables:\n";
  size_t width = 5;
  for (const auto& table : info.tables) width = std::max(width, table.table.size());
  for (const auto& table : info.tables) {
    out += "  " + table.table + std::string(width - table.table.size(), ' ') + "  " + table.registration + "\n";
  }
  out += "origin node: " + info.originnode + "\nsubnodes:\n";
  for (const auto& subnode : info.subnodes) {
    out += "  " + subnode.node + "  " + subnode.product + " " + subnode.version + "\n";
    for (const std::string& affinity : subnode.affinities) out += "    affinity " + affinity + "\n";
    out += "    host " + subnode.info + " | " + subnode.location + " | " + subnode.address + "\n";
  }
  return out;
}

std::string jsonInfo(const wire::AgentInfo& info) {
  std::string out = "{\"product\":" + jsonString(info.product) + ",\"version\":" + jsonString(info.version) +
                    ",\"affinities\":[";
  for (size_t i = 0; i < info.affinities.size(); ++i) out += (i > 0 ? "," : "") + jsonString(info.affinities[i]);
  out += "],\"hostname\":" + jsonString(info.hostname) + ",\"separator\":" + jsonString(info.separator) +
         ",\"nodetype\":" + jsonString(info.nodeType) + ",\"currency\":";
  out += info.currencySet ? "{\"version\":" + std::to_string(info.currencyVersion) +
                                ",\"interval\":" + std::to_string(info.currencyInterval) + "}"
                          : std::string("null");
  out += ",\"tables\":[";
  for (size_t i = 0; i < info.tables.size(); ++i) {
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
    out += "],\"info\":" + jsonString(subnode.info) + ",\"location\":" + jsonString(subnode.location) +
           ",\"address\":" + jsonString(subnode.address) + "}";
  }
  return out + "]}";
}

}  // namespace agf
