// Checks every generated row record and column list against the layouts the
// tables are specified with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zvx/tables/expected_layouts.h"
#include "zvx_qmanager_data.h"
#include "zvx_qmeventc_data.h"
#include "zvx_qmeventh_data.h"
#include "zvx_qmev_det_data.h"
#include "zvx_qmqueue_data.h"
#include "zvx_qmq_def_data.h"
#include "zvx_qmq_sh_data.h"
#include "zvx_qmq_lh_data.h"
#include "zvx_qmchannel_data.h"
#include "zvx_qmchans_data.h"
#include "zvx_qmch_sh_data.h"
#include "zvx_qmch_lh_data.h"
#include "zvx_qmch_def_data.h"
#include "zvx_qman_def_data.h"
#include "zvx_qmqueues_data.h"
#include "zvx_qmmsg_sum_data.h"
#include "zvx_qmmsg_det_data.h"
#include "zvx_qmmsg_data_data.h"
#include "zvx_qmmsg_del_data.h"
#include "zvx_qmmsg_ret_data.h"
#include "zvx_qmeventp_data.h"
#include "zvx_qmcommand_data.h"
#include "zvx_qmnamels_data.h"
#include "zvx_qmerrlog_data.h"
#include "zvx_qmmsg_stat_data.h"
#include "zvx_qmq_hdl_st_data.h"
#include "zvx_qmq_qu_st_data.h"
#include "zvx_rnodests_data.h"
#include "zvx_qmchan_st_data.h"
#include "zvx_qmconnapp_data.h"
#include "zvx_qmconnobj_data.h"
#include "zvx_qmcurstat_data.h"
#include "zvx_qmlsstatus_data.h"
#include "zvx_qmvxistat_data.h"
#include "zvx_qmvxiacct_data.h"
#include "zvx_qmq_acct_data.h"
#include "zvx_qmq_stat_data.h"
#include "zvx_qmch_stat_data.h"
#include "zvx_qmvximdet_data.h"
#include "zvx_qmvxicdet_data.h"
#include "zvx_qmactlog_data.h"
#include "zvx_qmq_data_data.h"
#include "zvx_qmch_data_data.h"

namespace {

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

const GeneratedTable kGenerated[] = {
    TABLE("QMANAGER", zvx_qmanager),
    TABLE("QMEVENTC", zvx_qmeventc),
    TABLE("QMEVENTH", zvx_qmeventh),
    TABLE("QMEV_DET", zvx_qmev_det),
    TABLE("QMQUEUE", zvx_qmqueue),
    TABLE("QMQ_DEF", zvx_qmq_def),
    TABLE("QMQ_SH", zvx_qmq_sh),
    TABLE("QMQ_LH", zvx_qmq_lh),
    TABLE("QMCHANNEL", zvx_qmchannel),
    TABLE("QMCHANS", zvx_qmchans),
    TABLE("QMCH_SH", zvx_qmch_sh),
    TABLE("QMCH_LH", zvx_qmch_lh),
    TABLE("QMCH_DEF", zvx_qmch_def),
    TABLE("QMAN_DEF", zvx_qman_def),
    TABLE("QMQUEUES", zvx_qmqueues),
    TABLE("QMMSG_SUM", zvx_qmmsg_sum),
    TABLE("QMMSG_DET", zvx_qmmsg_det),
    TABLE("QMMSG_DATA", zvx_qmmsg_data),
    TABLE("QMMSG_DEL", zvx_qmmsg_del),
    TABLE("QMMSG_RET", zvx_qmmsg_ret),
    TABLE("QMEVENTP", zvx_qmeventp),
    TABLE("QMCOMMAND", zvx_qmcommand),
    TABLE("QMNAMELS", zvx_qmnamels),
    TABLE("QMERRLOG", zvx_qmerrlog),
    TABLE("QMMSG_STAT", zvx_qmmsg_stat),
    TABLE("QMQ_HDL_ST", zvx_qmq_hdl_st),
    TABLE("QMQ_QU_ST", zvx_qmq_qu_st),
    TABLE("RNODESTS", zvx_rnodests),
    TABLE("QMCHAN_ST", zvx_qmchan_st),
    TABLE("QMCONNAPP", zvx_qmconnapp),
    TABLE("QMCONNOBJ", zvx_qmconnobj),
    TABLE("QMCURSTAT", zvx_qmcurstat),
    TABLE("QMLSSTATUS", zvx_qmlsstatus),
    TABLE("QMVXISTAT", zvx_qmvxistat),
    TABLE("QMVXIACCT", zvx_qmvxiacct),
    TABLE("QMQ_ACCT", zvx_qmq_acct),
    TABLE("QMQ_STAT", zvx_qmq_stat),
    TABLE("QMCH_STAT", zvx_qmch_stat),
    TABLE("QMVXIMDET", zvx_qmvximdet),
    TABLE("QMVXICDET", zvx_qmvxicdet),
    TABLE("QMACTLOG", zvx_qmactlog),
    TABLE("QMQ_DATA", zvx_qmq_data),
    TABLE("QMCH_DATA", zvx_qmch_data),
};

const GeneratedTable* findGenerated(const char* table) {
  for (const GeneratedTable& generated : kGenerated) {
    if (std::strcmp(generated.table, table) == 0) return &generated;
  }
  return nullptr;
}

TEST(TableLayout, AllTablesAreGenerated) {
  EXPECT_EQ(std::size(kExpectedTables), 43u);
  EXPECT_EQ(std::size(kGenerated), std::size(kExpectedTables));
}

TEST(TableLayout, RowRecordsMatchTheirSpecifiedLayouts) {
  for (const ExpectedTable& expected : kExpectedTables) {
    SCOPED_TRACE(expected.table);
    const GeneratedTable* generated = findGenerated(expected.table);
    ASSERT_NE(generated, nullptr);
    EXPECT_EQ(generated->recordSize, static_cast<size_t>(expected.rowSize));
    EXPECT_EQ(generated->rowSize, static_cast<unsigned long>(expected.rowSize));
    EXPECT_EQ(generated->allocation, static_cast<unsigned long>(expected.allocation));
    ASSERT_EQ(generated->columnCount, expected.columnCount);
    for (int i = 0; i < expected.columnCount; ++i) {
      const ExpectedColumn& want = expected.columns[i];
      const AgfTableColumn& got = generated->columns[i];
      SCOPED_TRACE("column " + std::to_string(i) + " " + want.name);
      EXPECT_STREQ(got.name, want.name);
      EXPECT_EQ(std::string(got.filterName), [&] {
        std::string upper = want.name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
      }());
      EXPECT_EQ(got.offset, want.offset);
      EXPECT_EQ(got.length, want.length);
      EXPECT_EQ(got.type, want.type);
    }
    const ExpectedColumn& last = expected.columns[expected.columnCount - 1];
    EXPECT_EQ(last.offset + last.length, expected.rowSize) << "the last column ends the row";
  }
}

}  // namespace
