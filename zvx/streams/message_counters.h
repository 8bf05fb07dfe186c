// The counters that several accounting and statistics records keep, each
// under the names its own record gives them: seen through references, they
// are parsed, initialised, traced and put into rows by one piece of code.
#pragma once

#include <cstdint>

#include "zvx/runtime/trace.h"
#include "zvx/streams/vxi_accounting.h"

namespace zvx {

// Puts, single-message puts, gets and browses per persistence class with their
// failures and byte totals (VXI records and queue groups alike).
struct MessageCounters {
  using Counts = int32_t[kPersistences];
  using Bytes = int64_t[kPersistences];

  Counts& puts;
  int32_t& putsFailed;
  Counts& put1s;
  int32_t& put1sFailed;
  Bytes& putBytes;
  Counts& gets;
  int32_t& getsFailed;
  Bytes& getBytes;
  Counts& browses;
  int32_t& browsesFailed;
  Bytes& browseBytes;

  // Stores the parameter when it is one of the counters; 0 when it is not.
  int parse(PCFMessageIterator& parameter) const;

  // A queue group's QMVXIMDET rate and count pairs of one metric: 0-3 the call
  // counts (puts, put1s, gets, browses), 4-6 the byte totals; 0 for another metric.
  int groupDetail(zvx_qmvximdet_data_t& row, int metric, int interval) const;

  // Rates and counts into the row's put, put1, get and browse columns.
  template <class Row>
  void fill(Row& row, int interval) const {
    auto rateCount = [interval](int32_t& rate, int32_t& count, const int32_t* values, int bytes) {
      AGFASInfoBase::MakeIntArrayRate(rate, count, values, bytes, interval);
    };
    auto rateText = [interval](int32_t& rate, char (&text)[20], const int64_t* values) {
      AGFASInfoBase::MakeInt64ArrayRate(rate, text, sizeof text, values, kPersistences * 8, interval);
    };
    rateCount(row.put_r, row.put_c, puts, sizeof puts);
    rateCount(row.put_fail_r, row.put_fail_c, &putsFailed, 4);
    rateCount(row.put1_r, row.put1_c, put1s, sizeof put1s);
    rateCount(row.put1_fl_r, row.put1_fl_c, &put1sFailed, 4);
    rateText(row.put_b_r, row.put_b_cs, putBytes);
    rateCount(row.get_r, row.get_c, gets, sizeof gets);
    rateCount(row.get_fl_r, row.get_fl_c, &getsFailed, 4);
    rateText(row.get_b_r, row.get_b_cs, getBytes);
    rateCount(row.brws_r, row.brws_c, browses, sizeof browses);
    rateCount(row.brws_fl_r, row.brws_fl_c, &browsesFailed, 4);
    rateText(row.brws_b_r, row.brws_b_cs, browseBytes);
  }
};

// The middleware calls that both VXI records count: opens, closes, inquires and
// sets per object type with their failures, the message counters, commits and backouts.
struct VXICallCounters {
  using PerType = int32_t[kObjectTypes];

  PerType& opens;
  PerType& opensFailed;
  PerType& closes;
  PerType& closesFailed;
  PerType& inqs;
  PerType& inqsFailed;
  PerType& sets;
  PerType& setsFailed;
  MessageCounters messages;
  int32_t& commits;
  int32_t& commitsFailed;
  int32_t& backouts;

  // Every counter 0.
  void init() const;
  // Stores the parameter when it is one of the counters; 0 when it is not.
  int parse(PCFMessageIterator& parameter) const;
  // The arrays and byte totals, one trace line each.
  void print(TracePoint& point) const;

  // The record's QMVXIMDET row of one metric: 0-3 from the call counts (puts, put1s,
  // gets, browses), 4-6 from the byte totals (put, get, browse), each a
  // non-persistent and persistent pair; 0 for another metric.
  int messageDetail(const AGFAccountStatisticsBase& record, zvx_qmvximdet_data_t& row, int metric,
                    int32_t handle) const;
  // The record's QMVXICDET row of one metric from the eight per-object-type
  // arrays (opens to set failures); 0 for another metric.
  int callDetail(const AGFAccountStatisticsBase& record, zvx_qmvxicdet_data_t& row, int metric, int32_t handle) const;

  // Rates and counts into the row's call and message columns.
  template <class Row>
  void fill(Row& row, int interval) const {
    auto rateCount = [interval](int32_t& rate, int32_t& count, const int32_t* values, int bytes) {
      AGFASInfoBase::MakeIntArrayRate(rate, count, values, bytes, interval);
    };
    rateCount(row.opn_r, row.opn_c, opens, sizeof opens);
    rateCount(row.ofl_r, row.ofl_c, opensFailed, sizeof opensFailed);
    rateCount(row.cls_r, row.cls_c, closes, sizeof closes);
    rateCount(row.cfl_r, row.cfl_c, closesFailed, sizeof closesFailed);
    rateCount(row.inq_r, row.inq_c, inqs, sizeof inqs);
    rateCount(row.ifl_r, row.ifl_c, inqsFailed, sizeof inqsFailed);
    rateCount(row.set_r, row.set_c, sets, sizeof sets);
    rateCount(row.sfl_r, row.sfl_c, setsFailed, sizeof setsFailed);
    messages.fill(row, interval);
    rateCount(row.commit_r, row.commit_c, &commits, 4);
    rateCount(row.cmmt_fl_r, row.cmmt_fl_c, &commitsFailed, 4);
    rateCount(row.backout_r, row.backout_c, &backouts, 4);
  }
};

// Up to 13 values as "n,n,..." (each at most 11 characters with its comma), for trace lines.
struct ArrayText {
  char text[kObjectTypes * 12 + 1];
};
ArrayText arrayText(const int32_t* values, int bytes);

}  // namespace zvx
