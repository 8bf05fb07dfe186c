// Collector of QMERRLOG, the queue manager's error-log entries: each entry the
// error-log monitor reads is pushed to every open request (emitEvent), and a
// sample returns the entries the monitor keeps (ERRLOGMAX), oldest first.
#pragma once

#include "zvx/streams/errlog_receiver.h"
#include "zvx_qmerrlog.h"

namespace zvx {
class ErrorLogSample;
class ZVX_Originnode_Data;
}  // namespace zvx

class zvx_qmerrlog_agent : public zvx_qmerrlog_base, public zvx::ErrorLogRequest {
 public:
  zvx_qmerrlog_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmerrlog_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  // One kept entry as a row of this request (called inside ReportAll).
  void reportEvent(const zvx::ErrorLogSample* sample) override;
  // One new entry as a row pushed to every open request of the table.
  static void emitEvent(const zvx::ErrorLogSample* sample);

  zvx::ZVX_Originnode_Data* originNode = nullptr;
};

// The row of one entry: the origin columns of the monitored queue manager's
// origin-node record (blank while there is none), then the entry's fields.
void setRow(zvx_qmerrlog_data_t* row, const zvx::ErrorLogSample* sample);
