#include "agf/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// None of the files read this way comes near this size; a sparse file of any
// size costs nothing to make, and reading it would never end.
constexpr off_t kLargestFile = off_t{1} << 30;

// Opens the file that the path-only descriptor place stands for with flags,
// once it is known to be a regular file of at most kLargestFile bytes (when
// sizeLimited), and closes place; -1 with errno set otherwise. A file opened
// to be written or emptied must have no other name: a hard link planted in a
// shared folder must not turn the lines or the emptying onto another file.
int reopenRegular(int place, int flags, bool sizeLimited) {
  struct stat facts {};
  int error = 0;
  int fd = -1;
  if (::fstat(place, &facts) != 0) {
    error = errno;
  } else if (S_ISLNK(facts.st_mode)) {
    error = ELOOP;
  } else if (!S_ISREG(facts.st_mode)) {
    error = EINVAL;
  } else if (sizeLimited && facts.st_size > kLargestFile) {
    error = EFBIG;
  } else if ((flags & O_ACCMODE) != O_RDONLY && facts.st_nlink > 1) {
    error = EMLINK;
  } else {
    // The same file, opened now. It stays non-blocking: that changes nothing
    // for a file on a disk, and a special file that calls itself regular
    // (/proc/kmsg) then answers EAGAIN instead of waiting.
    const std::string self = "/proc/self/fd/" + std::to_string(place);
    fd = ::open(self.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) error = errno;
  }
  ::close(place);
  if (fd >= 0) return fd;
  errno = error;
  return -1;
}

// Opens the regular file at path for writing with flags (O_APPEND or
// O_TRUNC), creating it with mode when nothing is there.
int openRegularForWriting(const char* path, int flags, mode_t mode) {
  // A file this call creates is regular and the caller's by construction. One
  // that is there is looked at without being opened, the link itself when it
  // is one; a file removed between the two steps is created on the next round.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int created = ::open(path, flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (created >= 0 || errno != EEXIST) return created;
    const int place = ::open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (place >= 0) return reopenRegular(place, flags, false);
    if (errno != ENOENT) return -1;
  }
  errno = EAGAIN;
  return -1;
}

}  // namespace

int AGF_OpenRegularFile(const char* path) {
  // A path-only descriptor follows links but opens nothing: a FIFO is not
  // waited on, and a device is never opened (opening some has effects).
  const int place = ::open(path, O_PATH | O_CLOEXEC);
  if (place < 0) return -1;
  return reopenRegular(place, O_RDONLY, true);
}

int AGF_OpenRegularFileNoFollow(const char* path) {
  const int place = ::open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (place < 0) return -1;
  return reopenRegular(place, O_RDONLY, true);
}

int AGF_OpenRegularFileForAppend(const char* path, mode_t mode) {
  return openRegularForWriting(path, O_WRONLY | O_APPEND, mode);
}

int AGF_OpenRegularFileForWrite(const char* path, mode_t mode) {
  return openRegularForWriting(path, O_WRONLY | O_TRUNC, mode);
}

int AGF_OpenRegularFileForUpdate(const char* path) {
  const int place = ::open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (place < 0) return -1;
  return reopenRegular(place, O_RDWR, false);
}

FILE* AGF_OpenRegularFileStream(const char* path) { return AGF_StreamOnRegularFile(AGF_OpenRegularFile(path), "rb"); }

FILE* AGF_StreamOnRegularFile(int fd, const char* mode) {
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, mode);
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
    const size_t left = limit - std::min(bytes->size(), limit);
    const size_t room = left < sizeof chunk ? left + 1 : sizeof chunk;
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
