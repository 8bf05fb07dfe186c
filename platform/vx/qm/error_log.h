// The queue manager's error log: message blocks appended to "AVXERR01.LOG" in the
// queue manager's error directory. When file 01 passes its size limit it becomes
// "AVXERR02.LOG" (replacing the older one) and a new, empty file 01 begins.
//
// A block:
//   12/13/2026 06:53:18 PM - Process(4711) Program(avxzxma0)
//   AVX1001: Queue manager QM1 is serving applications.
//
//   EXPLANATION:
//   ...
//   ACTION:
//   ...
//   -------------------------------------------------------------------------------
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "vx/vxc.h"
#include "vx/vxpcf.h"

namespace vx::qm {

struct ErrorLogEntry {
  std::string id;           // at most 10 characters
  std::string text;         // the message text; long texts go on over continuation lines
  std::string explanation;
  std::string action;
};

// The entries the queue manager writes of itself, worded by the message catalogue.
namespace errlog {
ErrorLogEntry qmgrStarted(const std::string& qmgr);
ErrorLogEntry qmgrEnded(const std::string& qmgr);
ErrorLogEntry qmgrLoadFailed(const std::string& qmgr, const std::string& error);
ErrorLogEntry qmgrNotDurable(const std::string& qmgr);
ErrorLogEntry commandServerStarted(const std::string& qmgr);
ErrorLogEntry commandServerEnded(const std::string& qmgr);
ErrorLogEntry channelStarted(const std::string& channel, const std::string& connection);
ErrorLogEntry channelEnded(const std::string& channel, const std::string& connection);
// Replies of one command that could not reach their reply queue: put on the
// dead-letter queue, or (deadLetterReason not 0) lost as well.
ErrorLogEntry repliesNotDelivered(int count, const std::string& replyQueue, VXLONG reason,
                                  const std::string& deadLetterQueue, VXLONG deadLetterReason);
}  // namespace errlog

class ErrorLog {
 public:
  static constexpr uint64_t kDefaultLimit = 2 * 1024 * 1024;

  explicit ErrorLog(std::string errorDir);
  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;

  // A block in the plain form (date line "MM/DD/YYYY HH:MM:SS AM", English headings),
  // written whole; the platform clock gives the time.
  bool write(const ErrorLogEntry& entry);
  // A block whose date line is formatted for the locale (ICU's short date and medium
  // time, UTF-8) and whose headings are those of the locale's language. False when
  // the locale's date cannot be formatted.
  bool writeLocalized(const std::string& locale, const ErrorLogEntry& entry);
  // The block through its explanation; finish() writes the rest (action, closing line).
  bool writePartial(const ErrorLogEntry& entry);
  bool finish();
  // A block whose message line has no colon.
  bool writeMalformed();
  // File 01 becomes file 02 now; a new, empty file 01 begins.
  bool rotate();
  void setLimit(uint64_t bytes);

  std::string file01() const { return dir_ + "/AVXERR01.LOG"; }
  std::string file02() const { return dir_ + "/AVXERR02.LOG"; }

  // The block's text without its date line (test support and the writers above).
  static std::string body(const ErrorLogEntry& entry, const std::string& explanationHeading,
                          const std::string& actionHeading);

 private:
  std::string dateLine() const;
  bool append(const std::string& text);
  bool rotateLocked();

  std::mutex mutex_;
  std::string dir_;
  uint64_t limit_ = kDefaultLimit;
  std::string unfinished_;  // the rest of a partial block
};

// Scenario control "errlog VERB ...": write ID TEXT..., locale LOCALE ID TEXT...,
// partial ID TEXT..., finish, malformed, rotate, limit BYTES. 0 or the reason of a refusal.
VXLONG applyErrorLogControl(ErrorLog& log, const std::string& text);

// Writes the start entry of a channel instance that became RUNNING, or the end entry
// of one that stopped running (status `after` 0: the instance was removed). log may be null.
void logChannelTransition(ErrorLog* log, const std::string& channel, const std::string& connection, VXLONG before,
                          VXLONG after);

}  // namespace vx::qm
