// zbnaqmux QMGR in0 out0 in1 out1: makes the middleware calls of one broker-agent
// connection that does not run in the agent's process. Each of the two pipe pairs is
// served by its own thread with its own connection to QMGR; op code 11 ends a pair.
// The process ends when both pairs have ended, or as soon as the agent has gone.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "agf/standard_streams.h"
#include "vx/tools/mux_server.h"

namespace {

bool parseDescriptor(const char* text, int& fd) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 65535) return false;
  fd = static_cast<int>(value);
  return true;
}

// Everything the agent left open, apart from the standard three and our four ends.
void closeInheritedDescriptors(const int (&keep)[4]) {
  std::vector<int> open;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir)) {
      int fd = 0;
      if (parseDescriptor(entry->d_name, fd) && fd > 2 && fd != dirfd(dir)) open.push_back(fd);
    }
    closedir(dir);
  }
  for (int fd : open)
    if (std::find(std::begin(keep), std::end(keep), fd) == std::end(keep)) close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  int fds[4];
  if (argc != 6 || !parseDescriptor(argv[2], fds[0]) || !parseDescriptor(argv[3], fds[1]) ||
      !parseDescriptor(argv[4], fds[2]) || !parseDescriptor(argv[5], fds[3])) {
    std::fprintf(stderr, "usage: zbnaqmux QMgrName ChildInput0 ChildOutput0 ChildInput1 ChildOutput1\n");
    return 255;
  }
  // A write to an agent that has gone fails with EPIPE and ends that pair.
  signal(SIGPIPE, SIG_IGN);
  closeInheritedDescriptors(fds);
  const vx::mux::TestSwitches test = vx::mux::parseTestSwitches(std::getenv("ZBNAQMUX_TEST"));

  auto serve = [&](int pair) {
    vx::mux::PairEnd end = vx::mux::servePair(fds[2 * pair], fds[2 * pair + 1], vx::mux::Calls{}, test);
    // The agent's end is gone (or the stream is lost): nothing is left to serve.
    if (end != vx::mux::PairEnd::kShutdown) _exit(0);
  };
  std::thread second(serve, 1);
  serve(0);
  second.join();
  return 0;
}
