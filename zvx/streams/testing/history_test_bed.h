// Test bed of the history-file tests: a private directory, the agent's log,
// configuration container and middleware tasks installed as the process-wide
// ones, QNAGF_HIST_DIR and CLOSE_HIST_FILE cleared; all restored at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/testing/test_support.h"
#include "zvx/runtime/vx_tasks.h"

namespace zvx::testing {

class HistoryTestBed {
 public:
  HistoryTestBed();
  ~HistoryTestBed();
  HistoryTestBed(const HistoryTestBed&) = delete;
  HistoryTestBed& operator=(const HistoryTestBed&) = delete;

  const std::string& dir() const { return dir_.path(); }
  AGFBaseContainer& config() { return config_; }
  // The catalogue messages logged since the bed was made (or since the last call).
  std::vector<std::string> takeMessages();
  // The roll-off runs traced since the bed was made.
  int rollOffRuns() const;

 private:
  TempDir dir_;
  TraceCapture trace_;
  Log log_;
  AGFBaseContainer config_;
  CMVXTasks tasks_;
  size_t seen_ = 0;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// One record: TMZDIFF, WRITETIME, the row, SAMPLES, INTERVAL.
std::string HistoryRecord(const void* row, size_t rowSize, int32_t samples = 1, int32_t interval = 900);
int32_t IntAt(const std::string& bytes, size_t offset);
// A header of descriptors separated by tabs, ended by "\r\n".
std::string HistoryHeader(const std::vector<std::string>& descriptors);

}  // namespace zvx::testing
