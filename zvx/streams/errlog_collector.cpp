/*
 * Builds the paths of a queue manager's two error logs and follows them by byte offset from one
 * reading cycle to the next. The constructor takes its settings from the first SET MANAGER entry,
 * names the files and then loads the locale. The first read that can open file 01 only marks its
 * end. Later reads hand the file to scanMessages, and when file 01 has become shorter, file 02 is
 * finished first. New samples and report requests go straight to the sample store.
 */
#include "zvx/streams/errlog_collector.h"

#include <cstring>
#include <ctime>

#include "clock/clock.h"
#include "agf/host_path.h"
#include "agf/regular_file.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/trace.h"
#include "zvx/runtime/vx_tasks.h"

namespace zvx {
namespace {

TracePoint kRead = RAS1_POINT("zvxerrlog", "ErrLogCollector::read");
TracePoint kName = RAS1_POINT("zvxerrlog", "ErrLogCollector::setErrLogName");

// The first SET MANAGER entry, or none.
const AGFCISetManager* firstManager() {
  if (pAGFBaseContainer == nullptr || pAGFBaseContainer->SetManagers.empty()) return nullptr;
  return pAGFBaseContainer->SetManagers.front();
}

FILE* openHostFile(const char* path) { return AGF_OpenRegularFileStream(AGF_HostPath(path).c_str()); }

}  // namespace

ErrLogCollector::ErrLogCollector(char* qmgrName) {
  std::memset(errorLog01_, ' ', sizeof errorLog01_);
  std::memset(errorLog02_, ' ', sizeof errorLog02_);
  std::snprintf(qmgrName_, sizeof qmgrName_, "%s", qmgrName);
  if (const AGFCISetManager* manager = firstManager()) {
    collectionInterval_ = manager->Settings.ErrLogCycle;
    samples_.setLimit(manager->Settings.ErrLogMax);
  }
  setErrLogName();
  std::time_t now = agf::nowSeconds();
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900, so 2009 gives 109 / 100 = 1; getDateTime adds 100 times this value
  // to a short year.
  century_ = local.tm_year / 100;
  std::memset(explanTag_, 0, sizeof explanTag_);
  std::memset(actionTag_, 0, sizeof actionTag_);
  std::strncpy(explanTag_, ExplanTag_ENG, sizeof explanTag_ - 1);
  std::strncpy(actionTag_, ActionTag_ENG, sizeof actionTag_ - 1);
  std::memset(localExplanTag_, 0, sizeof localExplanTag_);
  std::memset(localActionTag_, 0, sizeof localActionTag_);
  // Comes last because it may fill the local tags, which must be zeroed before: without a locale
  // it returns early and they stay empty.
  getLocaleInfo_NLS2();
}

ErrLogCollector::~ErrLogCollector() {
  if (dateFormat_ != nullptr) udat_close(dateFormat_);
  if (calendar_ != nullptr) ucal_close(calendar_);
  if (converter_ != nullptr) ucnv_close(converter_);
  NLS2_ReleaseLocale(nlsLocale_);
}

void ErrLogCollector::setErrLogName() {
  const char* base = pclCMVXTasks != nullptr ? pclCMVXTasks->getVXMLogDir() : "";
  const AGFCISetManager* manager = firstManager();
  char directory[4097];
  if (manager != nullptr && manager->Remote == 1) {
    std::snprintf(directory, sizeof directory, "%s", base);
  } else {
    // The directory form of the name up to its first blank.
    char name[49];
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(std::strcspn(qmgrName_, " ")), qmgrName_);
    ToDirectoryForm(name);
    std::snprintf(directory, sizeof directory, "%s/qmgrs/%s", base, name);
  }
  // The precision leaves room for the 20-character tail and the terminator: 4076 + 20 + 1 = 4097.
  std::snprintf(errorLog01_, sizeof errorLog01_, "%.4076s/errors/AVXERR01.LOG", directory);
  std::snprintf(errorLog02_, sizeof errorLog02_, "%.4076s/errors/AVXERR02.LOG", directory);
  TracePrintf(kName, kTraceFlow, "Error log files %s and %s\n", errorLog01_, errorLog02_);
}

void ErrLogCollector::read() {
  FILE* file = openHostFile(errorLog01_);
  if (file == nullptr) {
    Logger->LogMessage(84, errorLog01_);
    return;
  }
  if (std::fseek(file, 0, SEEK_END) != 0) TracePrintf(kRead, kTraceError, "Seek to the end of %s failed\n", errorLog01_);
  long size = std::ftell(file);
  // Messages already in the log at the start are skipped. After a failed open firstRead_ stays 1,
  // so the first open that works sets the mark.
  if (firstRead_ == 1) {
    readOffset_ = size < 0 ? 0 : size;
    firstRead_ = 0;
    std::fclose(file);
    return;
  }
  if (size < readOffset_) {
    // The queue manager began a new file 01: the rest of the old one is file 02.
    TracePrintf(kRead, kTraceFlow, "%s is shorter (%ld) than the offset read (%ld)\n", errorLog01_, size, readOffset_);
    // Must come before the reset of readOffset_, which still counts in the old file: with an
    // offset of 5000 and a new size of 300, file 02 is read from 5000, then file 01 from 0.
    if (FILE* previous = openHostFile(errorLog02_)) {
      scanMessages(previous);
      std::fclose(previous);
    } else {
      Logger->LogMessage(84, errorLog02_);
    }
    readOffset_ = 0;
  }
  scanMessages(file);
  std::fclose(file);
}

void ErrLogCollector::insertSample(ErrorLogSample* sample) { samples_.insert(sample); }

void ErrLogCollector::ReportAll(ErrorLogRequest* request) { samples_.reportAll(request); }

}  // namespace zvx
