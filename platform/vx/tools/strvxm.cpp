// strvxm [NAME]: starts the queue-manager process avxzxma0 for a queue manager (the
// default one when no name is given) and waits until it serves requests.
#include <fcntl.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "clock/clock.h"
#include "vx/tools/control.h"

namespace {

// The queue-manager program beside this one, else found through the search path.
std::string serverProgram() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string path(self, static_cast<size_t>(n));
    path = path.substr(0, path.rfind('/') + 1) + "avxzxma0";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "avxzxma0";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::puts("usage: strvxm [QMgrName]");
    return vx::control::kUsage;
  }
  vx::QMgrStanza stanza;
  if (int rc = vx::control::findManaged(argc == 2 ? argv[1] : "", stanza); rc != vx::control::kOk) return rc;
  vx::QMgrFiles files = vx::filesFor(stanza);
  if (vx::control::stateOf(files) == vx::control::State::Running) {
    vx::control::say(vx::msg::kRunning);
    return vx::control::kRunning;
  }
  vx::control::say(vx::msg::kStarting, {stanza.name});
  std::fflush(stdout);
  std::string program = serverProgram();
  pid_t pid = fork();
  if (pid < 0) return vx::control::kFailed;
  if (pid == 0) {
    setsid();
    int null = open("/dev/null", O_RDWR);
    int err = open((files.errorDir + "/avxzxma0.err").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err >= 0 ? err : null, 2);
    close_range(3, ~0U, 0);  // nothing of the caller's stays open in the long-lived process
    const char* args[] = {"avxzxma0", "-m", stanza.name.c_str(), nullptr};
    execvp(program.c_str(), const_cast<char* const*>(args));
    _exit(127);
  }
  // Ready when it answers on its socket; failed when it ended first.
  auto deadline = agf::processDeadlineAfterSeconds(120);
  for (;;) {
    VXLONG cc = 0, rc = 0;
    if (vx::control::sendAdmin(files, vx::wire::kAdminPing, 0, "", cc, rc) && cc == VXCC_OK) break;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid || std::chrono::steady_clock::now() >= deadline) {
      vx::control::say(vx::msg::kNotStarted, {stanza.name});
      return vx::control::kFailed;
    }
    agf::pollPause(std::chrono::milliseconds(20));
  }
  vx::control::say(vx::msg::kStarted, {stanza.name});
  return vx::control::kOk;
}
