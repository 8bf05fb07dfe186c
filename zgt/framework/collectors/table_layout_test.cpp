// The row records of the configuration agent's tables: size, columns (name,
// offset, width, type), allocation default, and the bytes no column covers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zdw_rnodests_data.h"
#include "zdw_zdwact_data.h"
#include "zdw_zdwconn_data.h"
#include "zdw_zdwgrcac_data.h"
#include "zdw_zdwprca_data.h"
#include "zdw_zdwsrca_data.h"
#include "zdw_zdwurcac_data.h"

namespace {

// Holds each agent table's column array, row size and allocation default against figures written
// out by hand, so that a change to a record shows up as a failing test. tables() pairs the arrays
// and constants from the table headers with the expected figures, and requestColumns() supplies
// the columns the request tables share. MatchesTheRecord takes an index into that list, compares
// the columns one by one and marks the bytes they cover. The bytes left unmarked must be exactly
// the listed padding. The index range at the bottom has to keep step with the entries in tables().
struct ExpectedColumn {
  const char* name;
  int offset;
  int width;
  int type;
};

// The entries in tables() fill this by position, so the order of the members matters. The first
// six come from the headers or name the table; the last two are the figures written by hand.
struct ExpectedTable {
  const char* table;
  const AgfTableColumn* columns;
  int columnCount;
  unsigned long rowSize;
  unsigned long allocation;
  std::vector<ExpectedColumn> expected;
  std::vector<int> padding;  // offsets of the bytes no column covers
};

// The columns every request table begins with.
std::vector<ExpectedColumn> requestColumns(std::vector<ExpectedColumn> rest, bool managedSystems = true) {
  // These three take 64 + 4 + 4 bytes, so the next column starts at 72.
  std::vector<ExpectedColumn> columns = {{"originnode", 0, 64, 9}, {"rowno", 64, 4, 3}, {"sampleno", 68, 4, 3}};
  // With both names the table's own columns start at 72 + 48 + 48 = 168. ZGTPRCA passes false, and
  // its own start at 72.
  if (managedSystems) {
    columns.push_back({"mgsys", 72, 48, 9});
    columns.push_back({"thrumgsys", 120, 48, 9});
  }
  columns.insert(columns.end(), rest.begin(), rest.end());
  return columns;
}

// Built on the first call and shared by reference after that, by the test body and by the name
// generator.
const std::vector<ExpectedTable>& tables() {
  static const std::vector<ExpectedTable> all = {
      {"RNODESTS", zdw_rnodests_columns, zdw_rnodests_column_count, zdw_rnodests_row_size,
       zdw_rnodests_allocation_default, {
           {"sampleno", 0, 4, 4}, {"node", 4, 32, 9}, {"nodetype", 36, 4, 9}, {"online", 40, 4, 9},
           {"o4online", 44, 4, 9}, {"product", 48, 4, 9}, {"version", 52, 12, 9}, {"expirytime", 64, 16, 9},
           {"affinities", 80, 48, 9}, {"timestamp", 128, 16, 9}, {"hostinfo", 144, 20, 9},
           {"hostloc", 164, 20, 9}, {"sysname", 184, 36, 9}}, {}},
      {"ZGTSRCA", zdw_zdwsrca_columns, zdw_zdwsrca_column_count, zdw_zdwsrca_row_size,
       zdw_zdwsrca_allocation_default, requestColumns({
           {"reqtype", 168, 4, 3}, {"cmdtype", 172, 4, 3}, {"luwid", 176, 4, 3}, {"rc", 180, 4, 3},
           {"reason", 184, 4, 3}, {"cappl", 188, 2, 9}, {"attrblob", 190, 1024, 9}, {"outblob", 1214, 1024, 9},
           {"udesc_val", 2238, 128, 12}}), {2366, 2367}},
      {"ZGTCONN", zdw_zdwconn_columns, zdw_zdwconn_column_count, zdw_zdwconn_row_size,
       zdw_zdwconn_allocation_default, requestColumns({
           {"cappl", 168, 2, 9}, {"rc", 172, 4, 3}, {"reason", 176, 4, 3}, {"mgsysver", 180, 4, 3}}), {170, 171}},
      {"ZGTPRCA", zdw_zdwprca_columns, zdw_zdwprca_column_count, zdw_zdwprca_row_size,
       zdw_zdwprca_allocation_default, requestColumns({
           {"reqtype", 72, 4, 3}, {"rc", 76, 4, 3}, {"reason", 80, 4, 3}, {"attrblob", 84, 1024, 9},
           {"udesc_val", 1108, 128, 12}}, false), {}},
      {"ZGTGRCAC", zdw_zdwgrcac_columns, zdw_zdwgrcac_column_count, zdw_zdwgrcac_row_size,
       zdw_zdwgrcac_allocation_default, requestColumns({
           {"attrblob", 168, 512, 9}, {"reqtype", 680, 4, 3}, {"restype", 684, 4, 3}, {"corrid", 688, 4, 3},
           {"luwid", 692, 4, 3}, {"rc", 696, 4, 3}, {"reason", 700, 4, 3}, {"cappl", 704, 2, 9},
           {"last", 708, 4, 3}, {"userid", 712, 64, 9}, {"udesc_val", 776, 128, 12}}), {706, 707}},
      {"ZGTURCAC", zdw_zdwurcac_columns, zdw_zdwurcac_column_count, zdw_zdwurcac_row_size,
       zdw_zdwurcac_allocation_default, requestColumns({
           {"resname", 168, 48, 9}, {"restype", 216, 4, 3}, {"updtype", 220, 4, 3}, {"reqtype", 224, 4, 3},
           {"action", 228, 4, 3}, {"corrid", 232, 4, 3}, {"luwid", 236, 4, 3}, {"rc", 240, 4, 3},
           {"reason", 244, 4, 3}, {"cappl", 248, 2, 9}, {"attrblob", 250, 512, 9}, {"last", 764, 4, 3},
           {"userid", 768, 64, 9}, {"udesc_val", 832, 128, 12}}), {762, 763}},
      {"ZGTACT", zdw_zdwact_columns, zdw_zdwact_column_count, zdw_zdwact_row_size,
       zdw_zdwact_allocation_default, requestColumns({
           {"resname", 168, 48, 9}, {"restype", 216, 4, 3}, {"acttype", 220, 4, 3}, {"reqtype", 224, 4, 3},
           {"corrid", 228, 4, 3}, {"luwid", 232, 4, 3}, {"rc", 236, 4, 3}, {"reason", 240, 4, 3},
           {"last", 244, 4, 3}, {"cappl", 248, 2, 9}, {"inattr", 250, 256, 9}, {"outattr", 506, 256, 9},
           {"userid", 762, 64, 9}, {"udesc_val", 826, 128, 12}}), {954, 955}},
  };
  return all;
}

class TableLayout : public testing::TestWithParam<size_t> {};

TEST_P(TableLayout, MatchesTheRecord) {
  const ExpectedTable& t = tables()[GetParam()];
  // The std::string makes this compare text, where two char pointers would compare addresses. The
  // last value is the fallback: it serves ZGTACT, and a new table without a branch of its own
  // would be held to 956 too.
  const size_t expectedSize = t.table == std::string("RNODESTS") ? 220
                              : t.table == std::string("ZGTSRCA") ? 2368
                              : t.table == std::string("ZGTCONN") ? 184
                              : t.table == std::string("ZGTPRCA") ? 1236
                              : t.table == std::string("ZGTGRCAC") ? 904
                              : t.table == std::string("ZGTURCAC") ? 960
                                                                   : 956;
  EXPECT_EQ(t.rowSize, expectedSize) << t.table;
  EXPECT_EQ(t.allocation, t.table == std::string("RNODESTS") ? 1u
                          : (t.table == std::string("ZGTSRCA") || t.table == std::string("ZGTCONN") ||
                             t.table == std::string("ZGTPRCA"))
                              ? 6u
                              : 10u)
      << t.table;
  // Stops the test on a mismatch, because the loop indexes t.expected by the record's own column
  // count and could run past its end.
  ASSERT_EQ(t.columnCount, static_cast<int>(t.expected.size())) << t.table;
  std::vector<bool> covered(t.rowSize, false);
  for (int i = 0; i < t.columnCount; ++i) {
    const AgfTableColumn& column = t.columns[i];
    const ExpectedColumn& expected = t.expected[i];
    SCOPED_TRACE(std::string(t.table) + " column " + std::to_string(i));
    EXPECT_STREQ(column.name, expected.name);
    EXPECT_EQ(std::string(column.filterName), [&] {
      std::string upper = expected.name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return upper;
    }());
    EXPECT_EQ(column.offset, expected.offset);
    EXPECT_EQ(column.length, expected.width);
    EXPECT_EQ(column.type, expected.type);
    // A failed EXPECT does not end the test, so the bound on rowSize keeps a column that runs past
    // the row from writing outside covered.
    for (int b = column.offset; b < column.offset + column.length && b < static_cast<int>(t.rowSize); ++b) {
      covered[static_cast<size_t>(b)] = true;
    }
  }
  // Collected in ascending order, as the expected lists must be. In ZGTCONN, cappl covers 168 and
  // 169 and rc starts at 172, which leaves 170 and 171.
  std::vector<int> padding;
  for (size_t b = 0; b < t.rowSize; ++b) {
    if (!covered[b]) padding.push_back(static_cast<int>(b));
  }
  EXPECT_EQ(padding, t.padding) << t.table;
}

// The range excludes its end: 0 to 6 for seven entries. An eighth would go untested until the 7 is
// raised. The table names become test name suffixes, so they must be unique.
INSTANTIATE_TEST_SUITE_P(ConfigurationAgent, TableLayout, testing::Range<size_t>(0, 7),
                         [](const testing::TestParamInfo<size_t>& info) { return tables()[info.param].table; });

}  // namespace
