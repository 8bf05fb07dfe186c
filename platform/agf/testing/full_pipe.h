// Test support: a pipe kept full, in place of an output that the operator's
// tool stopped reading. A process whose standard output or error is its write
// end finds no room there until the pipe is drained.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace agf::testing {

// Closes its ends when destroyed, so that a writer still held there fails.
class FullPipe {
 public:
  FullPipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    fill(ends[0], ends[1]);
  }
  // The same with a named FIFO made at path, which is removed once both ends are open.
  explicit FullPipe(const char* path) {
    if (mkfifo(path, 0600) != 0) return;
    const int reader = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int writer = open(path, O_WRONLY | O_CLOEXEC);
    unlink(path);
    if (reader >= 0 && writer >= 0) {
      fill(reader, writer);
    } else {
      for (const int fd : {reader, writer})
        if (fd >= 0) close(fd);
    }
  }
  ~FullPipe() {
    for (const int fd : {reader_, writer_})
      if (fd >= 0) close(fd);
  }
  FullPipe(const FullPipe&) = delete;
  FullPipe& operator=(const FullPipe&) = delete;

  bool full() const { return full_; }
  int writeEnd() const { return writer_; }
  // Reads one page: a writer that looks for room then finds exactly one free page.
  bool freePage() {
    char page[4096];
    return read(reader_, page, sizeof page) == sizeof page;
  }
  // Reads what the pipe holds now; it is empty then.
  std::string take() {
    std::string held;
    char buffer[4096];
    for (ssize_t n; (n = read(reader_, buffer, sizeof buffer)) > 0;) held.append(buffer, static_cast<size_t>(n));
    return held;
  }
  // Lets its writers go on: reads until every writer has closed it (true) or the bound passes.
  bool drain(std::chrono::steady_clock::duration bound) {
    close(writer_);
    writer_ = -1;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd ready{reader_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      const ssize_t n = read(reader_, buffer, sizeof buffer);
      if (n == 0) return true;
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    }
    return false;
  }

 private:
  void fill(int reader, int writer) {
    reader_ = reader;
    writer_ = writer;
    if (fcntl(writer_, F_SETFL, O_NONBLOCK) != 0) return;
    const char block[4096] = {};
    while (write(writer_, block, sizeof block) > 0) {
    }
    while (write(writer_, block, 1) > 0) {
    }
    // The writer's writes wait for room from now on.
    full_ = errno == EAGAIN && fcntl(writer_, F_SETFL, 0) == 0 && fcntl(reader_, F_SETFL, O_NONBLOCK) == 0;
  }

  int reader_ = -1, writer_ = -1;
  bool full_ = false;
};

}  // namespace agf::testing
