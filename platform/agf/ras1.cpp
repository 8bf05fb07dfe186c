/*
 * Turns trace calls into text lines and tells callers which flags are on for a unit. RAS1_Sync
 * answers from the word cached in the trace point while its generation matches the settings;
 * otherwise it looks the unit up again under a shared lock. RAS1_Configure replaces the levels and
 * raises the generation under the exclusive lock, which makes the cached words stale. Events,
 * formatted lines and dumps each build one string and pass it to emit, which stores it in the
 * process-wide capture when that is active and otherwise writes it to the output chosen on first
 * use.
 */
#include "agf/ras1.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <shared_mutex>
#include <string_view>

#include "agf/error_output.h"
#include "agf/regular_file.h"
#include "agf/trace_levels.h"
#include "clock/clock.h"

namespace {

// The levels in force and their generation; the generation starts at 1 once
// AGF_TRACE has been applied, so a point with generation 0 is always stale.
struct Settings {
  std::shared_mutex mutex;
  agf::TraceLevels levels;
  std::atomic<uint32_t> generation{0};  // written under the exclusive lock
};

// Built on first use, so a point synced during static initialisation of another unit finds it
// ready.
Settings& settings() {
  static Settings s;
  return s;
}

// The generation becomes 1 even when AGF_TRACE is unset or malformed. If it stayed 0, the zero
// cache of a new point would look current and yield flags 0 instead of the unit's level.
void applyEnvironmentOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    Settings& s = settings();
    const char* text = std::getenv("AGF_TRACE");
    std::unique_lock lock(s.mutex);
    if (text != nullptr) {
      if (auto parsed = agf::TraceLevels::parse(text)) {
        s.levels = std::move(*parsed);
      } else {
        agf::writeErrorOutput("AGF_TRACE ignored: malformed setting \"" + std::string(text) + "\"\n");
      }
    }
    s.generation.store(1, std::memory_order_release);
  });
}

// The view borrows the point's own strings, so nothing is allocated. A name cut from the file path
// is not terminated: "agf/ras1_test.cpp" gives the 9 characters "ras1_test", still followed by
// ".cpp" in memory.
std::string_view unitOf(const RAS1_EPB* point) {
  if (point == nullptr) return "?";
  if (point->unit != nullptr) return point->unit;
  std::string_view file = point->file != nullptr ? point->file : "?";
  size_t slash = file.rfind('/');
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  size_t dot = file.rfind('.');
  // A dot in first place is kept, so a file named ".x" does not end up with an empty unit.
  if (dot != std::string_view::npos && dot > 0) file = file.substr(0, dot);
  return file;
}

// The mutex guards both the switch and the records; TraceCapture objects hold no state of their
// own.
struct Capture {
  std::mutex mutex;
  bool active = false;
  std::vector<agf::TraceRecord> records;
};

Capture& capture() {
  static Capture c;
  return c;
}

// The output descriptor: AGF_TRACE_FILE opened once for appending, else stderr.
int outputFd() {
  // The choice is made once, at the first line that is not captured; later changes of the variable
  // have no effect, and the descriptor stays open until the process ends.
  static const int fd = [] {
    const char* path = std::getenv("AGF_TRACE_FILE");
    if (path == nullptr || *path == '\0') return STDERR_FILENO;
    // Only a regular file, never through a link: a FIFO put there would hold
    // the first line for ever, a link would send the lines elsewhere.
    int opened = AGF_OpenRegularFileForAppend(path, 0600);
    if (opened < 0) {
      agf::writeErrorOutput("AGF_TRACE_FILE " + std::string(path) + " cannot be opened (errno " +
                            std::to_string(errno) + "); tracing to stderr\n");
      return STDERR_FILENO;
    }
    return opened;
  }();
  return fd;
}

std::string timestamp() {
  auto now = agf::now();
  time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  struct tm broken {};
  localtime_r(&seconds, &broken);
  char text[40];
  size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &broken);
  // Zero padding keeps the fraction three digits wide: 7 milliseconds print as ".007".
  std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(millis));
  return text;
}

// A short write continues with the remainder: if 60 of 100 bytes were taken, the next call offers
// the last 40.
void writeWhole(int fd, const std::string& text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nothing sensible to do when the trace cannot be written
    data += n;
    left -= static_cast<size_t>(n);
  }
}

// Writes one record whole: to the capture when one exists, else to the output.
void emit(const RAS1_EPB* point, int line, std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  std::string_view unit = unitOf(point);
  const char* function = point != nullptr && point->function != nullptr ? point->function : "";
  Capture& c = capture();
  {
    // The lock ends with this block, so a slow output never holds up threads that use the capture.
    // The text is moved away only on the branch that returns, and is still intact below.
    std::lock_guard lock(c.mutex);
    if (c.active) {
      c.records.push_back(agf::TraceRecord{std::string(unit), function, line, std::move(text)});
      return;
    }
  }
  // The line is assembled in full first, so that it can go out in one call and not mix with other
  // threads' lines.
  std::string out = "(" + timestamp() + " " + std::to_string(gettid()) + ") ";
  out.append(unit).append(",").append(std::to_string(line)).append(",\"").append(function);
  out.append("\") ").append(text).append("\n");
  const int fd = outputFd();
  // Standard error may be a pipe that nobody reads: a line waits there only so long.
  if (fd == STDERR_FILENO) {
    agf::writeErrorOutput(out);
    return;
  }
  static std::mutex writeMutex;  // keeps lines of one process in order, each whole
  std::lock_guard lock(writeMutex);
  writeWhole(fd, out);
}

// Formats twice: once to measure, once to fill. The first pass uses up its va_list, hence the
// copy. If measuring fails, the bare format string is returned.
std::string vformat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return format;
  // One byte extra for the terminator that vsnprintf writes; the resize drops it again.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

// Each row begins with a newline, so the dump can follow its title directly. 18 bytes give a full
// row at +0000 and a row of two at +0010.
std::string hexDump(const unsigned char* bytes, int length) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int offset = 0; offset < length; offset += 16) {
    char row[96];
    int n = std::snprintf(row, sizeof row, "  +%04X  ", offset);
    std::string hex(row, static_cast<size_t>(n));
    std::string chars;
    for (int i = 0; i < 16; ++i) {
      if (offset + i < length) {
        unsigned char b = bytes[offset + i];
        hex.push_back(kHex[b >> 4]);
        hex.push_back(kHex[b & 0x0F]);
        chars.push_back(b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.');
      } else {
        // Missing bytes of the last row are padded, and the group spaces below are added for them
        // too, so the character column stays aligned.
        hex.append("  ");
      }
      if (i % 4 == 3) hex.push_back(' ');
    }
    out.append("\n").append(hex).append(" |").append(chars).append("|");
  }
  return out;
}

}  // namespace

uint32_t RAS1_Sync(RAS1_EPB* point) {
  if (point == nullptr) return 0;
  applyEnvironmentOnce();
  Settings& s = settings();
  // Flags and generation come from a single load and so belong together: generation 2 with flags
  // 0x41 is the word 0x0000000200000041.
  uint64_t cached = point->cache.load(std::memory_order_acquire);
  if (static_cast<uint32_t>(cached >> 32) == s.generation.load(std::memory_order_acquire))
    return static_cast<uint32_t>(cached);
  // Generation and levels change only under the exclusive lock, so the pair read here matches. The
  // store is made under the lock too, so an older word cannot replace a newer one.
  std::shared_lock lock(s.mutex);
  uint32_t generation = s.generation.load(std::memory_order_relaxed);
  uint32_t flags = s.levels.levelFor(unitOf(point));
  point->cache.store(static_cast<uint64_t>(generation) << 32 | flags, std::memory_order_release);
  return flags;
}

int RAS1_Configure(const char* setting) {
  auto parsed = agf::TraceLevels::parse(setting != nullptr ? setting : "");
  if (!parsed) return -1;
  // Must come before the new levels are set; otherwise the first later RAS1_Sync would apply
  // AGF_TRACE over them.
  applyEnvironmentOnce();
  Settings& s = settings();
  std::unique_lock lock(s.mutex);
  s.levels = std::move(*parsed);
  s.generation.fetch_add(1, std::memory_order_release);
  return 0;
}

void RAS1_Event(RAS1_EPB* point, int line, int kind) {
  switch (kind) {
    case RAS1_EVENT_ENTRY: emit(point, line, "Entry"); break;
    case RAS1_EVENT_EXIT: emit(point, line, "Exit"); break;
    default: emit(point, line, "Event " + std::to_string(kind)); break;
  }
}

void RAS1_EventValue(RAS1_EPB* point, int line, int kind, long long value) {
  // Other kinds drop the value. Kind 1 passed to RAS1_Event without a value is written as "Event
  // 1".
  if (kind != RAS1_EVENT_EXIT_VALUE) {
    RAS1_Event(point, line, kind);
    return;
  }
  char text[64];
  std::snprintf(text, sizeof text, "Exit: 0x%llX (%lld)", static_cast<unsigned long long>(value), value);
  emit(point, line, text);
}

void RAS1_Printf(RAS1_EPB* point, int line, const char* format, ...) {
  if (format == nullptr) return;
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  emit(point, line, std::move(text));
}

void RAS1_Dump(RAS1_EPB* point, int line, const void* address, int length, const char* title) {
  std::string text = title != nullptr ? title : "Dump";
  char header[80];
  std::snprintf(header, sizeof header, " (%d bytes at %p)", length, address);
  text.append(header);
  // A null address or a length of zero or less still writes the title line, but no bytes are read.
  if (address != nullptr && length > 0) text.append(hexDump(static_cast<const unsigned char*>(address), length));
  emit(point, line, std::move(text));
}

int RAS1_UnitName(const RAS1_EPB* point, const char** name) {
  std::string_view unit = unitOf(point);
  if (name != nullptr) *name = unit.data();
  return static_cast<int>(unit.size());
}

namespace agf {

TraceCapture::TraceCapture() {
  Capture& c = capture();
  std::lock_guard lock(c.mutex);
  c.active = true;
  c.records.clear();
}

// Discards the records, so a test must copy what it needs before the capture ends.
TraceCapture::~TraceCapture() {
  Capture& c = capture();
  std::lock_guard lock(c.mutex);
  c.active = false;
  c.records.clear();
}

std::vector<TraceRecord> TraceCapture::records() const {
  Capture& c = capture();
  std::lock_guard lock(c.mutex);
  return c.records;
}

std::string TraceCapture::text() const {
  std::string all;
  for (const TraceRecord& r : records()) all.append(r.text).append("\n");
  return all;
}

// Searches the joined text, so a fragment containing '\n' can match across neighbouring records.
bool TraceCapture::contains(const std::string& fragment) const {
  return text().find(fragment) != std::string::npos;
}

// Capturing stays on; only the records so far are dropped.
void TraceCapture::clear() {
  Capture& c = capture();
  std::lock_guard lock(c.mutex);
  c.records.clear();
}

}  // namespace agf
