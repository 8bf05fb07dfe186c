#include "broker/control.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include "broker/flow/channel.h"
#include "vx/unix_socket.h"

namespace broker {

std::optional<ControlReply> sendControl(const std::string& socketPath, const std::string& request) {
  int fd = vx::connectUnixSocket(socketPath);
  if (fd < 0) return std::nullopt;
  std::optional<ControlReply> result;
  // A broker that refuses the connection (busy, another user's peer) may answer
  // and close before the request is written: its answer is read all the same.
  (void)writeLine(fd, request);
  ControlReply reply;
  std::string line;
  while (readLine(fd, line)) {
    if (line == "ok" || line.rfind("error", 0) == 0) {
      reply.ok = line == "ok";
      if (!reply.ok) reply.error = line.size() > 6 ? line.substr(6) : "";
      result = reply;
      break;
    }
    reply.lines.push_back(line);
  }
  close(fd);
  return result;
}

bool brokerRunning(const std::string& lockFile) {
  int fd = open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = flock(fd, LOCK_SH | LOCK_NB) != 0;
  close(fd);
  return held;
}

}  // namespace broker
