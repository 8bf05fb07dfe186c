/*
 * Keeps rows of a table in a file of fixed-length records and reads them back. A reader takes the
 * record layout from the text header once, in its constructor, and GetNextRow then walks the data
 * file from front to end. A writer fixes its record length and time-zone difference when
 * constructed, but leaves file names, header, row limit and row count to its first PutRow. Later
 * calls count the row before, roll a full file off through Archive, reopen the data file if needed
 * and append one record. PutRow reports nothing back: a row that cannot be written costs a log
 * message.
 */
#include "zvx/streams/history_files.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include "agf/agf.h"
#include "agf/bss1.h"
#include "agf/regular_file.h"
#include "clock/clock.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/vx_tasks.h"

namespace zvx {

// The offsets must match what PutRow writes: the table's columns fill 20 to 2508, and two 4-byte
// integers end the record at 2516. Each offset is the previous offset plus its length, and
// ReadHeader depends on that.
const char kEventLogHeader[] =
    "TMZDIFF(int,0,4)\t"
    "WRITETIME(char,4,16)\t"
    "QMEVENTH.originnode(char,20,128)\t"
    "QMEVENTH.qmname(char,148,48)\t"
    "QMEVENTH.evdat_time(char,196,16)\t"
    "QMEVENTH.host_name(char,212,48)\t"
    "QMEVENTH.event_id(char,260,8)\t"
    "QMEVENTH.event_name(long,268,4)\t"
    "QMEVENTH.ev_resrc(char,272,48)\t"
    "QMEVENTH.evap_type(long,320,4)\t"
    "QMEVENTH.evap_name(char,324,28)\t"
    "QMEVENTH.ev_count(long,352,4)\t"
    "QMEVENTH.orig_host(char,356,48)\t"
    "QMEVENTH.orig_qmgr(char,404,48)\t"
    "QMEVENTH.num_parms(long,452,4)\t"
    "QMEVENTH.pcf_length(long,456,4)\t"
    "QMEVENTH.pcf_parms(char,460,2048)\t"
    "SAMPLES(int,2508,4)\t"
    "INTERVAL(int,2512,4)\r\n";

namespace {

// 4 + 16 + 4 + 4 bytes, so a 2488-byte row makes a 2516-byte record.
constexpr int32_t kRecordOverhead = 28;  // TMZDIFF, WRITETIME, SAMPLES, INTERVAL
constexpr int32_t kTablePartOffset = 20;
constexpr int32_t kSamples = 1;
constexpr int32_t kInterval = 900;
// In megabytes, used when there is no base container to ask.
constexpr int64_t kDefaultEventLogSize = 10;

void logMessage(int number, const char* insert) {
  if (Logger != nullptr) Logger->LogMessage(number, insert);
}

// The history files' folder may be writable by others: a FIFO, link or device
// in place of a file is refused at once, as a file that cannot be opened. The
// data file for appending (created when missing, never through a link).
FILE* openForAppending(const char* path) {
  // Mode 0600 leaves a newly created log to its owner alone, and "ab" puts each write at the end
  // of the file.
  return AGF_StreamOnRegularFile(AGF_OpenRegularFileForAppend(path, 0600), "ab");
}

// A data or header file for reading, never through a link: its records are
// handed to whoever asks for the table's history.
FILE* openForReading(const char* path) { return AGF_StreamOnRegularFile(AGF_OpenRegularFileNoFollow(path), "rb"); }

// One header descriptor NAME(type,offset,length): its name, offset and length.
struct Descriptor {
  std::string_view name;
  int64_t offset = 0;
  int64_t length = 0;
};

// Reads an optional minus and at least one digit from the front of text. The digits are removed
// from text only on success, so the caller can go on with what follows.
bool parseNumber(std::string_view& text, int64_t& value) {
  size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  const size_t digits = i;
  value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    // Tested after each digit, so the 64-bit value cannot overflow however many digits follow.
    if (value > INT32_MAX) return false;
    ++i;
  }
  if (i == digits) return false;
  if (negative) value = -value;
  text.remove_prefix(i);
  return true;
}

// Parses the whole token; false when it is not of the descriptor form or a
// number is out of 32-bit range.
bool parseDescriptor(std::string_view token, Descriptor& descriptor) {
  // For "QMEVENTH.ev_count(long,352,4)" the name is QMEVENTH.ev_count, the offset 352 and the
  // length 4. The type must be there but is not interpreted.
  const size_t open = token.find('(');
  if (open == 0 || open == std::string_view::npos) return false;
  descriptor.name = token.substr(0, open);
  std::string_view rest = token.substr(open + 1);
  const size_t comma = rest.find(',');
  if (comma == 0 || comma == std::string_view::npos || rest.substr(0, comma).find(')') != std::string_view::npos) {
    return false;
  }
  rest.remove_prefix(comma + 1);
  if (!parseNumber(rest, descriptor.offset) || rest.empty() || rest[0] != ',') return false;
  rest.remove_prefix(1);
  return parseNumber(rest, descriptor.length) && rest == ")";
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// Years are compared before days because the day of the year falls back to 0 at New Year. GMT
// 02:00 on 1 January against local 19:00 the day before gives (26 - 19) * 3600 = 25200.
int32_t TimeZoneDifference(const struct tm& gmt, const struct tm& local) {
  int gmtHour = gmt.tm_hour;
  int localHour = local.tm_hour;
  if (gmt.tm_year > local.tm_year || (gmt.tm_year == local.tm_year && gmt.tm_yday > local.tm_yday)) {
    gmtHour += 24;
  } else if (local.tm_year > gmt.tm_year || (local.tm_year == gmt.tm_year && local.tm_yday > gmt.tm_yday)) {
    localHour += 24;
  }
  return (gmtHour - localHour) * 3600 + (gmt.tm_min - local.tm_min) * 60;
}

// Whole records only: 10 megabytes of 2516-byte records give 10485760 / 2516 = 4167.
int32_t EventLogRowLimit(int64_t megabytes, int32_t recordLength) {
  if (recordLength <= 0 || megabytes <= 0) return 0;
  return static_cast<int32_t>(std::min<int64_t>(megabytes * 1048576 / recordLength, INT32_MAX));
}

HistoryFiles::HistoryFiles(const char* table, HistoryReading reading) : callerRowSize_(reading.rowSize) {
  SetFileName(table);
  dataFile_ = openForReading(dataPath_);
  headerFile_ = openForReading(headerPath_);
  // Without a data file there is nothing to describe, so a missing header is not reported either.
  // The record length stays 0 and GetNextRow returns 1.
  if (dataFile_ == nullptr) return;
  if (headerFile_ == nullptr) {
    logMessage(84, headerPath_);
    return;
  }
  ReadHeader();
}

HistoryFiles::HistoryFiles(const char* table, int32_t rowLength)
    : recordLength_(rowLength + kRecordOverhead), tablePartLength_(rowLength), tablePartOffset_(kTablePartOffset) {
  std::strncpy(tableName_, table, sizeof tableName_ - 1);
  // Computed once, so all records of this writer carry the same TMZDIFF.
  const time_t now = agf::nowSeconds();
  struct tm gmt{}, local{};
  gmtime_r(&now, &gmt);
  localtime_r(&now, &local);
  tmzdiff_ = TimeZoneDifference(gmt, local);
}

HistoryFiles::~HistoryFiles() {
  if (dataFile_ != nullptr) std::fclose(dataFile_);
  if (headerFile_ != nullptr) std::fclose(headerFile_);
}

void HistoryFiles::SetFileName(const char* table) {
  // PutRow passes tableName_ itself; clearing it first would wipe the name before it was copied.
  if (table != tableName_) {
    std::memset(tableName_, 0, sizeof tableName_);
    std::strncpy(tableName_, table, sizeof tableName_ - 1);
  }
  const char* directory = nullptr;
  const char* source = "QNAGF_HIST_DIR";
  // A DIR that is set but empty still wins over QNAGF_HIST_DIR and leaves the bare table name,
  // relative to the working directory.
  if (std::strcmp(tableName_, "QMEVENTH") == 0 && pAGFBaseContainer != nullptr && pAGFBaseContainer->EventLogDir) {
    directory = pAGFBaseContainer->EventLogDir->c_str();
    source = "EventLog DIR";
  } else {
    directory = BSS1_GetEnv("QNAGF_HIST_DIR", nullptr);
  }
  const size_t tableLength = std::strlen(tableName_);
  std::string data = tableName_;
  if (directory != nullptr && *directory != '\0') {
    const size_t length = std::strlen(directory);
    const bool slash = directory[length - 1] != '/';
    // The 4 is for ".hdr", the longer of the two paths. A directory that does not fit is dropped
    // whole, because a cut path would name some other file.
    if (length + (slash ? 1 : 0) + tableLength + 4 > static_cast<size_t>(kHistoryPathMax)) {
      if (Logger != nullptr) Logger->LogMessage(104, source, kHistoryPathMax - 1 - static_cast<int>(tableLength) - 4);
    } else {
      data = std::string(directory) + (slash ? "/" : "") + tableName_;
    }
  }
  std::snprintf(dataPath_, sizeof dataPath_, "%s", data.c_str());
  std::snprintf(headerPath_, sizeof headerPath_, "%s", (data + ".hdr").c_str());
  std::snprintf(archiveSuffix_, sizeof archiveSuffix_, ".arc");
  if (pAGFBaseContainer != nullptr && pAGFBaseContainer->ArchiveFile && !pAGFBaseContainer->ArchiveFile->empty()) {
    archivePath_ = *pAGFBaseContainer->ArchiveFile;
  } else {
    archivePath_ = std::string(dataPath_) + archiveSuffix_;
  }
}

void HistoryFiles::ReadHeader() {
  recordLength_ = tablePartOffset_ = tablePartLength_ = 0;
  // One byte more than the limit, so that a header that is too long shows itself by filling the
  // buffer.
  char text[kHistoryHeaderMax + 1];
  const size_t size = std::fread(text, 1, sizeof text, headerFile_);
  bool sound = size <= static_cast<size_t>(kHistoryHeaderMax);
  const std::string_view header(text, std::min(size, static_cast<size_t>(kHistoryHeaderMax)));
  const size_t nameLength = std::strlen(tableName_);
  bool found = false, ended = false, any = false;
  int64_t offset = 0, length = 0;
  Descriptor last;
  for (size_t i = 0; sound && i < header.size();) {
    if (isSeparator(header[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < header.size() && !isSeparator(header[end])) ++end;
    Descriptor descriptor;
    sound = parseDescriptor(header.substr(i, end - i), descriptor) && descriptor.offset >= 0 && descriptor.length >= 0;
    const bool tableColumn = descriptor.name.substr(0, nameLength) == std::string_view(tableName_, nameLength);
    // The table part starts at the first column whose name begins with the table name and ends at
    // the offset of the next foreign column. For the event log that is 20 and SAMPLES at 2508, so
    // the length is 2488. A header with no column after the table part is refused.
    if (!found && tableColumn) {
      offset = descriptor.offset;
      found = true;
    } else if (found && !ended && !tableColumn) {
      length = descriptor.offset - offset;
      ended = true;
    }
    last = descriptor;
    any = true;
    i = end;
  }
  const int64_t record = last.offset + last.length;
  // These bounds are what lets GetNextRow copy without checks of its own: the table part lies
  // inside the record, the record fits its buffer, and the length is exactly the caller's row.
  sound = sound && any && ended && length > 0 && offset + length <= record && record > 0 &&
          record <= kHistoryRecordMax && length == callerRowSize_;
  if (!sound) {
    logMessage(84, headerPath_);
    return;
  }
  recordLength_ = static_cast<int32_t>(record);
  tablePartOffset_ = static_cast<int32_t>(offset);
  tablePartLength_ = static_cast<int32_t>(length);
}

int HistoryFiles::GetNextRow(void* row) {
  if (dataFile_ == nullptr || recordLength_ <= 0 || recordLength_ > kHistoryRecordMax) return 1;
  char record[kHistoryRecordMax];
  // A partial record at the end of the file counts as the end of the data.
  if (std::fread(record, 1, static_cast<size_t>(recordLength_), dataFile_) != static_cast<size_t>(recordLength_)) {
    return 1;
  }
  std::memcpy(row, record + tablePartOffset_, static_cast<size_t>(tablePartLength_));
  return 0;
}

void HistoryFiles::InitHeaderFile() {
  // A header too large to read is there all the same and is left alone; a
  // link in its place is refused when the header is then created.
  const int existing = AGF_OpenRegularFileNoFollow(headerPath_);
  // Only the presence of a header matters here; its text is not compared with kEventLogHeader.
  if (existing >= 0 || errno == EFBIG) {
    if (existing >= 0) ::close(existing);
    return;
  }
  FILE* header = AGF_StreamOnRegularFile(AGF_OpenRegularFileForWrite(headerPath_, 0600), "wb");
  if (header == nullptr) {
    logMessage(84, headerPath_);
    return;
  }
  std::fwrite(kEventLogHeader, 1, std::strlen(kEventLogHeader), header);
  std::fclose(header);
}

void HistoryFiles::OpenForPut() {
  if (dataFile_ == nullptr) dataFile_ = openForAppending(dataPath_);
  if (dataFile_ == nullptr) {
    logMessage(84, dataPath_);
    return;
  }
  // The count comes from the file size, so a restarted writer goes on from the rows already there.
  // An incomplete last record is not counted.
  if (fseeko(dataFile_, 0, SEEK_END) == 0 && recordLength_ > 0) {
    const off_t size = ftello(dataFile_);
    rowCount_ = static_cast<int32_t>(std::min<off_t>(std::max<off_t>(size, 0) / recordLength_, INT32_MAX));
  }
  if (closeAfterWrite_ != 0) {
    std::fclose(dataFile_);
    dataFile_ = nullptr;
  }
}

void HistoryFiles::Archive() {
  // Closed first, since the program works on the file by its path and OpenForPut must then open
  // whatever stands there afterwards.
  if (dataFile_ != nullptr) {
    std::fclose(dataFile_);
    dataFile_ = nullptr;
  }
  if (pclCMVXTasks != nullptr) {
    std::string input = dataPath_;
    std::string output = archivePath_;
    std::string options;
    const bool hasOptions = pAGFBaseContainer != nullptr && pAGFBaseContainer->ArchiveOpts;
    if (hasOptions) options = *pAGFBaseContainer->ArchiveOpts;
    pclCMVXTasks->archiveFile(input.data(), output.data(), hasOptions ? options.data() : nullptr);
  }
  OpenForPut();
  // A roll-off that left the file full (program missing or failing) is tried
  // again only once the count has grown by the limit once more.
  nextArchiveAt_ = rowCount_ >= rowLimit_ ? int64_t{rowCount_} + rowLimit_ : rowLimit_;
}

void HistoryFiles::PutRow(const void* row) {
  if (initialised_ == 0) {
    const int64_t megabytes = pAGFBaseContainer != nullptr ? pAGFBaseContainer->EventLogSize : kDefaultEventLogSize;
    rowLimit_ = EventLogRowLimit(megabytes, recordLength_);
    // The shared setting changes its unit here, from megabytes to rows: 10 becomes 4167.
    if (pAGFBaseContainer != nullptr) pAGFBaseContainer->EventLogSize = rowLimit_;
    nextArchiveAt_ = rowLimit_;
    SetFileName(tableName_);
    InitHeaderFile();
    const char* close = BSS1_GetEnv("CLOSE_HIST_FILE", nullptr);
    // Must be known before OpenForPut, which closes the file again after counting when it is set.
    closeAfterWrite_ = close != nullptr && (close[0] == 'Y' || close[0] == 'y') ? 1 : 0;
    OpenForPut();
    initialised_ = 1;
  } else {
    // Counts the row written by the previous call, so rowCount_ is the number of records before
    // this one. With a limit of 416 the 417th call into an empty log archives first and then
    // writes.
    if (rowCount_ < INT32_MAX) ++rowCount_;
    if (rowCount_ >= nextArchiveAt_) Archive();
  }
  // A file closed after the last row, or refused before (a FIFO put in its
  // place and since removed), is opened again: the log resumes once it can.
  if (dataFile_ == nullptr) dataFile_ = openForAppending(dataPath_);
  if (dataFile_ == nullptr) {
    logMessage(85, dataPath_);
    return;
  }
  std::vector<char> record(static_cast<size_t>(recordLength_));
  std::memcpy(record.data(), &tmzdiff_, 4);
  AGF_GenerateTimeStamp(record.data() + 4, 0);
  std::memcpy(record.data() + tablePartOffset_, row, static_cast<size_t>(tablePartLength_));
  std::memcpy(record.data() + tablePartOffset_ + tablePartLength_, &kSamples, 4);
  std::memcpy(record.data() + tablePartOffset_ + tablePartLength_ + 4, &kInterval, 4);
  // A record is written once it has left the stream's buffer.
  bool written = std::fwrite(record.data(), 1, record.size(), dataFile_) == record.size();
  // The close or flush stands first in its condition so that it runs even after a short write.
  if (closeAfterWrite_ != 0) {
    written = std::fclose(dataFile_) == 0 && written;
    dataFile_ = nullptr;
  } else {
    written = std::fflush(dataFile_) == 0 && written;
  }
  if (!written) logMessage(85, dataPath_);
}

}  // namespace zvx
