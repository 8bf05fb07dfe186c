// A child's output read with a bound on its bytes and on the time: a program
// or test that reads what a child writes never grows without end and never
// hangs on it. The reader owns the reading end and the child: one it has not
// reaped when it goes (a test that failed half way) is killed and reaped.
#pragma once

#include <poll.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "agf/child_wait.h"

namespace agf {

class ChildReader {
 public:
  using Deadline = std::chrono::steady_clock::time_point;
  // More than any program under test writes for one run.
  static constexpr size_t kDefaultBound = size_t{16} << 20;

  // fd: the reading end of the child's output (closed here). giveUp, when
  // given, ends every wait as soon as it answers true (the caller is being
  // stopped), as the deadline does.
  ChildReader(pid_t child, int fd, size_t maxBytes = kDefaultBound, bool (*giveUp)() = nullptr)
      : child_(child), fd_(fd), maxBytes_(maxBytes), giveUp_(giveUp), reaped_(child <= 0) {}
  ~ChildReader() {
    if (!reaped_) finish(std::chrono::steady_clock::now());
    closeOutput();
  }
  ChildReader(const ChildReader&) = delete;
  ChildReader& operator=(const ChildReader&) = delete;

  // Hands each whole line of the output (without its newline), as it comes,
  // to onLine until onLine returns true (true), or until the output ends, the
  // bound is reached or the deadline passes (false).
  bool readLines(Deadline deadline, const std::function<bool(std::string_view)>& onLine) {
    for (;;) {
      for (size_t end; (end = output_.find('\n', lineStart_)) != std::string::npos;) {
        const std::string_view line(output_.data() + lineStart_, end - lineStart_);
        lineStart_ = end + 1;
        if (onLine(line)) return true;
      }
      if (!readSome(deadline)) return false;
    }
  }

  // Reads the rest of the output and waits for the child's end, both until
  // the deadline; a child that runs on then, or that wrote more than the
  // bound, is killed. True when it ended by itself with all its output read.
  bool finish(Deadline deadline, rusage* used = nullptr) {
    while (readSome(deadline)) {
    }
    closeOutput();
    if (!reaped_) {
      ended_ = reapBy(child_, cut_ ? std::chrono::steady_clock::now() : deadline, status_, used, giveUp_);
      reaped_ = true;
    }
    return ended_ && !cut_;
  }

  const std::string& output() const { return output_; }
  bool cut() const { return cut_; }      // the child wrote more than the bound
  bool ended() const { return ended_; }  // it ended by itself (after finish)
  int status() const { return status_; }  // its wait status (after finish)

 private:
  // Waits until the deadline for output and reads what is there: false at
  // the end of the output, at the bound, at the deadline and on giving up.
  bool readSome(Deadline deadline) {
    while (fd_ >= 0 && !cut_) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0 || (giveUp_ != nullptr && giveUp_())) return false;
      // With a give-up to look at, a wait is cut into short slices.
      const long long slice = giveUp_ != nullptr ? std::min<long long>(left, 10) : left;
      pollfd readable{fd_, POLLIN, 0};
      const int ready = ::poll(&readable, 1, static_cast<int>(std::min<long long>(slice, INT_MAX)));
      if (ready < 0 && errno != EINTR) return false;
      if (ready <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        closeOutput();
        return false;
      }
      const size_t room = maxBytes_ - output_.size();
      output_.append(buffer, std::min(room, static_cast<size_t>(n)));
      if (static_cast<size_t>(n) > room) {
        cut_ = true;
        closeOutput();  // a child still writing gets a broken pipe
      }
      return true;
    }
    return false;
  }
  void closeOutput() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  pid_t child_;
  int fd_;
  size_t maxBytes_;
  bool (*giveUp_)();
  std::string output_;
  size_t lineStart_ = 0;
  bool cut_ = false;
  bool reaped_;  // or there is no child
  bool ended_ = false;
  int status_ = 0;
};

}  // namespace agf
