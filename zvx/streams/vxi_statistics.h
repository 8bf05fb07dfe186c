// One VXI statistics message (PCF command 164): the middleware calls that all
// applications of the queue manager made in one statistics interval, and its
// rows of QMVXISTAT, QMVXIMDET and QMVXICDET.
#pragma once

#include <cstdint>

#include "zvx/streams/vxi_accounting.h"

class zvx_qmvxistat_base;
class zvx_qmvximdet_base;
class zvx_qmvxicdet_base;

namespace zvx {

class PCFMessage;

// Disconnects: normal, implicit, by the queue manager.
inline constexpr int kDisconnectKinds = 3;

class AGFVXIStatistics : public AGFAccountStatisticsBase {
 public:
  AGFVXIStatistics();
  ~AGFVXIStatistics() override = default;

  void Print() override;
  using AGFAccountStatisticsBase::parsePCF;
  void init();
  int parsePCF(PCFMessage* message);
  int SampleHandle() const { return sampleHandle; }

  int GetData(zvx_qmvxistat_base& agent, zvx_qmvxistat_data_t& row, int history);
  int GetMessageDetailData(zvx_qmvximdet_data_t& row, int metric);
  int GetMessageData(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row, int history);
  int GetCallDetail(zvx_qmvxicdet_data_t& row, int metric);
  int GetCallData(zvx_qmvxicdet_base& agent, zvx_qmvxicdet_data_t& row, int history);
  // The record's middleware-call counters under the names of the shared code.
  VXICallCounters counters();

  int32_t sampleHandle = 0;
  int32_t conns;
  int32_t connsFailed;
  int32_t connsMax;
  int32_t discs[kDisconnectKinds];
  int32_t opens[kObjectTypes];
  int32_t opensFailed[kObjectTypes];
  int32_t closes[kObjectTypes];
  int32_t closesFailed[kObjectTypes];
  int32_t inqs[kObjectTypes];
  int32_t inqsFailed[kObjectTypes];
  int32_t sets[kObjectTypes];
  int32_t setsFailed[kObjectTypes];
  int32_t puts[kPersistences];
  int32_t putsFailed;
  int32_t put1s[kPersistences];
  int32_t put1sFailed;
  int64_t putBytes[kPersistences];
  int32_t gets[kPersistences];
  int32_t getsFailed;
  int64_t getBytes[kPersistences];
  int32_t browses[kPersistences];
  int32_t browsesFailed;
  int64_t browseBytes[kPersistences];
  int32_t commits;
  int32_t commitsFailed;
  int32_t backouts;
  int32_t msgsExpired;
  int32_t msgsPurged;
};

}  // namespace zvx
