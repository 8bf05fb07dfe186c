/*
 * Builds fixed-width table rows for benchmarks from a text definition file. The file's column
 * lines become a layout with running byte offsets, and each row starts as blanks and has its
 * values written over them at those offsets. Columns are found by name, and a name the layout
 * lacks is passed over without an error, so rows follow whatever definition was read.
 */
#include "qmqueue_rows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

// Text longer than its column is cut at the column's width. Shorter text leaves the rest of the
// column as it was, so the padding is whatever the caller filled in before.
void PutText(const agf::wire::TableLayout& layout, std::string& row, const char* column, const std::string& text) {
  for (const agf::wire::Column& each : layout.columns) {
    if (each.name == column)
      std::memcpy(row.data() + each.offset, text.data(), std::min<size_t>(text.size(), static_cast<size_t>(each.length)));
  }
}

// Copies the four bytes in the machine's own byte order, so the column must be at least four bytes
// wide.
void PutInteger(const agf::wire::TableLayout& layout, std::string& row, const char* column, int32_t value) {
  for (const agf::wire::Column& each : layout.columns) {
    if (each.name == column) std::memcpy(row.data() + each.offset, &value, sizeof value);
  }
}

}  // namespace

agf::wire::TableLayout QueueLayout(const char* definitionFile) {
  agf::wire::TableLayout layout;
  layout.application = "ZVX";
  layout.table = "QMQUEUE";
  std::ifstream in(definitionFile);
  std::string line;
  int32_t offset = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string keyword, name;
    int32_t type = 0, width = 0;
    // A line with another keyword, or with a field missing or not numeric, is skipped and takes up
    // no space in the row.
    if (!(words >> keyword >> name >> type >> width) || keyword != "column") continue;
    layout.columns.push_back({name, offset, width, type});
    // Widths of 48, 4 and 8 give the offsets 0, 48 and 52.
    offset += width;
  }
  // A file that cannot be opened yields no lines, so it ends here just as one without columns
  // does.
  if (layout.columns.empty()) std::abort();
  return layout;
}

std::vector<std::string> QueueRows(const agf::wire::TableLayout& layout, int count) {
  std::vector<std::string> made;
  made.reserve(static_cast<size_t>(count));
  const size_t rowSize = layout.rowSize();
  for (int i = 0; i < count; ++i) {
    std::string row(rowSize, ' ');
    char name[49];
    std::snprintf(name, sizeof name, "APP.QUEUE.%05d", i);
    PutText(layout, row, "originnode", "QM1:HOST1:VXQ");
    PutText(layout, row, "qmname", "QM1");
    PutText(layout, row, "qname", name);
    PutText(layout, row, "host_name", "HOST1");
    PutText(layout, row, "qdesc", "Application queue \"in\" use");
    PutText(layout, row, "qcrdat_tim", "1250101120000000");
    PutText(layout, row, "altdat_tim", "1250101120000000");
    PutText(layout, row, "cldat_tim", "0000000000000000");
    for (const char* column : {"qtype", "qusage", "qput_inh", "qdeftype", "qdefstate", "qdefper"})
      PutInteger(layout, row, column, 1);
    PutInteger(layout, row, "qdefprio", 5);
    PutInteger(layout, row, "clqtype", 255);
    PutInteger(layout, row, "qsgdisp", 0);
    for (const agf::wire::Column& each : layout.columns) {
      if (each.name == "uqdesc") {
        // The whole field is zeroed first, because the bytes after the text would otherwise keep
        // the row's blanks.
        std::memset(row.data() + each.offset, 0, static_cast<size_t>(each.length));
        PutText(layout, row, "uqdesc", "Application queue \"in\" use \xc3\xa9");
      }
    }
    made.push_back(std::move(row));
  }
  return made;
}

}  // namespace bench
