#include "agf/log_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "agf/error_output.h"
#include "agf/regular_file.h"
#include "clock/clock.h"

namespace agf {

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
  if (fd < 0) return false;
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return done == line.size();
}

}  // namespace agf
