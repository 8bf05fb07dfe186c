#include "agf/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "agf/testing/child_status.h"

namespace agf {
namespace {

using namespace std::chrono_literals;

// Each case closes some of descriptors 0-2 in a child of its own (the test's
// own streams stay), then sets them up: each closed one is /dev/null, open for
// reading and writing and handed to children; each open one is left as it
// was; the next descriptor opened is above 2.
TEST(StandardStreams, EveryClosedOneIsNullAndEveryOpenOneStays) {
  const std::vector<std::vector<int>> cases = {{}, {0}, {1}, {2}, {1, 2}, {0, 2}, {0, 1, 2}};
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  for (const std::vector<int>& closed : cases) {
    SCOPED_TRACE(::testing::Message() << "closed: " << ::testing::PrintToString(closed));
    // Exit codes of the child: 10 + fd a closed one is not /dev/null or not
    // usable, 20 + fd an open one changed, 30 a new descriptor took 0-2, 40
    // no pipe.
    const int status = testing::statusOfChild(
        [&] {
          // Each one is made a pipe of its own, to be told apart from /dev/null.
          struct stat before[3] {};
          for (int fd = 0; fd <= 2; ++fd) {
            int ends[2];
            if (pipe(ends) != 0) _exit(40);
            dup2(ends[1], fd);
            close(ends[0]);
            close(ends[1]);
            fstat(fd, &before[fd]);
          }
          for (int fd : closed) close(fd);
          openClosedStandardStreams();
          for (int fd = 0; fd <= 2; ++fd) {
            struct stat now {};
            const bool isClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
            if (fstat(fd, &now) != 0) _exit(isClosed ? 10 + fd : 20 + fd);
            if (isClosed) {
              const int flags = fcntl(fd, F_GETFL), fdFlags = fcntl(fd, F_GETFD);
              if (!S_ISCHR(now.st_mode) || now.st_rdev != null.st_rdev || (flags & O_ACCMODE) != O_RDWR ||
                  (fdFlags & FD_CLOEXEC) != 0)
                _exit(10 + fd);
            } else if (now.st_ino != before[fd].st_ino || now.st_dev != before[fd].st_dev) {
              _exit(20 + fd);
            }
          }
          int ends[2];
          if (pipe(ends) != 0 || ends[0] <= 2 || ends[1] <= 2) _exit(30);
        },
        10s);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
}  // namespace agf
