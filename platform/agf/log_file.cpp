#include "agf/log_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string_view>

#include "agf/error_output.h"
#include "agf/regular_file.h"
#include "clock/clock.h"

namespace agf {
namespace {

// Tells on standard error when the file named by variable starts to refuse
// lines (error) and when it takes them again: once each, not once a line.
void tellRefusal(const char* variable, const char* path, bool taken, int error, bool fallbackToStderr) {
  static std::mutex mutex;
  static std::map<std::string, std::string, std::less<>> refusing;  // variable -> the path that refuses
  std::lock_guard lock(mutex);
  const auto known = refusing.find(std::string_view(variable));
  if (taken && known != refusing.end()) {
    refusing.erase(known);
    writeErrorOutput(std::string(variable) + " " + path + " takes lines again\n");
  } else if (!taken && (known == refusing.end() || known->second != path)) {
    refusing[variable] = path;
    writeErrorOutput(std::string(variable) + " " + path + " refuses lines (" + std::strerror(error) + "); they " +
                     (fallbackToStderr ? "go to standard error" : "are lost") + " until it takes them again\n");
  }
}

}  // namespace

std::string logTimeStamp() {
  const time_t now = nowSeconds();
  struct tm local {};
  char text[32] = "0000-00-00 00:00:00 ";
  if (localtime_r(&now, &local) != nullptr) strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S ", &local);
  return text;
}

std::string printableText(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return text;
}

bool appendLogLine(const char* variable, const std::string& line, bool fallbackToStderr) {
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') return fallbackToStderr && writeErrorOutput(line);
  // Only a regular file: a FIFO put there would hold the line, or take it.
  const int fd = AGF_OpenRegularFileForAppend(path, 0600);
  int error = errno;
  size_t done = 0;
  while (fd >= 0 && done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (fd >= 0) ::close(fd);
  const bool taken = fd >= 0 && done == line.size();
  tellRefusal(variable, path, taken, error, fallbackToStderr);
  return taken || (fallbackToStderr && writeErrorOutput(line));
}

}  // namespace agf
