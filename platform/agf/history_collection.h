// The framework's history collection: for each table that AGF_HISTORY names
// ("TABLE:SECONDS" entries separated by ","), one request with the situation
// "UADVISOR_<TABLE>" is sampled every interval and its rows are appended to
// the table's history file in the directory QNAGF_HIST_DIR names:
//   <TABLE>      records: TMZDIFF (int), WRITETIME (16 characters), the row,
//                SAMPLES (int, 1), INTERVAL (int, the interval in seconds);
//                integers in host byte order
//   <TABLE>.hdr  the descriptors NAME(type,offset,length) of a record's
//                fields, separated by tabs and ended by "\r\n"
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "agf/framework_internal.h"
#include "agf/wire.h"

namespace agf {

struct HistoryEntry {
  std::string table;
  long seconds = 0;
};

// The entries of an AGF_HISTORY value; each malformed entry (no table, no
// ":", an interval that is not a whole number from 1 to 2^31-1) is left out
// with a line in problems.
std::vector<HistoryEntry> parseHistorySetting(const std::string& text, std::vector<std::string>& problems);

// The header text of a table's history file for rows of rowSize bytes.
std::string historyHeader(const wire::TableLayout& layout, size_t rowSize);

// The row consumer of a history request: appends each delivered row as one
// record of the table's history file. It writes only when rows arrive, never
// rewrites an existing header, and refuses for good (saying so once on
// standard error) a file whose header describes another layout.
class HistoryFileWriter : public RowConsumer {
 public:
  HistoryFileWriter(const std::string& directory, wire::TableLayout layout, long intervalSeconds);
  int deliver(const char* rows, size_t count, size_t rowSize) override;
  // A history sample cut at the sample bound goes to standard error.
  void refused(size_t kept, size_t refused) override;
  // Rows written so far.
  size_t rowsWritten() const;
  const std::string& dataPath() const { return dataPath_; }
  const std::string& headerPath() const { return headerPath_; }

 private:
  bool headerAgrees(const std::string& expected);

  wire::TableLayout layout_;
  int32_t interval_;
  int32_t tmzdiff_;
  std::string dataPath_, headerPath_;
  mutable std::mutex mutex_;
  bool headerChecked_ = false;
  bool refused_ = false;
  size_t rowSize_ = 0;
  size_t written_ = 0;
};

// Starts history collection as AGF_HISTORY and QNAGF_HIST_DIR say (after the
// agent's loader has run); problems go to standard error once. Stops it again:
// the sampling thread ends and every history request is closed.
void startHistoryCollection();
void stopHistoryCollection();

// Samples the table's history request at once (on the collection's thread)
// and returns the rows it wrote; nothing, with the reason, when the table has
// no history collection or the sample failed.
std::optional<size_t> sampleHistoryNow(const std::string& table, std::string& error);

}  // namespace agf
