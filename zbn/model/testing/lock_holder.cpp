#include "zbn/model/testing/lock_holder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace zbn::testing {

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
