// Checks every generated row record and column list of the broker agent's
// tables against the layouts the tables are specified with.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "zbn/tables/expected_layouts.h"
#include "zbn_zbntbrkr_data.h"
#include "zbn_zbntbrev_data.h"
#include "zbn_zbntflev_data.h"
#include "zbn_zbntprev_data.h"
#include "zbn_zbntstbr_data.h"
#include "zbn_zbntsteg_data.h"
#include "zbn_zbntstmf_data.h"
#include "zbn_zbntstfn_data.h"
#include "zbn_zbntdfeg_data.h"
#include "zbn_zbntdfmf_data.h"
#include "zbn_zbntdffn_data.h"
#include "zbn_zbntdsen_data.h"
#include "zbn_zbntdses_data.h"
#include "zbn_zbntdser_data.h"
#include "zbn_zbntdsea_data.h"
#include "zbn_zbntcomp_data.h"
#include "zbn_zbntdfna_data.h"
#include "zbn_zbntstsf_data.h"
#include "zbn_zbntasmf_data.h"
#include "zbn_zbntasth_data.h"
#include "zbn_zbntasnd_data.h"
#include "zbn_zbntastr_data.h"
#include "zbn_zbntpsst_data.h"
#include "zbn_zbntpsms_data.h"
#include "zbn_zbntpsmg_data.h"
#include "zbn_zbntpsmt_data.h"

namespace {

using zbn_layout::ExpectedColumn;
using zbn_layout::ExpectedTable;
using zbn_layout::kExpectedTables;

struct GeneratedTable {
  const char* table;
  const AgfTableColumn* columns;
  int columnCount;
  size_t recordSize;
  unsigned long rowSize;
  unsigned long allocation;
};

#define TABLE(name, n) \
  GeneratedTable { name, n##_columns, n##_column_count, sizeof(n##_data_t), n##_row_size, n##_allocation_default }

// In registration order, 00 to 25.
const GeneratedTable kGenerated[] = {
    TABLE("ZBNTBRKR", zbn_zbntbrkr),
    TABLE("ZBNTBREV", zbn_zbntbrev),
    TABLE("ZBNTFLEV", zbn_zbntflev),
    TABLE("ZBNTPREV", zbn_zbntprev),
    TABLE("ZBNTSTBR", zbn_zbntstbr),
    TABLE("ZBNTSTEG", zbn_zbntsteg),
    TABLE("ZBNTSTMF", zbn_zbntstmf),
    TABLE("ZBNTSTFN", zbn_zbntstfn),
    TABLE("ZBNTDFEG", zbn_zbntdfeg),
    TABLE("ZBNTDFMF", zbn_zbntdfmf),
    TABLE("ZBNTDFFN", zbn_zbntdffn),
    TABLE("ZBNTDSEN", zbn_zbntdsen),
    TABLE("ZBNTDSES", zbn_zbntdses),
    TABLE("ZBNTDSER", zbn_zbntdser),
    TABLE("ZBNTDSEA", zbn_zbntdsea),
    TABLE("ZBNTCOMP", zbn_zbntcomp),
    TABLE("ZBNTDFNA", zbn_zbntdfna),
    TABLE("ZBNTSTSF", zbn_zbntstsf),
    TABLE("ZBNTASMF", zbn_zbntasmf),
    TABLE("ZBNTASTH", zbn_zbntasth),
    TABLE("ZBNTASND", zbn_zbntasnd),
    TABLE("ZBNTASTR", zbn_zbntastr),
    TABLE("ZBNTPSST", zbn_zbntpsst),
    TABLE("ZBNTPSMS", zbn_zbntpsms),
    TABLE("ZBNTPSMG", zbn_zbntpsmg),
    TABLE("ZBNTPSMT", zbn_zbntpsmt),
};

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST(ZbnTableLayout, AllTablesAreGeneratedInRegistrationOrder) {
  ASSERT_EQ(std::size(kExpectedTables), 26u);
  ASSERT_EQ(std::size(kGenerated), std::size(kExpectedTables));
  for (size_t i = 0; i < std::size(kGenerated); ++i) EXPECT_STREQ(kGenerated[i].table, kExpectedTables[i].table) << i;
}

TEST(ZbnTableLayout, RowRecordsMatchTheirSpecifiedLayouts) {
  for (size_t t = 0; t < std::size(kExpectedTables); ++t) {
    const ExpectedTable& expected = kExpectedTables[t];
    const GeneratedTable& generated = kGenerated[t];
    SCOPED_TRACE(expected.table);
    EXPECT_EQ(generated.recordSize, static_cast<size_t>(expected.rowSize));
    EXPECT_EQ(generated.rowSize, static_cast<unsigned long>(expected.rowSize));
    EXPECT_EQ(generated.allocation, static_cast<unsigned long>(expected.allocation));
    ASSERT_EQ(generated.columnCount, expected.columnCount);
    for (int i = 0; i < expected.columnCount; ++i) {
      const ExpectedColumn& want = expected.columns[i];
      const AgfTableColumn& got = generated.columns[i];
      SCOPED_TRACE("column " + std::to_string(i) + " " + want.name);
      EXPECT_STREQ(got.name, want.name);
      EXPECT_EQ(std::string(got.filterName), upper(want.name));
      EXPECT_EQ(got.offset, want.offset);
      EXPECT_EQ(got.length, want.length);
      EXPECT_EQ(got.type, want.type);
    }
    const ExpectedColumn& last = expected.columns[expected.columnCount - 1];
    EXPECT_EQ(last.offset + last.length, expected.rowSize) << "the last column ends the row";
  }
}

// A few landmarks of the row tables, stated once more by hand.
TEST(ZbnTableLayout, Landmarks) {
  EXPECT_EQ(zbn_zbntbrkr_column_count, 37);
  EXPECT_EQ(sizeof(zbn_zbntbrkr_data_t), 1620u);
  EXPECT_EQ(offsetof(zbn_zbntbrkr_data_t, brkr_mfina), 1616u);
  EXPECT_EQ(zbn_zbntasmf_column_count, 61);
  EXPECT_EQ(sizeof(zbn_zbntasmf_data_t), 1616u);
  EXPECT_EQ(offsetof(zbn_zbntasmf_data_t, vxerr), 492u);
  EXPECT_EQ(zbn_zbntpsmt_column_count, 15);
  EXPECT_EQ(sizeof(zbn_zbntpsmt_data_t), 1460u);
  EXPECT_EQ(zbn_zbntcomp_allocation_default, 6u);
  EXPECT_STREQ(zbn_zbntprev_columns[7].name, "uprev_qul2");
  EXPECT_EQ(zbn_zbntprev_columns[7].offset, 920);
}

}  // namespace
