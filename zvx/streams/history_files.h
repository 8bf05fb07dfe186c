// History files: rows of one framework table kept as fixed-length records in
// a data file named after the table, beside a text header "<table>.hdr" that
// names the fields of a record as NAME(type,offset,length). A record is
// TMZDIFF (int), WRITETIME (16 characters), the table's row, SAMPLES (int) and
// INTERVAL (int); integers in host byte order. The agent writes the event log
// (QMEVENTH) itself and reads the files of QMEVENTH, QMQ_LH and QMCH_LH.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "zvx/runtime/memory_manager.h"

namespace zvx {

// The reading constructor's second argument: the size of the caller's row
// record, which the table part of every record must have.
struct HistoryReading {
  int32_t rowSize;
};

// Longest path of a data or header file.
inline constexpr int kHistoryPathMax = 4096;
// Longest record a reader accepts.
inline constexpr int kHistoryRecordMax = 4096;
// Longest header a reader accepts.
inline constexpr int kHistoryHeaderMax = 2047;

class HistoryFiles : public CMMemoryManager {
 public:
  // Reader: names the files, opens both and reads the header. A header that
  // cannot be opened or does not describe records whose table part is the
  // caller's row gives message 84 and no rows; a missing data file no rows.
  HistoryFiles(const char* table, HistoryReading reading);
  // Writer of rows of rowLength bytes; touches no file until the first PutRow.
  HistoryFiles(const char* table, int32_t rowLength);
  ~HistoryFiles();
  HistoryFiles(const HistoryFiles&) = delete;
  HistoryFiles& operator=(const HistoryFiles&) = delete;

  // Copies the table part of the next record into row (the caller's row
  // size); 0 when a row was delivered, 1 at the end of the data.
  int GetNextRow(void* row);
  // Appends one record holding the row (the writer's row length).
  void PutRow(const void* row);

  // Names the data, header and archive files of the table.
  void SetFileName(const char* table);
  // Creates the event-log header when there is no header file.
  void InitHeaderFile();
  // Opens the data file for appending and counts its records.
  void OpenForPut();

  const char* DataPath() const { return dataPath_; }
  const char* HeaderPath() const { return headerPath_; }
  const std::string& ArchivePath() const { return archivePath_; }
  int32_t RecordLength() const { return recordLength_; }
  int32_t TablePartOffset() const { return tablePartOffset_; }
  int32_t TablePartLength() const { return tablePartLength_; }
  int32_t RowCount() const { return rowCount_; }
  int32_t Tmzdiff() const { return tmzdiff_; }

 private:
  // Reads and checks the header; on any fault the record length stays 0.
  void ReadHeader();
  // Closes the data file, runs the roll-off program and counts the file again.
  void Archive();

  char tableName_[11] = {};
  char dataPath_[kHistoryPathMax + 1] = {};
  char archiveSuffix_[5] = {};
  char headerPath_[kHistoryPathMax + 1] = {};
  FILE* dataFile_ = nullptr;
  FILE* headerFile_ = nullptr;
  int32_t recordLength_ = 0;
  int32_t tablePartLength_ = 0;
  int32_t tablePartOffset_ = 0;
  int32_t tmzdiff_ = 0;
  int32_t rowCount_ = 0;
  int32_t initialised_ = 0;
  int32_t closeAfterWrite_ = 0;
  // The archive file's path; the caller's row size (reader); the writer's row
  // limit and the row count at which it next runs the roll-off program.
  std::string archivePath_;
  int32_t callerRowSize_ = 0;
  int32_t rowLimit_ = 0;
  int64_t nextArchiveAt_ = 0;
};

// The header text of the event log (QMEVENTH), 554 characters.
extern const char kEventLogHeader[];

// Seconds from local time to GMT as the writer computes them: the hours and
// minutes of both broken-down times, with 24 hours added to the side whose
// date is a day ahead.
int32_t TimeZoneDifference(const struct tm& gmt, const struct tm& local);

// The event-log size in megabytes as a row limit for records of the given
// length, at most the largest 32-bit count.
int32_t EventLogRowLimit(int64_t megabytes, int32_t recordLength);

}  // namespace zvx
