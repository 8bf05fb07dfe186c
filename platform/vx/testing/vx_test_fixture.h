// Test support: a private installation root (AGF_HOST_ROOT) with queue managers started
// through the control programs; everything started is killed when the fixture ends.
#pragma once

#include <string>
#include <vector>

#include "vx/installation.h"
#include "vx/names.h"

namespace vx::test {

struct RunResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error
};

class Installation {
 public:
  // Makes the private root and sets AGF_HOST_ROOT and AGF_TIME_SCALE for this process's children.
  Installation();
  ~Installation();  // kills every queue-manager process of the root, removes the root
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  // Runs one of the middleware's programs with an argument vector.
  RunResult run(const std::string& program, const std::vector<std::string>& args, const std::string& input = "");
  // crtvxm NAME and strvxm NAME; both must succeed.
  void createAndStart(const std::string& name);
  QMgrFiles files(const std::string& name) const;
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

}  // namespace vx::test
