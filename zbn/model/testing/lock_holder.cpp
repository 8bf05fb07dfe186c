#include "zbn/model/testing/lock_holder.h"

#include <fcntl.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace zbn::testing {

namespace {

// The child's copy of this process's memory map (read into memory of the
// parent's image: no allocation after the fork).
char maps[1 << 20];

// The child lets go of the System V segments it inherited attached: another
// process that keeps a lock has none of them, and a segment's last detach
// must not wait for the child.
void detachInheritedSegments() {
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  size_t length = 0;
  for (ssize_t n; length < sizeof maps - 1 && (n = read(fd, maps + length, sizeof maps - 1 - length)) > 0;)
    length += static_cast<size_t>(n);
  close(fd);
  maps[length] = '\0';
  for (char* line = maps; *line != '\0';) {
    char* end = std::strchr(line, '\n');
    if (end != nullptr) *end = '\0';
    if (std::strstr(line, "/SYSV") != nullptr) {
      uintptr_t start = 0;
      for (const char* c = line; std::isxdigit(static_cast<unsigned char>(*c)); ++c)
        start = start * 16 + static_cast<uintptr_t>(*c <= '9' ? *c - '0' : (*c | 0x20) - 'a' + 10);
      shmdt(reinterpret_cast<void*>(start));
    }
    if (end == nullptr) break;
    line = end + 1;
  }
}

}  // namespace

LockHolder::LockHolder(const std::string& lockFile) {
  int ready[2];
  int finish[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return;
  if (pipe2(finish, O_CLOEXEC) != 0) {
    close(ready[0]);
    close(ready[1]);
    return;
  }
  const char* path = lockFile.c_str();
  pid_ = fork();
  if (pid_ == 0) {
    // Only calls that are safe after a fork of a threaded process.
    close(finish[1]);
    detachInheritedSegments();
    int fd = open(path, O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_SETLKW, &lock) != 0) _exit(1);
    char byte = 'L';
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    (void)!read(finish[0], &byte, 1);  // this process let go, or ended
    _exit(0);
  }
  close(ready[1]);
  close(finish[0]);
  finish_ = finish[1];
  char byte = 0;
  held_ = pid_ > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
}

void LockHolder::letGo() {
  if (finish_ >= 0) close(finish_);
  finish_ = -1;
  if (pid_ > 0) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  held_ = false;
}

}  // namespace zbn::testing
