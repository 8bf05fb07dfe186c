// Helpers shared by the runtime's tests.
#pragma once

#include <string>
#include <vector>

#include "zvx/runtime/trace.h"

namespace zvx::testing {

// Collects trace lines; switches the given levels on for every trace point
// (or only for functions whose name contains the filter).
class TraceCapture {
 public:
  explicit TraceCapture(int levels, std::string functionFilter = "");
  ~TraceCapture();
  std::vector<std::string> lines() const;
  std::string joined() const;
};

// Resets the process-wide error state between tests.
void ClearErrorState();

// A private directory under the system temporary directory, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string write(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

}  // namespace zvx::testing
