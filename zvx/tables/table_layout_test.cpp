// Checks every generated row record and column list against the row layouts
// the tables publish.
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

// Pairs each published table name with its generated row record. The order is free here because
// entries are looked up by name, unlike the probe list, which is compared by index. A new table
// needs an entry here and in kExpectedTables, and the count in the first test has to be raised.
const GeneratedTable kGenerated[] = {
    GENERATED_TABLE("QMANAGER", zvx_qmanager),
    GENERATED_TABLE("QMEVENTC", zvx_qmeventc),
    GENERATED_TABLE("QMEVENTH", zvx_qmeventh),
    GENERATED_TABLE("QMEV_DET", zvx_qmev_det),
    GENERATED_TABLE("QMQUEUE", zvx_qmqueue),
    GENERATED_TABLE("QMQ_DEF", zvx_qmq_def),
    GENERATED_TABLE("QMQ_SH", zvx_qmq_sh),
    GENERATED_TABLE("QMQ_LH", zvx_qmq_lh),
    GENERATED_TABLE("QMCHANNEL", zvx_qmchannel),
    GENERATED_TABLE("QMCHANS", zvx_qmchans),
    GENERATED_TABLE("QMCH_SH", zvx_qmch_sh),
    GENERATED_TABLE("QMCH_LH", zvx_qmch_lh),
    GENERATED_TABLE("QMCH_DEF", zvx_qmch_def),
    GENERATED_TABLE("QMAN_DEF", zvx_qman_def),
    GENERATED_TABLE("QMQUEUES", zvx_qmqueues),
    GENERATED_TABLE("QMMSG_SUM", zvx_qmmsg_sum),
    GENERATED_TABLE("QMMSG_DET", zvx_qmmsg_det),
    GENERATED_TABLE("QMMSG_DATA", zvx_qmmsg_data),
    GENERATED_TABLE("QMMSG_DEL", zvx_qmmsg_del),
    GENERATED_TABLE("QMMSG_RET", zvx_qmmsg_ret),
    GENERATED_TABLE("QMEVENTP", zvx_qmeventp),
    GENERATED_TABLE("QMCOMMAND", zvx_qmcommand),
    GENERATED_TABLE("QMNAMELS", zvx_qmnamels),
    GENERATED_TABLE("QMERRLOG", zvx_qmerrlog),
    GENERATED_TABLE("QMMSG_STAT", zvx_qmmsg_stat),
    GENERATED_TABLE("QMQ_HDL_ST", zvx_qmq_hdl_st),
    GENERATED_TABLE("QMQ_QU_ST", zvx_qmq_qu_st),
    GENERATED_TABLE("RNODESTS", zvx_rnodests),
    GENERATED_TABLE("QMCHAN_ST", zvx_qmchan_st),
    GENERATED_TABLE("QMCONNAPP", zvx_qmconnapp),
    GENERATED_TABLE("QMCONNOBJ", zvx_qmconnobj),
    GENERATED_TABLE("QMCURSTAT", zvx_qmcurstat),
    GENERATED_TABLE("QMLSSTATUS", zvx_qmlsstatus),
    GENERATED_TABLE("QMVXISTAT", zvx_qmvxistat),
    GENERATED_TABLE("QMVXIACCT", zvx_qmvxiacct),
    GENERATED_TABLE("QMQ_ACCT", zvx_qmq_acct),
    GENERATED_TABLE("QMQ_STAT", zvx_qmq_stat),
    GENERATED_TABLE("QMCH_STAT", zvx_qmch_stat),
    GENERATED_TABLE("QMVXIMDET", zvx_qmvximdet),
    GENERATED_TABLE("QMVXICDET", zvx_qmvxicdet),
    GENERATED_TABLE("QMACTLOG", zvx_qmactlog),
    GENERATED_TABLE("QMQ_DATA", zvx_qmq_data),
    GENERATED_TABLE("QMCH_DATA", zvx_qmch_data),
};

// Returns the first entry with exactly this name, case included, or null when there is none. The
// result points into the constant array, so it stays valid and must not be freed.
const GeneratedTable* findGenerated(const char* table) {
  for (const GeneratedTable& generated : kGenerated) {
    // Compares the characters, since equal literals from different places need not share an
    // address.
    if (std::strcmp(generated.table, table) == 0) return &generated;
  }
  return nullptr;
}

// The literal count is needed besides the comparison of the two lists: if the same table were
// dropped from both, their sizes would still agree. The comparison in turn catches an extra
// generated entry, which the lookup in the next test would not notice, as that test starts from
// the expected side.
TEST(TableLayout, AllTablesAreGenerated) {
  EXPECT_EQ(std::size(kExpectedTables), 43u);
  EXPECT_EQ(std::size(kGenerated), std::size(kExpectedTables));
}

TEST(TableLayout, RowRecordsMatchThePublishedLayouts) {
  for (const ExpectedTable& expected : kExpectedTables) {
    const GeneratedTable* generated = findGenerated(expected.table);
    // Has to be a fatal assertion, because the next step dereferences the pointer. The first table
    // without an entry therefore ends the test, and the tables after it are not checked in that
    // run.
    ASSERT_NE(generated, nullptr) << expected.table;
    ExpectTableLayout(expected, *generated);
  }
}

}  // namespace
