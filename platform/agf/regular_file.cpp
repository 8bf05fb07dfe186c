#include "agf/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

int AGF_OpenRegularFile(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat facts {};
  int error = 0;
  if (::fstat(fd, &facts) != 0) {
    error = errno;
  } else if (!S_ISREG(facts.st_mode)) {
    error = EINVAL;
  } else {
    // Reads of a regular file then wait as they always did (a file on a slow disk is read whole).
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error == 0) return fd;
  ::close(fd);
  errno = error;
  return -1;
}

FILE* AGF_OpenRegularFileStream(const char* path) {
  const int fd = AGF_OpenRegularFile(path);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

AGF_ReadStatus AGF_ReadFile(const char* path, size_t limit, std::string* bytes) {
  bytes->clear();
  const int fd = AGF_OpenRegularFile(path);
  if (fd < 0) return AGF_ReadStatus::kCannotRead;
  AGF_ReadStatus status = AGF_ReadStatus::kRead;
  char chunk[8192];
  for (;;) {
    // One byte past the limit tells a file of exactly limit bytes from a longer one.
    const size_t room = std::min(sizeof chunk, limit + 1 - std::min(bytes->size(), limit));
    const ssize_t n = ::read(fd, chunk, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      status = AGF_ReadStatus::kCannotRead;
      break;
    }
    if (n == 0) break;
    bytes->append(chunk, static_cast<size_t>(n));
    if (bytes->size() > limit) {
      bytes->resize(limit);
      status = AGF_ReadStatus::kTooLarge;
      break;
    }
  }
  ::close(fd);
  return status;
}
