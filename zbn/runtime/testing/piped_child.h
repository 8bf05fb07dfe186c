// A helper program in a process of its own, spoken to by lines on its
// standard input and output: it ends when its input closes, and is killed
// when it has not ended 30 seconds after that.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace zbn::testing {

class PipedChild {
 public:
  PipedChild(const std::string& program, std::vector<std::string> args) {
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0) return;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
      close(toChild[0]);
      close(toChild[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    input_ = fdopen(toChild[1], "w");
    output_ = fdopen(fromChild[0], "r");
  }
  ~PipedChild() {
    if (input_ != nullptr) std::fclose(input_);
    if (pid_ > 0) {
      int status = 0;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          kill(pid_, SIGKILL);
          waitpid(pid_, &status, 0);
          break;
        }
        usleep(2000);
      }
    }
    if (output_ != nullptr) std::fclose(output_);
  }
  PipedChild(const PipedChild&) = delete;
  PipedChild& operator=(const PipedChild&) = delete;

  // Whether the child's next line begins with the expected text.
  bool answered(const char* expected) {
    char line[32];
    return output_ != nullptr && std::fgets(line, sizeof line, output_) != nullptr &&
           std::strncmp(line, expected, std::strlen(expected)) == 0;
  }
  // Sends one line; false when the child's input is gone.
  bool send(const std::string& line) {
    return input_ != nullptr && std::fputs((line + "\n").c_str(), input_) >= 0 && std::fflush(input_) == 0;
  }

 private:
  pid_t pid_ = -1;
  FILE* input_ = nullptr;
  FILE* output_ = nullptr;
};

}  // namespace zbn::testing
