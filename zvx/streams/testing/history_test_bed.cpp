/*
 * Gives history-file tests their process-wide surroundings and handles history files as plain byte
 * strings. The constructor points the global logger, configuration and tasks at members of the
 * bed, so beds must not overlap and users of those globals must finish before the bed goes. Logged
 * messages are recovered from the captured trace.
 */
#include "zvx/streams/testing/history_test_bed.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "zvx/runtime/trace.h"

namespace zvx::testing {

HistoryTestBed::HistoryTestBed() : trace_(kTraceFlow, "zvx*") {
  Logger = &log_;
  pAGFBaseContainer = &config_;
  pclCMVXTasks = &tasks_;
  unsetenv("QNAGF_HIST_DIR");
  unsetenv("CLOSE_HIST_FILE");
}

HistoryTestBed::~HistoryTestBed() {
  Logger = nullptr;
  pAGFBaseContainer = nullptr;
  pclCMVXTasks = nullptr;
  unsetenv("QNAGF_HIST_DIR");
  unsetenv("CLOSE_HIST_FILE");
}

// Scans from seen_ on and then moves seen_ to the end, so no line is reported twice. A message is
// cut from "ZVXMI" to before the trailing newline, dropping any text in front.
std::vector<std::string> HistoryTestBed::takeMessages() {
  std::vector<std::string> messages;
  const std::vector<std::string> lines = trace_.lines();
  for (size_t i = seen_; i < lines.size(); ++i) {
    const size_t id = lines[i].find("ZVXMI");
    if (id != std::string::npos) messages.push_back(lines[i].substr(id, lines[i].find_last_not_of("\n") + 1 - id));
  }
  seen_ = lines.size();
  return messages;
}

// Counts over the whole trace, whatever takeMessages() has already consumed.
int HistoryTestBed::rollOffRuns() const {
  int runs = 0;
  for (const std::string& line : trace_.lines()) runs += line.find("Command call: zhprloff") != std::string::npos;
  return runs;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // A new file rather than a truncated one: truncating makes the file system
  // flush the old contents, which would make the fuzz loop wait on the disk.
  std::remove(path.c_str());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string HistoryRecord(const void* row, size_t rowSize, int32_t samples, int32_t interval) {
  // The 28 extra bytes are 4 + 16 before the row and 4 + 4 after it: with a 100-byte row, samples
  // sit at 120, interval at 124, and the record ends at 128.
  std::string record(rowSize + 28, '\0');
  const int32_t tmzdiff = -3600;
  std::memcpy(record.data(), &tmzdiff, 4);
  std::memcpy(record.data() + 4, "1261213180000000", 16);
  std::memcpy(record.data() + 20, row, rowSize);
  std::memcpy(record.data() + 20 + rowSize, &samples, 4);
  std::memcpy(record.data() + 24 + rowSize, &interval, 4);
  return record;
}

int32_t IntAt(const std::string& bytes, size_t offset) {
  int32_t value = 0;
  // Fewer than four bytes left at offset gives 0, the same as a stored 0.
  if (offset + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

std::string HistoryHeader(const std::vector<std::string>& descriptors) {
  std::string header;
  for (const std::string& descriptor : descriptors) header += (header.empty() ? "" : "\t") + descriptor;
  return header + "\r\n";
}

}  // namespace zvx::testing
