// Argument and environment vectors for execve, built before fork: the child of a
// multi-threaded process may make only async-signal-safe calls, so it must not
// allocate or call setenv between fork and exec.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace agf {

class ExecArgs {
 public:
  // The current environment with the given variables set (replaced or added).
  ExecArgs(const std::vector<std::string>& argv,
           const std::vector<std::pair<std::string, std::string>>& setEnv = {})
      : args_(argv) {
    for (const auto& [name, value] : setEnv) env_.push_back(name + "=" + value);
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      bool replaced = false;
      for (const auto& [name, value] : setEnv)
        if (std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=') replaced = true;
      if (!replaced) env_.push_back(*e);
    }
    for (std::string& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    for (std::string& e : env_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
  }
  ExecArgs(const ExecArgs&) = delete;
  ExecArgs& operator=(const ExecArgs&) = delete;

  const char* path() const { return args_.empty() ? "" : args_.front().c_str(); }
  char* const* argv() const { return argv_.data(); }
  char* const* envp() const { return envp_.data(); }

 private:
  std::vector<std::string> args_, env_;
  std::vector<char*> argv_, envp_;
};

}  // namespace agf
