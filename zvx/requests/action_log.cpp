/*
 * Turns action samples into table rows and pushes them out through the table's manager. A producer
 * fills a sample with SetSampleText and getTimeStamp, then calls emitSample on the shared
 * instance, which builds a row on its own stack and hands it over. The collector has no data of
 * its own; the only shared state is the instance pointer, guarded by a lock.
 */
#include "zvx/requests/action_log.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "zvx/runtime/trace.h"
#include "zvx_qmactlog.h"

namespace zvx {

namespace {

std::mutex instanceLock;
ActiontLogCollector* instance = nullptr;

// Copies the smaller of text length and column width and writes no terminator, so the column must
// be zeroed beforehand. The source is read for at most textWidth bytes, because a full sample
// field has no NUL.
void copyColumn(char* column, int width, const char* text, int textWidth) {
  const size_t length = strnlen(text, static_cast<size_t>(textWidth));
  memcpy(column, text, length < static_cast<size_t>(width) ? length : static_cast<size_t>(width));
}

}  // namespace

void SetSampleText(char* field, int width, const char* text) {
  if (width <= 0) return;
  // Clearing comes before the null check, so a null text leaves an empty field rather than old
  // bytes.
  memset(field, 0, static_cast<size_t>(width));
  if (text == nullptr) return;
  const size_t length = strnlen(text, static_cast<size_t>(width));
  memcpy(field, text, length);
}

ActiontLogCollector* ActiontLogCollector::getInstance() {
  static TracePoint point = RAS1_POINT("zvxactlg", "ActiontLogCollector::getInstance");
  std::lock_guard<std::mutex> guard(instanceLock);
  if (instance == nullptr) {
    instance = new ActiontLogCollector();
    if (instance == nullptr) TracePrintf(point, kTraceError, "malloc ActiontLogCollector instance failed");
  }
  return instance;
}

// Pointers obtained from getInstance earlier are invalid after this; the lock covers the pointer,
// not the use of the object.
void ActiontLogCollector::destroy() {
  std::lock_guard<std::mutex> guard(instanceLock);
  delete instance;
  instance = nullptr;
}

void ActiontLogCollector::emitSample(const ActionLogSample& sample) {
  zvx_qmactlog_data_t row;
  setActionLogData(row, sample);
  zvx_qmactlog_manager::EventArrived(&row, 1);
}

char* ActiontLogCollector::getTimeStamp(char* buffer) {
  // 5 March 2024, 14:07:09 local time gives 124 03 05 14 07 09 000, joined to "1240305140709000":
  // 3 + 5 * 2 + 3 = 16 characters.
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char text[32];  // room for any field values; the stamp is its first 16 characters
  snprintf(text, sizeof text, "%03d%02d%02d%02d%02d%02d000", local.tm_year % 1000, local.tm_mon + 1, local.tm_mday,
           local.tm_hour, local.tm_min, local.tm_sec);
  memcpy(buffer, text, 16);
  buffer[16] = '\0';
  return buffer;
}

void ActiontLogCollector::setActionLogData(zvx_qmactlog_data_t& row, const ActionLogSample& sample) {
  // This also zeroes the bytes that no copy below touches: the tails of short texts and the gap
  // before acttype.
  memset(&row, 0, sizeof(row));
  copyColumn(row.originnode, sizeof(row.originnode), sample.originnode, sizeof(sample.originnode));
  copyColumn(row.qmname, sizeof(row.qmname), sample.qmname, sizeof(sample.qmname));
  copyColumn(row.host_name, sizeof(row.host_name), sample.host_name, sizeof(sample.host_name));
  copyColumn(row.log_dttm, sizeof(row.log_dttm), sample.log_dttm, sizeof(sample.log_dttm));
  copyColumn(row.userid, sizeof(row.userid), sample.userid, sizeof(sample.userid));
  row.acttype = sample.acttype;
  copyColumn(row.actcmd, sizeof(row.actcmd), sample.actcmd, sizeof(sample.actcmd));
  copyColumn(row.msgid, sizeof(row.msgid), sample.msgid, sizeof(sample.msgid));
  copyColumn(row.correlid, sizeof(row.correlid), sample.correlid, sizeof(sample.correlid));
  copyColumn(row.vxmd_crc, sizeof(row.vxmd_crc), sample.vxmd_crc, sizeof(sample.vxmd_crc));
  copyColumn(row.srcqname, sizeof(row.srcqname), sample.srcqname, sizeof(sample.srcqname));
  copyColumn(row.tgtqmname, sizeof(row.tgtqmname), sample.tgtqmname, sizeof(sample.tgtqmname));
  copyColumn(row.tgtqname, sizeof(row.tgtqname), sample.tgtqname, sizeof(sample.tgtqname));
  row.vxrsncode = sample.vxrsncode;
}

}  // namespace zvx
