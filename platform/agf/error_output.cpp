#include "agf/error_output.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "agf/shared_write.h"
#include "clock/clock.h"

namespace agf {
namespace {

struct Output {
  Output(int fd, const char* name) : fd(fd), name(name) {}
  const int fd;
  const char* const name;
  std::mutex mutex;
  bool stalled = false;  // the last line was not taken: later ones do not wait
  bool midLine = false;  // the last byte taken was not a newline
  unsigned long long lost = 0;
};

// Set once the process stops (endOutputWaits): no line waits for room.
std::atomic<bool> waitsEnded{false};
// How often a line that waits for room looks whether the process stops (real time).
constexpr long long kStopLookMilliseconds = 50;

// Used by the trace until the very end: never destroyed.
Output& standardOutput() {
  static Output* output = new Output(STDOUT_FILENO, "standard output");
  return *output;
}

Output& errorOutput() {
  static Output* output = new Output(STDERR_FILENO, "standard error");
  return *output;
}

// Writes text to fd through out, waiting for room until deadline (not at all
// when stalled, nor once the process stops): the count of bytes taken. Pieces
// of at most PIPE_BUF bytes, which a pipe takes whole or not at all; a piece
// that finds no room after all (another writer took what the poll found) goes
// back to the wait.
size_t writeBefore(int fd, SharedWrite& out, std::string_view text, std::chrono::steady_clock::time_point deadline,
                   bool stalled) {
  size_t done = 0;
  while (done < text.size()) {
    const bool waits = !stalled && !waitsEnded.load();
    const long long left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // The wait in slices, so that a stop ends it.
    const long long slice = waits ? std::clamp<long long>(left, 0, kStopLookMilliseconds) : 0;
    pollfd room{fd, POLLOUT, 0};
    const int ready = ::poll(&room, 1, static_cast<int>(slice));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0 && waits && left > slice) continue;
    if (ready <= 0 || (room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) break;
    const ssize_t n = out.write(text.data() + done, std::min<size_t>(text.size() - done, PIPE_BUF));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// Writes text to the stream with the line's deadline; false when it was not
// taken whole, and the stream is stalled from then on.
bool put(Output& output, SharedWrite& out, std::string_view text, std::chrono::steady_clock::time_point deadline) {
  const size_t taken = writeBefore(output.fd, out, text, deadline, output.stalled);
  if (taken > 0) output.midLine = text[taken - 1] != '\n';
  output.stalled = taken < text.size();
  return !output.stalled;
}

bool writeLine(Output& output, std::string_view text) {
  std::lock_guard lock(output.mutex);
  const auto deadline = deadlineAfterSeconds(kOutputPatience);
  SharedWrite out(output.fd);
  if (output.lost > 0) {
    // After a line cut short the note starts a line of its own.
    const std::string note = std::string(output.midLine ? "\n" : "") + "(" + std::to_string(output.lost) +
                             " lines lost: " + output.name + " did not take them within " +
                             std::to_string(static_cast<int>(kOutputPatience)) + " seconds)\n";
    if (!put(output, out, note, deadline)) {
      ++output.lost;
      return false;
    }
    output.lost = 0;
  }
  if (!put(output, out, text, deadline)) {
    ++output.lost;
    return false;
  }
  return true;
}

bool printLine(Output& output, const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return writeLine(output, text);
}

}  // namespace

bool writeStandardOutput(std::string_view text) { return writeLine(standardOutput(), text); }

bool writeErrorOutput(std::string_view text) { return writeLine(errorOutput(), text); }

bool printStandardOutput(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool written = printLine(standardOutput(), format, args);
  va_end(args);
  return written;
}

bool printErrorOutput(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool written = printLine(errorOutput(), format, args);
  va_end(args);
  return written;
}

void endOutputWaits() { waitsEnded.store(true); }

void writeWithoutWaiting(int fd, std::initializer_list<const char*> texts) {
  const int savedErrno = errno;
  SharedWrite out(fd, true);
  // The texts gathered in pieces of PIPE_BUF bytes, each one write: a pipe
  // takes a line that fits in one whole or not at all.
  char piece[PIPE_BUF];
  size_t used = 0;
  bool taken = true;
  for (const char* text : texts)
    for (; taken && text != nullptr && *text != '\0'; ++text) {
      piece[used++] = *text;
      if (used == sizeof piece) {
        taken = writeBefore(fd, out, {piece, used}, {}, true) == used;
        used = 0;
      }
    }
  if (taken && used > 0) writeBefore(fd, out, {piece, used}, {}, true);
  errno = savedErrno;
}

}  // namespace agf
