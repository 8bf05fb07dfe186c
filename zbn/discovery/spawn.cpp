#include "zbn/discovery/spawn.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>

#include "agf/exec_args.h"

namespace zbn {

int ZBN_RunProgram(const std::vector<std::string>& argv, std::string* output, size_t limit) {
  if (argv.empty()) return -1;
  agf::ExecArgs exec(argv);
  int pipeEnds[2] = {-1, -1};
  if (output != nullptr && pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
  pid_t child = fork();
  if (child < 0) {
    if (output != nullptr) {
      close(pipeEnds[0]);
      close(pipeEnds[1]);
    }
    return -1;
  }
  if (child == 0) {
    int input = open("/dev/null", O_RDONLY);
    if (input >= 0) dup2(input, 0);
    if (output != nullptr) dup2(pipeEnds[1], 1);
    execve(exec.path(), exec.argv(), exec.envp());
    _exit(127);
  }
  if (output != nullptr) {
    close(pipeEnds[1]);
    output->clear();
    char buffer[4096];
    for (;;) {
      ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      size_t room = limit > output->size() ? limit - output->size() : 0;
      output->append(buffer, std::min(room, static_cast<size_t>(n)));
    }
    close(pipeEnds[0]);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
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
