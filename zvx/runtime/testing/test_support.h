// Helpers shared by the runtime's tests.
#pragma once

#include <string>
#include <vector>

#include "agf/ras1.h"

namespace zvx::testing {

// Collects trace lines while it exists, with the given levels switched on for
// the units matching the pattern (every other unit has none).
class TraceCapture {
 public:
  explicit TraceCapture(int levels, const std::string& unitPattern = "*");
  ~TraceCapture();
  std::vector<std::string> lines() const;
  std::string joined() const;

 private:
  agf::TraceCapture capture_;
};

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
