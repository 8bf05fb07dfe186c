// Benchmark support: one queue manager under a private AGF_HOST_ROOT, created and
// started with the control programs, killed and removed when the program ends.
#pragma once

#include <string>
#include <vector>

namespace vx::bench {

// Runs a program of the middleware's build directory; its exit status. With an input
// file, the program reads it as its standard input, and its output is thrown away.
// A program still running after a set-up's bound (bench/bounded_wait.h) is killed: -1.
int runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& inputFile = "");

class QueueManagerProcess {
 public:
  explicit QueueManagerProcess(const std::string& name);  // crtvxm and strvxm; aborts on failure, saying which
  ~QueueManagerProcess();
  const std::string& root() const { return root_; }  // the private AGF_HOST_ROOT

 private:
  std::string name_, root_;
};

}  // namespace vx::bench
