#include "zbn/discovery/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "agf/spawn_program.h"
#include "clock/clock.h"
#include "zbn/runtime/agent_services.h"

namespace zbn {

namespace {

// How often a run looks at its program and at the agent's shutdown (real time).
constexpr int kLookMilliseconds = 50;

bool agentShuttingDown() { return pZBNAgent != nullptr && pZBNAgent->isShutdown() != 0; }

// Reads what the pipe holds now; false once it reached its end.
bool readAvailable(int fd, std::string* output, size_t limit) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (n == 0) return false;
    const size_t room = limit > output->size() ? limit - output->size() : 0;
    output->append(buffer, std::min(room, static_cast<size_t>(n)));
  }
}

// The child's status once it has ended; -1 while it runs (or cannot be waited for: -2).
int reapIfEnded(pid_t child, int* status) {
  const pid_t done = waitpid(child, status, WNOHANG);
  if (done == child) return 0;
  if (done < 0 && errno != EINTR) return -2;
  return -1;
}

}  // namespace

int ZBN_RunProgram(const std::vector<std::string>& argv, std::string* output, size_t limit, int seconds) {
  return ZBN_RunProgramUntil(argv, output, limit, agf::processDeadlineAfterSeconds(seconds));
}

int ZBN_RunProgramUntil(const std::vector<std::string>& argv, std::string* output, size_t limit,
                        std::chrono::steady_clock::time_point deadline) {
  if (argv.empty() || agentShuttingDown()) return kProgramEnded;
  agf::ExecArgs exec(argv);
  int pipeEnds[2] = {-1, -1};
  if (output != nullptr && pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
  // A group of its own, so that it can be ended with all it started; none of
  // the agent's blocked signals stays blocked in the program.
  const pid_t child = agf::spawnProgram(exec, {.out = output != nullptr ? pipeEnds[1] : -1,
                                               .inputFromNull = true,
                                               .ownGroup = true,
                                               .noSignalBlocked = true});
  if (child < 0) {
    if (output != nullptr) {
      close(pipeEnds[0]);
      close(pipeEnds[1]);
    }
    return -1;
  }
  int readEnd = -1;
  if (output != nullptr) {
    close(pipeEnds[1]);
    output->clear();
    readEnd = pipeEnds[0];
    fcntl(readEnd, F_SETFL, fcntl(readEnd, F_GETFL) | O_NONBLOCK);
  }
  int status = 0;
  int state = -1;
  for (;;) {
    state = reapIfEnded(child, &status);
    if (state != -1) break;
    if (agentShuttingDown() || std::chrono::steady_clock::now() >= deadline) {
      // The group is ended before the child is reaped: its id cannot have
      // been given to another process meanwhile.
      kill(-child, SIGKILL);
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      state = -3;
      break;
    }
    if (readEnd >= 0) {
      pollfd look{readEnd, POLLIN, 0};
      if (poll(&look, 1, kLookMilliseconds) > 0 && !readAvailable(readEnd, output, limit)) {
        close(readEnd);
        readEnd = -1;
      }
    } else {
      poll(nullptr, 0, kLookMilliseconds);
    }
  }
  // What the program wrote before it ended; a process it left behind that
  // still holds the pipe is not waited for.
  if (readEnd >= 0) {
    if (state == 0) readAvailable(readEnd, output, limit);
    close(readEnd);
  }
  if (state != 0) return kProgramEnded;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ZBN_FindOnSearchPath(const std::string& name) {
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string directory = end > start ? list.substr(start, end - start) : std::string(".");
    std::string candidate = directory + "/" + name;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return "";
}

}  // namespace zbn
