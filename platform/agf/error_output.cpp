#include "agf/error_output.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "clock/clock.h"

namespace agf {
namespace {

struct ErrorOutput {
  std::mutex mutex;
  bool stalled = false;  // the last line was not taken: later ones do not wait
  unsigned long long lost = 0;
};

ErrorOutput& errorOutput() {
  static ErrorOutput* output = new ErrorOutput;  // used by the trace until the very end
  return *output;
}

// Writes text to standard error, waiting for room until deadline (not at all
// when stalled); false when it was not taken whole. Pieces of at most PIPE_BUF
// bytes: a pipe that polls writable takes such a piece without waiting.
bool writeBefore(std::string_view text, std::chrono::steady_clock::time_point deadline, bool stalled) {
  while (!text.empty()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd room{STDERR_FILENO, POLLOUT, 0};
    const int ready = ::poll(&room, 1, stalled ? 0 : static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    const ssize_t n = ::write(STDERR_FILENO, text.data(), std::min<size_t>(text.size(), PIPE_BUF));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool writeErrorOutput(std::string_view text) {
  ErrorOutput& output = errorOutput();
  std::lock_guard lock(output.mutex);
  const auto deadline = deadlineAfterSeconds(kErrorOutputPatience);
  if (output.lost > 0) {
    const std::string note = "(" + std::to_string(output.lost) +
                             " lines lost: standard error did not take them within " +
                             std::to_string(static_cast<int>(kErrorOutputPatience)) + " seconds)\n";
    output.stalled = !writeBefore(note, deadline, output.stalled);
    if (output.stalled) {
      ++output.lost;
      return false;
    }
    output.lost = 0;
  }
  output.stalled = !writeBefore(text, deadline, output.stalled);
  if (output.stalled) ++output.lost;
  return !output.stalled;
}

bool printErrorOutput(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return writeErrorOutput(text);
}

}  // namespace agf
