// The error-log monitor: follows the monitored queue manager's two error-log files
// (AVXERR01.LOG being written, AVXERR02.LOG the one it replaced), cuts every new
// message block into an ErrorLogSample, pushes it at once and keeps the newest
// ERRLOGMAX samples for QMERRLOG sample requests.
//
// Two variants: plain when the agent has no locale from the base services, and the
// locale variant, which reads date lines with the locale's date formats, knows the
// section headings of the log's language and keeps UTF-8 copies of the texts.
#pragma once

#include <unicode/ucal.h>
#include <unicode/ucnv.h>
#include <unicode/udat.h>

#include <atomic>
#include <cstdio>

#include "agf/nls2.h"
#include "zvx/runtime/memory_manager.h"
#include "zvx/streams/errlog_receiver.h"
#include "zvx/streams/errlog_sample.h"
#include "zvx/streams/errlog_sample_store.h"

namespace zvx {

inline constexpr const char* ExplanTag_ENG = "EXPLANATION:";
inline constexpr const char* ActionTag_ENG = "ACTION:";

// A date and time read from a date line.
struct ErrLogTime {
  int year, month, day, hour, minute, second;
};

class ErrLogCollector : public CMMemoryManager {
 public:
  explicit ErrLogCollector(char* qmgrName);
  // The monitor's own collector is never destroyed; tests destroy theirs.
  ~ErrLogCollector();
  ErrLogCollector(const ErrLogCollector&) = delete;
  ErrLogCollector& operator=(const ErrLogCollector&) = delete;

  void setErrLogName();
  // One reading cycle.
  void read();
  // Reads the complete blocks of an open error-log file from readOffset on.
  void scanMessages(FILE* file);
  // Pushes a new sample and keeps it; takes ownership.
  void insertSample(ErrorLogSample* sample);
  // Adds every kept sample, oldest first, to the request.
  void ReportAll(ErrorLogRequest* request);

  // Heading tests, involved object, heading conversion (errlog_blocks.cpp).
  int isEndOfField(const char* line, const char* heading) const;
  int isEndOfField_NLS2(const char* line, int lineLength, const char* heading, int headingLength) const;
  void scanInvolvedObj(const char* text, const char* explanation, char* out, int capacity) const;
  void scanInvolvedObj_NLS2(const char* text, const char* explanation, char* out, int capacity) const;
  int ConvertUtf16leToNative(char* out, int capacity, const char* utf16le, int bytes) const;
  // Chooses localExplanTag and localActionTag for an upper-case language and country.
  void setLocalHeadings(const char* language, const char* country);

  // Locale and time stamps (errlog_locale.cpp).
  void getLocaleInfo_NLS2();
  int getDateTime(const char* line, char* timestamp) const;
  int getDateTime_NLS2(const char* line, char* timestamp);
  void checkDateTimeFmt_NLS2(const char* line);
  int FindCorrectDateFormat(const UChar* line, const char* locale);
  UDateFormat* FindCorrectDateFormat(const UChar* line, const char* locale, UDateFormatStyle dateStyle,
                                     UDateFormatStyle timeStyle);
  int StringToTime_NLS2(const UChar* line, UDateFormat* format, ErrLogTime* time);
  int removeStrings(UChar* pattern, const char* text);
  void replaceChar(UChar* pattern, const char* from, const char* to);
  void trimUChar(UChar* pattern);

  // State, for the monitor's tests.
  const char* errorLog01() const { return errorLog01_; }
  const char* errorLog02() const { return errorLog02_; }
  const char* localExplanTag() const { return localExplanTag_; }
  const char* localActionTag() const { return localActionTag_; }
  long readOffset() const { return readOffset_; }
  int collectionInterval() const { return collectionInterval_; }
  int maxSamples() const { return samples_.limit(); }
  bool hasLocale() const { return nlsLocale_ != nullptr; }
  bool hasDateFormat() const { return dateFormat_ != nullptr; }
  int dateFmtChecked() const { return dateFmtChecked_; }
  int dateFromLocale() const { return dateFromLocale_; }
  void setDateFromLocale(int value) { dateFromLocale_ = value; }
  int century() const { return century_; }

 private:
  // Reads one block; false when the scan of this file ends.
  bool scanBlock(class ErrLogLineReader& reader);
  bool isExplanHeading(const char* line, size_t length) const;
  bool isActionHeading(const char* line, size_t length) const;
  void fillUtf8Copies(ErrorLogSample& sample, const char* text, const char* explanation, const char* action) const;

  char localExplanTag_[20];
  char localActionTag_[20];
  UCalendar* calendar_ = nullptr;
  UDateFormat* dateFormat_ = nullptr;
  char qmgrName_[49];
  char errorLog01_[4097];
  char errorLog02_[4097];
  long readOffset_ = 0;
  int firstRead_ = 1;
  int collectionInterval_ = 0;
  int century_ = 0;
  int dateFmtChecked_ = 0;
  NLS2_LOCALE* nlsLocale_ = nullptr;
  int dateFromLocale_ = 0;
  UConverter* converter_ = nullptr;
  char explanTag_[20];
  char actionTag_[20];
  ErrLogSampleStore samples_;  // the kept samples (ERRLOGMAX) and their lock
};

// The one monitor of the process, published by its thread once complete; null until then.
extern std::atomic<ErrLogCollector*> pErrLogCollector;

// Entry of the monitor thread; parm points to a char* that points to the
// queue-manager name. Returns 0.
int ErrLogDaemon(void* parm);

}  // namespace zvx
