#include "agf/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "agf/error_output.h"

namespace agf {

void openClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number: fd itself, as every one below it is open.
    const int null = open("/dev/null", O_RDWR);
    if (null == fd) continue;
    if (null >= 0) close(null);
    writeWithoutWaiting(STDERR_FILENO, {"cannot open /dev/null for a closed standard stream\n"});
    _exit(127);
  }
}

}  // namespace agf
