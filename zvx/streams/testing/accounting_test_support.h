// Test support of the accounting and statistics tests: messages written structure
// by structure (so that tests can also write malformed ones), and request
// objects of the generated tables that keep the rows handed to them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zvx/runtime/pcf_message.h"
#include "zvx_qmch_stat.h"
#include "zvx_qmq_acct.h"
#include "zvx_qmq_stat.h"
#include "zvx_qmvxiacct.h"
#include "zvx_qmvxicdet.h"
#include "zvx_qmvximdet.h"
#include "zvx_qmvxistat.h"

namespace zvx {
class AGFAccountingContainer;
class AGFStatisticsContainer;
}  // namespace zvx

namespace zvx::testing {

// The parameters of a PCF message (or of a group) in the order written.
class PCFWriter {
 public:
  PCFWriter& integer(int32_t id, int32_t value);
  // Blank padded to a multiple of 4 bytes unless exact.
  PCFWriter& string(int32_t id, const std::string& text, bool exact = false);
  PCFWriter& bytes(int32_t id, const std::vector<uint8_t>& data);
  PCFWriter& integers(int32_t id, const std::vector<int32_t>& values);
  PCFWriter& integers64(int32_t id, const std::vector<int64_t>& values);
  // A single 64-bit integer.
  PCFWriter& integer64(int32_t id, int64_t value);
  PCFWriter& group(int32_t id, const PCFWriter& members);
  // Start and end of the interval (2711, 2712, 2707, 2708).
  PCFWriter& interval(const std::string& startDate, const std::string& startTime, const std::string& endDate,
                      const std::string& endTime);

  int32_t count() const { return count_; }
  const std::vector<uint8_t>& data() const { return data_; }

 private:
  void append32(int32_t value);
  std::vector<uint8_t> data_;
  int32_t count_ = 0;
};

// The bytes of a PCF message: the header (command, parameter count) and the parameters.
std::vector<uint8_t> MessageBytes(int32_t command, const PCFWriter& parameters);
std::unique_ptr<PCFMessage> NewMessage(const std::vector<uint8_t>& bytes);
inline std::unique_ptr<PCFMessage> NewMessage(int32_t command, const PCFWriter& parameters) {
  return NewMessage(MessageBytes(command, parameters));
}

// Hands 3000 arbitrary messages to collect, each made from the next seed in
// turn by one to six random changes (a byte, a 32-bit field set to an edge
// value, cut short, lengthened, the header's parameter count); calls readAll
// after every 50 messages and at the end.
void CollectMutatedMessages(const std::vector<std::vector<uint8_t>>& seeds,
                            const std::function<void(PCFMessage*)>& collect, const std::function<void()>& readAll);

// Visits every structure of the message, members of groups included, reading
// its id and type: the bare walk that parsers are measured against.
int64_t WalkPCF(PCFMessage* message);

// A request object of a table that keeps the rows added to it.
template <class Base, class Row>
class RowSink : public Base {
 public:
  RowSink() : Base(nullptr, nullptr, nullptr) {}
  void TakeSample() override {}
  int AddData(Row* added, int count) override {
    rows.insert(rows.end(), added, added + count);
    return 0;
  }
  std::vector<Row> rows;
};

using VXIAccountingRows = RowSink<zvx_qmvxiacct_base, zvx_qmvxiacct_data_t>;
using QueueAccountingRows = RowSink<zvx_qmq_acct_base, zvx_qmq_acct_data_t>;
using MessageDetailRows = RowSink<zvx_qmvximdet_base, zvx_qmvximdet_data_t>;
using CallDetailRows = RowSink<zvx_qmvxicdet_base, zvx_qmvxicdet_data_t>;
using VXIStatisticsRows = RowSink<zvx_qmvxistat_base, zvx_qmvxistat_data_t>;
using QueueStatisticsRows = RowSink<zvx_qmq_stat_base, zvx_qmq_stat_data_t>;
using ChannelStatisticsRows = RowSink<zvx_qmch_stat_base, zvx_qmch_stat_data_t>;

// Every row every table makes of what the container holds (both query types,
// the details of each record, the queries by name), each record printed, and
// the overdue check: what the tests and the fuzzing harness read after
// collecting arbitrary messages.
void ReadAllRows(AGFAccountingContainer& container);
void ReadAllRows(AGFStatisticsContainer& container);

// A fixed-width text column without its trailing blanks and NULs.
std::string Text(const char* column, size_t width);
template <size_t N>
std::string Text(const char (&column)[N]) {
  return Text(column, N);
}

}  // namespace zvx::testing
