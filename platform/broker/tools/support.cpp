#include "broker/tools/support.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include "agf/exec_args.h"

namespace broker::tools {

std::string programPath(const std::string& name) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string path(self, static_cast<size_t>(n));
    path = path.substr(0, path.rfind('/') + 1) + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return name;
}

int runProgram(const std::vector<std::string>& argv, const std::string& input, std::string* output) {
  int out[2], in[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  if (pipe2(in, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return -1;
  }
  const agf::ExecArgs exec(argv);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    execvp(exec.path(), exec.argv());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (pid > 0 && !input.empty()) (void)!write(in[1], input.data(), input.size());
  close(in[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0)
    if (output != nullptr) output->append(buffer, static_cast<size_t>(n));
  close(out[0]);
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace broker::tools
