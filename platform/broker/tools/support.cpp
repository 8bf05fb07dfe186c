#include "broker/tools/support.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "agf/exec_args.h"
#include "clock/clock.h"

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

RegistryLock::RegistryLock(const std::string& registry) {
  const std::string path = registry + "/registry.lock";
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    problem_ = "cannot use the registry lock " + path + ": " + (fd < 0 ? std::strerror(errno) : "not a regular file");
    if (fd >= 0) close(fd);
    return;
  }
  const auto deadline = agf::processDeadlineAfterSeconds(kRegistryLockSeconds);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
      problem_ = errno == EWOULDBLOCK ? "another administration command still holds the registry lock " + path
                                      : "cannot lock " + path + ": " + std::strerror(errno);
      close(fd);
      return;
    }
    agf::pollPause(std::chrono::milliseconds(20));
  }
  fd_ = fd;
}

RegistryLock::~RegistryLock() { release(); }

void RegistryLock::release() {
  if (fd_ >= 0) close(fd_);  // closing gives the lock up
  fd_ = -1;
}

}  // namespace broker::tools
