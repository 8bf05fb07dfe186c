// A private host root for a test: AGF_HOST_ROOT points at a new temporary
// directory, removed again with everything in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace zbn::testing {

class PrivateRoot {
 public:
  PrivateRoot() {
    char pattern[] = "/tmp/zbnagent-XXXXXX";
    if (mkdtemp(pattern) != nullptr) directory_ = pattern;
    setenv("AGF_HOST_ROOT", directory_.c_str(), 1);
  }
  ~PrivateRoot() {
    unsetenv("AGF_HOST_ROOT");
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
  }
  PrivateRoot(const PrivateRoot&) = delete;
  PrivateRoot& operator=(const PrivateRoot&) = delete;
  const std::string& path() const { return directory_; }

 private:
  std::string directory_;
};

}  // namespace zbn::testing
