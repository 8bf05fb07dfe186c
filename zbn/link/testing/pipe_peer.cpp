#include "zbn/link/testing/pipe_peer.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>

namespace zbn::testing {

namespace {

// Up to n bytes, waiting at most timeoutMs for each part.
std::string readUpTo(int fd, size_t n, int timeoutMs) {
  std::string got;
  char buffer[4096];
  while (got.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) break;
    ssize_t r = read(fd, buffer, std::min(sizeof buffer, n - got.size()));
    if (r <= 0) break;
    got.append(buffer, static_cast<size_t>(r));
  }
  return got;
}

void writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

}  // namespace

PipePeer::PipePeer(int input, int output, std::string answer, size_t expected, size_t splitAt)
    : in_(input), out_(output), answer_(std::move(answer)), expected_(expected), splitAt_(splitAt) {
  thread_ = std::thread([this] { run(); });
}

PipePeer::~PipePeer() {
  if (!joined_) thread_.join();
}

void PipePeer::run() {
  // The agent writes its whole request before it reads: a generous wait per part.
  got_ = readUpTo(in_, expected_, 60000);
  if (splitAt_ > 0 && splitAt_ < answer_.size()) {
    writeAll(out_, answer_.data(), splitAt_);
    // Until the agent has read the first part; then it must meet a short read.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int pending = 0;
    while (ioctl(out_, FIONREAD, &pending) == 0 && pending > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    writeAll(out_, answer_.data() + splitAt_, answer_.size() - splitAt_);
  } else {
    writeAll(out_, answer_.data(), answer_.size());
  }
}

std::string PipePeer::received() {
  if (!joined_) {
    thread_.join();
    joined_ = true;
  }
  return got_ + drain(in_);
}

std::string drain(int fd) {
  std::string got;
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    ssize_t r = read(fd, buffer, sizeof buffer);
    if (r <= 0) break;
    got.append(buffer, static_cast<size_t>(r));
  }
  return got;
}

}  // namespace zbn::testing
