// The agent's action log: every action taken on a user's or a situation's
// behalf (take-action commands, purges, deletes, retries and forwards of
// messages) becomes one QMACTLOG row, pushed at once to every open request of
// the table. Nothing is kept: a row reaches only the requests open at the time.
#pragma once

#include <cstdint>

#include "zvx/runtime/memory_manager.h"
#include "zvx_qmactlog_data.h"

namespace zvx {

// One action, laid out as the QMACTLOG row. Text fields are NUL-terminated
// when shorter than their width. A producer zero-fills it before filling it.
struct ActionLogSample {
  char originnode[128];
  char qmname[48];
  char host_name[48];
  char log_dttm[16];
  char userid[10];
  char unused[2];
  int32_t acttype;
  char actcmd[1024];
  char msgid[48];
  char correlid[48];
  char vxmd_crc[8];
  char srcqname[48];
  char tgtqmname[48];
  char tgtqname[48];
  int32_t vxrsncode;
};
static_assert(sizeof(ActionLogSample) == sizeof(zvx_qmactlog_data_t));

// Kinds of action (ACTTYPE).
inline constexpr int32_t kActionCommand = 1;  // a script command or a purge
inline constexpr int32_t kActionRetry = 2;
inline constexpr int32_t kActionForward = 3;
inline constexpr int32_t kActionDelete = 4;

class ActiontLogCollector : public CMMemoryManager {
 public:
  // The one instance, made on first use (safely when two threads ask at
  // once); NULL after the trace line when it cannot be made.
  static ActiontLogCollector* getInstance();
  // Deletes the instance; the next getInstance makes a new one.
  static void destroy();

  virtual ~ActiontLogCollector() = default;

  // Pushes the sample as one row to every open QMACTLOG request; nothing
  // happens while the table has no manager.
  void emitSample(const ActionLogSample& sample);
  // The local time now as "%03d%02d%02d%02d%02d%02d000" (years since 1900);
  // buffer holds at least 17 bytes.
  static char* getTimeStamp(char* buffer);
  // Zero-fills the row, then copies each text (at most its column's width,
  // unterminated when it fills the column) and both integers from the sample.
  static void setActionLogData(zvx_qmactlog_data_t& row, const ActionLogSample& sample);

 private:
  ActiontLogCollector() = default;
};

// Copies text into a sample field of width bytes: NUL-terminated when shorter,
// cut to the width otherwise (then unterminated).
void SetSampleText(char* field, int width, const char* text);

}  // namespace zvx
