// One VXI accounting message (PCF command 167): what one application
// connection did with the middleware's calls in one accounting interval, and
// its rows of QMVXIACCT, QMVXIMDET and QMVXICDET.
#pragma once

#include <cstdint>

#include "zvx/streams/as_records.h"

class zvx_qmvxiacct_base;
class zvx_qmvximdet_base;
class zvx_qmvxicdet_base;

namespace zvx {

class PCFMessage;
struct VXICallCounters;

// Elements of a per-object-type array and of a per-persistence array.
inline constexpr int kObjectTypes = 13;
inline constexpr int kPersistences = 2;

// The connection's identity shared by VXI and queue accounting records.
struct AccountingConnection {
  char connectionId[49];
  int32_t seqNumber;
  char applicationName[29];
  int32_t applicationPid;
  int32_t applicationTid;
  char userId[13];

  void init();
  // Stores the parameter when it is one of the identity's; 0 when it is not.
  int parse(PCFMessageIterator& parameter);
  int matchApplName(const char* name) const;
  void print(const char* kind) const;
};

class AGFVXIAccounting : public AGFAccountStatisticsBase, public AccountingConnection {
 public:
  AGFVXIAccounting();
  ~AGFVXIAccounting() override = default;

  void Print() override;
  using AGFAccountStatisticsBase::parsePCF;
  void init();
  int parsePCF(PCFMessage* message);
  int SampleHandle() const { return sampleHandle; }
  int matchApplName(const char* name) const { return AccountingConnection::matchApplName(name); }

  int GetData(zvx_qmvxiacct_base& agent, zvx_qmvxiacct_data_t& row, int history);
  int GetMessageDetailData(zvx_qmvximdet_data_t& row, int metric);
  int GetMessageData(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row, int history);
  int GetCallDetail(zvx_qmvxicdet_data_t& row, int metric);
  int GetCallData(zvx_qmvxicdet_base& agent, zvx_qmvxicdet_data_t& row, int history);
  // The record's middleware-call counters under the names of the shared code.
  VXICallCounters counters();

  int32_t sampleHandle = 0;
  char connDate[13];
  char connTime[9];
  char connName[265];
  char channelName[21];
  char discDate[13];
  char discTime[9];
  int32_t discType;
  int32_t openCount[kObjectTypes];
  int32_t openFailCount[kObjectTypes];
  int32_t closeCount[kObjectTypes];
  int32_t closeFailCount[kObjectTypes];
  int32_t putCount[kPersistences];
  int32_t putFailCount;
  int32_t put1Count[kPersistences];
  int32_t put1FailCount;
  int64_t putBytes[kPersistences];
  int32_t getCount[kPersistences];
  int32_t getFailCount;
  int64_t getBytes[kPersistences];
  int32_t browseCount[kPersistences];
  int32_t browseFailCount;
  int64_t browseBytes[kPersistences];
  int32_t commitCount;
  int32_t commitFailCount;
  int32_t backCount;
  int32_t inqCount[kObjectTypes];
  int32_t inqFailCount[kObjectTypes];
  int32_t setCount[kObjectTypes];
  int32_t setFailCount[kObjectTypes];
};

// Writes a skipped parameter's id to the trace.
void TraceUnparsed(int parameter);

}  // namespace zvx
