// zgtcvxu1: the configuration agent's middleware proxy. The agent starts one per
// queue-manager connection with the queue-manager name (for process listings)
// and the two pipe descriptors; the proxy then makes every middleware call the
// agent sends it through the server bindings and replies with the results.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "agf/error_output.h"
#include "agf/standard_streams.h"
#include "vx/vxc.h"
#include "zgt/agent/vx_unix_connection.h"

namespace {

// Closes every descriptor above standard error that the proxy inherited,
// except the two pipe ends. One marked close-on-exec was opened by this
// process (the exec closed every inherited one so marked): the signal
// thread's pipe, taken before, stays.
void closeInheritedDescriptors(int keepA, int keepB) {
  long limit = sysconf(_SC_OPEN_MAX);
  if (limit < 0 || limit > 65536) limit = 65536;
  for (int fd = 3; fd < limit; ++fd) {
    if (fd == keepA || fd == keepB) continue;
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0) close(fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  // The stop signals first: one that comes while the proxy starts ends it in
  // order (status 0) instead of killing it.
  zgt::InstallProxySignalHandling();
  zgt::CMVXUnixConnection connection;
  // Arguments beyond the third are not looked at.
  if (argc < 4) {
    agf::writeStandardOutput("Invalid argument count for zgtcvxu1\n");
    return -1;
  }
  const int requestRead = std::atoi(argv[2]);
  const int replyWrite = std::atoi(argv[3]);
  closeInheritedDescriptors(requestRead, replyWrite);
  connection.setInputOutput(requestRead, replyWrite);
  static const zgt::VXProxyCalls calls{VXCONN, VXDISC, VXOPEN, VXCLOSE, VXGET, VXPUT, VXINQ, VXCMIT, VXBACK};
  int status = connection.ProcessCommands(calls);
  std::exit(status);
}
