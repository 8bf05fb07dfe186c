// strvxm [NAME]: starts the queue-manager process avxzxma0 for a queue manager (the
// default one when no name is given) and waits until it serves requests. It looks at
// the queue manager and starts the process under the installation's lock, which it
// hands down to the process until that holds the queue manager's own lock. What the
// process says before it has its error file comes back here and is printed when the
// start fails. A process that has not come up when strvxm gives up is ended, so that
// "did not come up" is what happened. Root starts another user's queue manager as
// that user.
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "agf/child_wait.h"
#include "agf/standard_streams.h"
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

// Starts the process in a session of its own: standard input and output /dev/null,
// standard error the pipe, the installation's lock on its handed-down descriptor.
pid_t startProcess(const std::string& name, const std::optional<vx::control::Identity>& owner, const vx::InstallationLock& lock,
                   int errorPipe) {
  const std::string program = serverProgram();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setsid();
  const int lockCopy = fcntl(lock.descriptor(), F_DUPFD_CLOEXEC, vx::InstallationLock::kHandedDescriptor + 1);
  const int null = open("/dev/null", O_RDWR);
  if (lockCopy < 0 || null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(errorPipe, 2) < 0 ||
      dup2(lockCopy, vx::InstallationLock::kHandedDescriptor) < 0)
    _exit(127);
  close_range(vx::InstallationLock::kHandedDescriptor + 1, ~0U, 0);  // nothing else of the caller's stays open
  if (owner && (setgroups(owner->groups.size(), owner->groups.data()) != 0 || setgid(owner->gid) != 0 ||
                setuid(owner->uid) != 0)) {
    const std::string text =
        vx::msg::text(vx::msg::kNotRunAsOwner, {std::to_string(owner->uid), std::strerror(errno)}) + "\n";
    (void)!write(2, text.data(), text.size());
    _exit(126);
  }
  const char* args[] = {"avxzxma0", "-m", name.c_str(), nullptr};
  execvp(program.c_str(), const_cast<char* const*>(args));
  _exit(127);
}

// Prints what the process wrote to its standard error before it ended.
void printWhatItSaid(int fd) {
  std::string said;
  char buffer[4096];
  for (ssize_t n; said.size() < 65536 && (n = read(fd, buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<size_t>(n));
  if (!said.empty() && said.back() != '\n') said += '\n';
  std::fputs(said.c_str(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  if (argc > 2) {
    std::puts("usage: strvxm [QMgrName]");
    return vx::control::kUsage;
  }
  // One bound for the whole start: the wait for the installation's lock (within it,
  // as long as any program waits for that lock) and for the process to serve.
  const auto deadline = agf::processDeadlineAfterSeconds(vx::control::kStartSeconds);
  vx::QMgrStanza stanza;
  int errorPipe[2];
  pid_t pid = -1;
  {
    vx::InstallationLock lock;
    if (!lock.held()) {
      vx::control::say(vx::msg::kNoInstallationLock, {lock.reason()});
      return vx::control::kFailed;
    }
    if (int rc = vx::control::findManaged(argc == 2 ? argv[1] : "", stanza); rc != vx::control::kOk) return rc;
    if (vx::control::stateOnceEnded(vx::filesFor(stanza)) == vx::control::State::Running) {
      vx::control::say(vx::msg::kRunning);
      return vx::control::kRunning;
    }
    vx::control::say(vx::msg::kStarting, {stanza.name});
    std::fflush(stdout);
    // Root starts another user's queue manager (or one in another user's
    // installation) as that user: the process serves only files of its own user.
    const std::optional<vx::control::Identity> owner = vx::control::fileWorkUser(vx::filesFor(stanza));
    if (pipe2(errorPipe, O_CLOEXEC) != 0 || (pid = startProcess(stanza.name, owner, lock, errorPipe[1])) < 0) {
      vx::control::say(vx::msg::kNotStarted, {stanza.name});
      return vx::control::kFailed;
    }
    close(errorPipe[1]);
  }  // this copy of the lock closed: the process holds it until it has its own
  const vx::QMgrFiles files = vx::filesFor(stanza);
  for (;;) {
    VXLONG cc = 0, rc = 0;
    // One that refuses the connection at its limit serves: other programs hold them.
    vx::control::AdminSession ping(files);
    if ((ping.send(vx::wire::kAdminPing, 0, "", cc, rc) && cc == VXCC_OK) || ping.limitReached()) break;
    int status = 0;
    const bool ended = waitpid(pid, &status, WNOHANG) == pid;
    if (ended || std::chrono::steady_clock::now() >= deadline) {
      if (!ended) agf::reapBy(pid, std::chrono::steady_clock::now(), status);  // killed and reaped
      fcntl(errorPipe[0], F_SETFL, O_NONBLOCK);
      printWhatItSaid(errorPipe[0]);
      vx::control::say(vx::msg::kNotStarted, {stanza.name});
      return vx::control::kFailed;
    }
    agf::pollPause(std::chrono::milliseconds(20));
  }
  close(errorPipe[0]);
  vx::control::say(vx::msg::kStarted, {stanza.name});
  return vx::control::kOk;
}
