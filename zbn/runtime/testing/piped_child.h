// A helper program in a process of its own, spoken to by lines on its
// standard input and output: each answer is awaited for the patience at most
// (real time), and the program ends when its input closes, or is killed when
// it has not ended within the patience after that.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "agf/child_output.h"
#include "agf/spawn_program.h"

namespace zbn::testing {

class PipedChild {
 public:
  PipedChild(const std::string& program, std::vector<std::string> args,
             std::chrono::milliseconds patience = std::chrono::seconds(30))
      : patience_(patience) {
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0) return;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
      close(toChild[0]);
      close(toChild[1]);
      return;
    }
    args.insert(args.begin(), program);
    const pid_t pid = agf::spawnProgram(agf::ExecArgs(args), {.in = toChild[0], .out = fromChild[1]});
    close(toChild[0]);
    close(fromChild[1]);
    input_ = fdopen(toChild[1], "w");
    output_ = std::make_unique<agf::ChildReader>(pid, fromChild[0], kMostOutput);
  }
  ~PipedChild() {
    if (input_ != nullptr) std::fclose(input_);
    if (output_ != nullptr) output_->finish(std::chrono::steady_clock::now() + patience_);
  }
  PipedChild(const PipedChild&) = delete;
  PipedChild& operator=(const PipedChild&) = delete;

  // Whether the child's next line, within the patience, begins with the expected text.
  bool answered(const char* expected) {
    bool matched = false;
    return output_ != nullptr &&
           output_->readLines(std::chrono::steady_clock::now() + patience_,
                              [&](std::string_view line) {
                                matched = line.starts_with(expected);
                                return true;
                              }) &&
           matched;
  }
  std::chrono::milliseconds patience() const { return patience_; }
  // Sends one line; false when the child's input is gone.
  bool send(const std::string& line) {
    return input_ != nullptr && std::fputs((line + "\n").c_str(), input_) >= 0 && std::fflush(input_) == 0;
  }

 private:
  static constexpr size_t kMostOutput = size_t{1} << 20;  // far more than a helper answers in one run
  std::chrono::milliseconds patience_;
  FILE* input_ = nullptr;
  std::unique_ptr<agf::ChildReader> output_;
};

}  // namespace zbn::testing
