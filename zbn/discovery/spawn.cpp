#include "zbn/discovery/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "agf/error_output.h"
#include "agf/spawn_program.h"
#include "clock/clock.h"
#include "zbn/runtime/agent_services.h"

namespace zbn {

namespace {

// How often a run looks at its program and at the agent's shutdown (real time).
constexpr int kLookMilliseconds = 50;

bool agentShuttingDown() { return pZBNAgent != nullptr && pZBNAgent->isShutdown() != 0; }

// One of the program's streams read through a pipe: at most limit bytes
// kept, the rest counted.
struct Stream {
  int fd = -1;
  std::string* kept = nullptr;
  size_t limit = 0;
  uint64_t dropped = 0;
};

// Reads what the pipe holds now (at most 1 MiB, so that a program that
// writes without pause cannot keep the run from its time limit); false once
// it reached its end.
bool readAvailable(Stream& stream) {
  char buffer[16384];
  for (int reads = 0; reads < 64; ++reads) {
    const ssize_t n = read(stream.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (n == 0) return false;
    const size_t room = stream.limit > stream.kept->size() ? stream.limit - stream.kept->size() : 0;
    const size_t kept = std::min(room, static_cast<size_t>(n));
    stream.kept->append(buffer, kept);
    stream.dropped += static_cast<size_t>(n) - kept;
  }
  return true;
}

void closeStream(Stream& stream) {
  if (stream.fd >= 0) close(stream.fd);
  stream.fd = -1;
}

// What the agent's log keeps of the program's output, and a line for the
// rest, written as the agent's own lines are: a stream that nobody reads holds
// the run no longer than one line's patience, and not at all once the agent
// stops.
void logOutput(bool toErrorOutput, const std::string& program, Stream& log) {
  std::string& text = *log.kept;
  if (log.dropped != 0)
    text += std::string(text.empty() || text.back() == '\n' ? "" : "\n") + program + ": " +
            std::to_string(log.dropped) + " more bytes of its output left out\n";
  if (text.empty()) return;
  if (toErrorOutput) {
    agf::writeErrorOutput(text);
  } else {
    agf::writeStandardOutput(text);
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

int ZBN_RunProgram(const std::vector<std::string>& argv, std::string* output, size_t limit, int seconds,
                   const std::string& name) {
  return ZBN_RunProgramUntil(argv, output, limit, agf::processDeadlineAfterSeconds(seconds), name);
}

int ZBN_RunProgramUntil(const std::vector<std::string>& argv, std::string* output, size_t limit,
                        std::chrono::steady_clock::time_point deadline, const std::string& name) {
  if (argv.empty() || agentShuttingDown()) return kProgramEnded;
  agf::ExecArgs exec(argv);
  int outputEnds[2] = {-1, -1};
  int logEnds[2] = {-1, -1};
  if (pipe2(logEnds, O_CLOEXEC) != 0) return -1;
  if (output != nullptr && pipe2(outputEnds, O_CLOEXEC) != 0) {
    close(logEnds[0]);
    close(logEnds[1]);
    return -1;
  }
  // A group of its own, so that it can be ended with all it started; none of
  // the agent's blocked signals stays blocked in the program.
  const pid_t child = agf::spawnProgram(exec, {.out = output != nullptr ? outputEnds[1] : logEnds[1],
                                               .err = logEnds[1],
                                               .inputFromNull = true,
                                               .ownGroup = true,
                                               .noSignalBlocked = true});
  for (int end : {outputEnds[1], logEnds[1]})
    if (end >= 0) close(end);
  std::string logged;
  Stream streams[2];
  streams[0] = {logEnds[0], &logged, kLoggedOutputBytes, 0};
  if (output != nullptr) {
    output->clear();
    streams[1] = {outputEnds[0], output, limit, 0};
  }
  if (child < 0) {
    for (Stream& stream : streams) closeStream(stream);
    return -1;
  }
  for (Stream& stream : streams)
    if (stream.fd >= 0) fcntl(stream.fd, F_SETFL, fcntl(stream.fd, F_GETFL) | O_NONBLOCK);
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
    pollfd look[2];
    Stream* polled[2];
    nfds_t count = 0;
    for (Stream& stream : streams) {
      if (stream.fd < 0) continue;
      look[count] = {stream.fd, POLLIN, 0};
      polled[count++] = &stream;
    }
    if (poll(count > 0 ? look : nullptr, count, kLookMilliseconds) <= 0) continue;
    for (nfds_t i = 0; i < count; ++i) {
      if (look[i].revents != 0 && !readAvailable(*polled[i])) closeStream(*polled[i]);
    }
  }
  // What the program wrote before it ended; a process it left behind that
  // still holds a pipe is not waited for.
  for (Stream& stream : streams) {
    if (stream.fd >= 0 && state == 0) readAvailable(stream);
    closeStream(stream);
  }
  logOutput(output != nullptr, name.empty() ? argv.front() : name, streams[0]);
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
