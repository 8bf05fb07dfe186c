// Test support of the error-log monitor: a private root (AGF_HOST_ROOT) on the
// scaled clock, the agent's singletons with an optional SET MANAGER entry, a
// receiver that records every pushed sample, and writers of error-log files.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/testing/test_support.h"
#include "zvx/streams/errlog_collector.h"

namespace zvx::testing {

// The fields of a sample as texts (up to their first NUL).
struct SampleText {
  std::string timestamp, id, text, explanation, action, involved, uText, uExplanation, uAction;
  bool operator==(const SampleText&) const = default;
};
SampleText textOf(const ErrorLogSample& sample);
std::ostream& operator<<(std::ostream& out, const SampleText& s);

// A request that records the samples reported to it.
class RecordingRequest : public ErrorLogRequest {
 public:
  void reportEvent(const ErrorLogSample* sample) override { rows.push_back(textOf(*sample)); }
  std::vector<SampleText> rows;
};

struct ManagerSettings {
  bool present = true;  // false: the configuration has no SET MANAGER entry
  int cycle = 10;
  int max = 100;
  bool remote = false;
  std::string lcAll = "C";  // the process locale (LC_ALL): "C" reads the log plainly
  std::string root = "";     // the root prefix to use; empty: a private one of the bed's own
};

class ErrLogBed {
 public:
  explicit ErrLogBed(ManagerSettings settings = {});
  ~ErrLogBed();
  ErrLogBed(const ErrLogBed&) = delete;
  ErrLogBed& operator=(const ErrLogBed&) = delete;

  // The host path of a file of the error-log directory of queue manager `directory`
  // (directory form) below the base directory "/var/vxm"; "" for REMOTE(YES).
  std::string path(const std::string& file, const std::string& directory = "QM1") const;
  void append(const std::string& path, const std::string& text) const;
  void replace(const std::string& path, const std::string& text) const;

  // The samples pushed so far (taken out).
  std::vector<SampleText> takePushed();

 private:
  static void receive(const ErrorLogSample* sample);

  TempDir root_;
  Log log_;
  std::unique_ptr<AGFBaseContainer> container_;
};

// A block of the plain grammar.
std::string plainBlock(const std::string& date, const std::string& id, const std::string& text,
                       const std::string& explanation = "Something happened.", const std::string& action = "None.");

}  // namespace zvx::testing
