// Checks every generated row record and column list of the broker agent's
// tables against the row layouts the tables publish.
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

using zbn_layout::kExpectedTables;

// In registration order, 00 to 25.
const GeneratedTable kGenerated[] = {
    GENERATED_TABLE("ZBNTBRKR", zbn_zbntbrkr),
    GENERATED_TABLE("ZBNTBREV", zbn_zbntbrev),
    GENERATED_TABLE("ZBNTFLEV", zbn_zbntflev),
    GENERATED_TABLE("ZBNTPREV", zbn_zbntprev),
    GENERATED_TABLE("ZBNTSTBR", zbn_zbntstbr),
    GENERATED_TABLE("ZBNTSTEG", zbn_zbntsteg),
    GENERATED_TABLE("ZBNTSTMF", zbn_zbntstmf),
    GENERATED_TABLE("ZBNTSTFN", zbn_zbntstfn),
    GENERATED_TABLE("ZBNTDFEG", zbn_zbntdfeg),
    GENERATED_TABLE("ZBNTDFMF", zbn_zbntdfmf),
    GENERATED_TABLE("ZBNTDFFN", zbn_zbntdffn),
    GENERATED_TABLE("ZBNTDSEN", zbn_zbntdsen),
    GENERATED_TABLE("ZBNTDSES", zbn_zbntdses),
    GENERATED_TABLE("ZBNTDSER", zbn_zbntdser),
    GENERATED_TABLE("ZBNTDSEA", zbn_zbntdsea),
    GENERATED_TABLE("ZBNTCOMP", zbn_zbntcomp),
    GENERATED_TABLE("ZBNTDFNA", zbn_zbntdfna),
    GENERATED_TABLE("ZBNTSTSF", zbn_zbntstsf),
    GENERATED_TABLE("ZBNTASMF", zbn_zbntasmf),
    GENERATED_TABLE("ZBNTASTH", zbn_zbntasth),
    GENERATED_TABLE("ZBNTASND", zbn_zbntasnd),
    GENERATED_TABLE("ZBNTASTR", zbn_zbntastr),
    GENERATED_TABLE("ZBNTPSST", zbn_zbntpsst),
    GENERATED_TABLE("ZBNTPSMS", zbn_zbntpsms),
    GENERATED_TABLE("ZBNTPSMG", zbn_zbntpsmg),
    GENERATED_TABLE("ZBNTPSMT", zbn_zbntpsmt),
};

// Pins the count at 26 and compares names position by position, so a table that is missing, added
// or moved shows up here by its index. The layout test below depends on this agreement, because it
// pairs the two arrays by index alone.
TEST(ZbnTableLayout, AllTablesAreGeneratedInRegistrationOrder) {
  ASSERT_EQ(std::size(kExpectedTables), 26u);
  ASSERT_EQ(std::size(kGenerated), std::size(kExpectedTables));
  for (size_t i = 0; i < std::size(kGenerated); ++i) EXPECT_STREQ(kGenerated[i].table, kExpectedTables[i].table) << i;
}

// Pairs the arrays by index and loops to the expected count, so kGenerated must have at least as
// many entries. A new table has to go into both arrays at the same position.
TEST(ZbnTableLayout, RowRecordsMatchThePublishedLayouts) {
  for (size_t t = 0; t < std::size(kExpectedTables); ++t) ExpectTableLayout(kExpectedTables[t], kGenerated[t]);
}

// A few landmarks of the row tables, stated once more by hand.
TEST(ZbnTableLayout, Landmarks) {
  // These numbers are literals and not taken from kExpectedTables, so a mistake made alike in the
  // expected and the generated layout still shows.
  EXPECT_EQ(zbn_zbntbrkr_column_count, 37);
  // The 23 text columns take 1564 bytes and the 14 numbers 4 bytes each: 1564 + 56 = 1620. The
  // record therefore has no padding.
  EXPECT_EQ(sizeof(zbn_zbntbrkr_data_t), 1620u);
  // The last column starts at 1616 and its 4 bytes end the record at 1620. A changed width in any
  // column before it would move this offset.
  EXPECT_EQ(offsetof(zbn_zbntbrkr_data_t, brkr_mfina), 1616u);
  EXPECT_EQ(zbn_zbntasmf_column_count, 61);
  EXPECT_EQ(sizeof(zbn_zbntasmf_data_t), 1616u);
  EXPECT_EQ(offsetof(zbn_zbntasmf_data_t, vxerr), 492u);
  EXPECT_EQ(zbn_zbntpsmt_column_count, 15);
  EXPECT_EQ(sizeof(zbn_zbntpsmt_data_t), 1460u);
  EXPECT_EQ(zbn_zbntcomp_allocation_default, 6u);
  // Column indexes start at zero, so 7 is the eighth column; its name and offset are checked
  // together to catch two columns that changed places.
  EXPECT_STREQ(zbn_zbntprev_columns[7].name, "uprev_qul2");
  EXPECT_EQ(zbn_zbntprev_columns[7].offset, 920);
}

}  // namespace
