// The row initialisers of the accounting and statistics tables: every data
// column holds no value (integers -1, characters blank) except the columns the
// caller fills.
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "zvx/streams/as_records.h"
#include "zvx_qmch_stat_data.h"
#include "zvx_qmq_acct_data.h"
#include "zvx_qmq_stat_data.h"
#include "zvx_qmvxiacct_data.h"
#include "zvx_qmvxicdet_data.h"
#include "zvx_qmvximdet_data.h"
#include "zvx_qmvxistat_data.h"

namespace zvx {
namespace {

using Kept = std::initializer_list<std::string_view>;

// The columns a request fills for the rows of the record tables.
const Kept kRequestColumns = {"originnode", "qmname", "host_name", "querytype"};

// Works from the column table, not from the members of the row, and writes at byte offsets, so the
// table passed in must be the one that describes Row. Names to keep must match a column name
// exactly; one that matches nothing has no effect, and its column would be reset.
template <class Row, size_t N>
void markNoValue(Row& row, const AgfTableColumn (&columns)[N], Kept kept) {
  char* bytes = reinterpret_cast<char*>(&row);
  for (const AgfTableColumn& column : columns) {
    bool keep = false;
    for (std::string_view name : kept) keep = keep || name == column.name;
    if (keep) continue;
    if (column.type == 3 || column.type == 4) {
      const int32_t none = -1;
      // Copied as bytes, so the column's offset need not suit an aligned 32-bit store.
      std::memcpy(bytes + column.offset, &none, sizeof none);
    } else {
      // Blanks fill the full length and no terminator is written, so these columns cannot be read
      // as C strings.
      std::memset(bytes + column.offset, ' ', static_cast<size_t>(column.length));
    }
  }
}

}  // namespace

void AGFASInfoBase::initVXIAccountingData(zvx_qmvxiacct_data_t& row) {
  markNoValue(row, zvx_qmvxiacct_columns, kRequestColumns);
}

void AGFASInfoBase::initQueueAccountingData(zvx_qmq_acct_data_t& row) {
  markNoValue(row, zvx_qmq_acct_columns, kRequestColumns);
}

void AGFASInfoBase::initVXIStatisticsData(zvx_qmvxistat_data_t& row) {
  markNoValue(row, zvx_qmvxistat_columns, kRequestColumns);
}

void AGFASInfoBase::initQueueStatisticsData(zvx_qmq_stat_data_t& row) {
  markNoValue(row, zvx_qmq_stat_columns, kRequestColumns);
}

void AGFASInfoBase::initChannelStatisticsData(zvx_qmch_stat_data_t& row) {
  markNoValue(row, zvx_qmch_stat_columns, kRequestColumns);
}

// Unlike in call-detail rows, samphdl is reset here, so a handle must be stored after this call.
void AGFASInfoBase::initMessageDetailData(zvx_qmvximdet_data_t& row) {
  markNoValue(row, zvx_qmvximdet_columns, {"originnode", "samptype"});
}

void AGFASInfoBase::initCallDetailData(zvx_qmvxicdet_data_t& row) {
  markNoValue(row, zvx_qmvxicdet_columns, {"originnode", "samphdl", "samptype"});
}

}  // namespace zvx
