// ZBN_Logger: every message of the broker agent. A message is a numbered
// entry of the agent's catalogue "ZBNMSGS" in the directory named by
// ZBN_MSG_PATH; the logger sends it with its inserts to the catalogue's
// message log, on request also as a product event and into the universal log
// (held back, at most 10, until the agent has its node name). When the
// catalogue cannot be used, a fallback line goes to the trace instead.
#pragma once

#include <cstdint>

#include "agf/zqlms.h"

class QnagfAutomationCapsule;

namespace zbn {

// Messages of the catalogue: 0 to 155.
inline constexpr int kMessageCount = 156;
// The identifier of message n ("ZBNA000I" .. "ZBNA155E"); "" outside the range.
const char* ZBN_MessageId(int number);

class ZBN_Logger {
 public:
  ZBN_Logger();
  ~ZBN_Logger();
  ZBN_Logger(const ZBN_Logger&) = delete;
  ZBN_Logger& operator=(const ZBN_Logger&) = delete;

  // Writes message number with the arguments described by types (letters s,
  // i, f, b; at most 10). The key names the call site ("zbnacoll.001").
  void logMessage(const char* key, int productEvent, int universalLog, int number, const char* types, ...);
  // Reports a take-action result to the capsule's requester (or, without a
  // capsule, to the universal log) and writes message 76.
  void logTakeActionMessage(QnagfAutomationCapsule* capsule, const char* result, int rc);
  // Sends the held-back universal-log messages.
  void logRetainUserMessage();
  // Puts one formatted catalogue text into the universal log or holds it back.
  void ZBN_insert_log(const char* id, const char* text);
  // Reports that an insert text of message number could not be prepared.
  void alloc_error(const char* key, int number);
  // Writes fallback row `row` formatted with the arguments to the trace.
  void log_error(int row, ...);
  // Writes fallback row `row` (4) for a message that was not delivered.
  void log_error(const char* key, int row, const char* id, const char* text);
  void Delete_RegistryBuffer() {}

  bool isCatalogueOpen() const { return catalogueOpen_ != 0; }
  int retainedCount() const { return retainedCount_; }

 private:
  static constexpr int kRetainSlots = 10;
  static constexpr int kRetainWidth = 256;

  int32_t catalogueOpen_ = 0;
  ZQLMS_HANDLE catalogue_{};
  int32_t retainedCount_ = 0;
  char (*retained_)[kRetainWidth] = nullptr;
};

// The one logger; null before main builds it and after main frees it.
extern ZBN_Logger* pLogger;

}  // namespace zbn
