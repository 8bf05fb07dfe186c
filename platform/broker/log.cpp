/*
 * Formats a log event as one line of fields set apart by '|' and hands it to a replaceable sink
 * or, when none is set, to file descriptor 2. writeLog builds the entry before it takes sinkMutex,
 * then keeps the mutex while the entry goes out, so setLogSink cannot swap the sink during a call.
 * The detail flag is an atomic outside that mutex, and writeLog does not look at it.
 */
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <atomic>
#include <mutex>

#include "broker/host.h"

namespace broker {
namespace {

constexpr size_t kFieldLimit = 1024;
constexpr size_t kInsertLimit = 32;

std::mutex sinkMutex;
std::atomic<bool> detail{false};
std::function<void(const std::string&)>& sink() {
  static std::function<void(const std::string&)> s;
  return s;
}

// Control bytes, DEL and '|' become '?', so that a field cannot start a new line or column: "a|b"
// is written as "|a?b". Bytes from 0x80 up pass unchanged, and the cut at kFieldLimit counts
// bytes, so it can split a UTF-8 character.
void appendField(std::string& out, std::string_view field) {
  out += '|';
  size_t n = std::min(field.size(), kFieldLimit);
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(field[i]);
    out += c < 0x20 || c == 0x7F || c == '|' ? '?' : static_cast<char>(c);
  }
}

}  // namespace

std::string formatLogEntry(int32_t type, std::string_view unit, int32_t line, std::string_view function,
                           std::string_view source, int32_t number, std::string_view text,
                           const std::vector<std::string>& inserts) {
  // Real time: the library stands alone (no platform clock), so that host and plug-ins share one copy.
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  int millis = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  std::string out = stamp;
  appendField(out, std::to_string(getpid()));
  appendField(out, std::to_string(static_cast<long>(syscall(SYS_gettid))));
  appendField(out, std::to_string(type));
  appendField(out, unit);
  appendField(out, std::to_string(line));
  appendField(out, function);
  appendField(out, source);
  appendField(out, std::to_string(number));
  appendField(out, text);
  // Inserts past kInsertLimit are dropped without a mark; an empty one still writes its '|', which
  // keeps later positions right.
  for (size_t i = 0; i < inserts.size() && i < kInsertLimit; ++i) appendField(out, inserts[i]);
  out += '\n';
  return out;
}

void writeLog(int32_t type, std::string_view unit, int32_t line, std::string_view function, std::string_view source,
              int32_t number, std::string_view text, const std::vector<std::string>& inserts) {
  std::string entry = formatLogEntry(type, unit, line, function, source, number, text, inserts);
  std::lock_guard<std::mutex> lock(sinkMutex);
  if (sink()) {
    // Runs with sinkMutex held, and that mutex is not recursive: a sink must not call writeLog or
    // setLogSink.
    sink()(entry);
    return;
  }
  // One write per entry, so that the processes sharing the broker log never interleave inside one.
  (void)!write(2, entry.data(), entry.size());
}

void setDetailLogging(bool on) { detail = on; }
bool detailLogging() { return detail; }

void setLogSink(std::function<void(const std::string&)> s) {
  std::lock_guard<std::mutex> lock(sinkMutex);
  sink() = std::move(s);
}

}  // namespace broker
