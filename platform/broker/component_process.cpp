#include "broker/component_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/pidfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace broker {
namespace {

// The programs a component runs as (qfnuns is qfnconfigmgr under another name).
constexpr const char* kPrograms[] = {"qfnbroker", "qfnconfigmgr", "qfnuns"};

bool componentProgram(std::string_view name) {
  for (const char* p : kPrograms)
    if (name == p) return true;
  return false;
}

std::string procPath(pid_t pid, const char* entry) { return "/proc/" + std::to_string(pid) + "/" + entry; }

// A file of /proc/PID read whole, up to limit bytes; 0 or errno.
int readProc(pid_t pid, const char* entry, size_t limit, std::string& text) {
  text.clear();
  const int fd = open(procPath(pid, entry).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buffer[8192];
  int error = 0;
  while (text.size() < limit) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return error;
}

// The words of a NUL-separated /proc file (cmdline, environ).
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const size_t end = text.find('\0');
    out.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// The value of a variable of a process's environment, null when unset.
const char* variable(const std::vector<std::string_view>& environ, std::string_view name, std::string& keep) {
  for (std::string_view entry : environ)
    if (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=') {
      keep = std::string(entry.substr(name.size() + 1));
      return keep.c_str();
    }
  return nullptr;
}

// Two paths name one directory: the same file, or the same text where neither
// can be looked at.
bool sameDirectory(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  const bool statA = stat(a.c_str(), &sa) == 0, statB = stat(b.c_str(), &sb) == 0;
  if (statA && statB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return !statA && !statB && a == b;
}

ProcessCheck other(std::string reason = "") { return {Identity::kOther, std::move(reason)}; }

ProcessCheck cannotTell(pid_t pid, int error) {
  return {Identity::kCannotTell, "cannot look at process " + std::to_string(pid) + ": " + std::strerror(error)};
}

}  // namespace

std::optional<ProcessStart> processStart(pid_t pid) {
  const int fd = open(procPath(pid, "stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[1024];
  const ssize_t n = read(fd, text, sizeof text - 1);
  const int error = errno;
  close(fd);
  errno = error;
  if (n <= 0) return std::nullopt;
  text[n] = '\0';
  // The command name, in parentheses, may hold anything: the fields follow its last ')'.
  const char* name = std::strrchr(text, ')');
  ProcessStart start;
  // Fields 3 (state) and 22 (start), that is 19 fields after the state.
  const char* fields = " %c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu";
  if (name == nullptr || std::sscanf(name + 1, fields, &start.state, &start.ticks) != 2) {
    errno = EINVAL;
    return std::nullopt;
  }
  return start;
}

ProcessCheck checkComponentProcess(pid_t pid, const BrokerFiles& f, uid_t user) {
  // The owner of /proc/PID is the process's effective user.
  struct stat status {};
  if (pid <= 0 || lstat(procPath(pid, "").c_str(), &status) != 0) return other();
  if (status.st_uid != user) return {Identity::kOtherUser, ""};
  // The name it was started under (comm, set when it ran its program, and
  // readable by anyone): its program's file renamed aside since, by an upgrade
  // or a linker that moves the old file away before it removes it, changes
  // /proc/PID/exe but not this.
  std::string text;
  if (readProc(pid, "comm", 64, text) != 0 || !componentProgram(text.substr(0, text.find('\n'))))
    return other("not one of qfnbroker, qfnconfigmgr and qfnuns");
  // An ended process (a zombie) has no program any more.
  char exe[1];
  if (readlink(procPath(pid, "exe").c_str(), exe, sizeof exe) < 0) {
    // A process this user may not look at: its arguments, which anyone may
    // read, tell whether it may be one.
    const int error = errno;
    if (error != EACCES && error != EPERM) return other();
    if (readProc(pid, "cmdline", 8192, text) != 0) return other();
    const auto argv = words(text);
    if (argv.size() != 2 || argv[1] != f.name) return other();
    return cannotTell(pid, error);
  }
  if (const int error = readProc(pid, "cmdline", 8192, text); error != 0) return cannotTell(pid, error);
  const auto argv = words(text);
  if (argv.size() != 2 || argv[1] != f.name) return other("not started for " + f.name + " alone");
  if (const int error = readProc(pid, "environ", 16 << 20, text); error != 0) return cannotTell(pid, error);
  const auto environ = words(text);
  std::string named, root;
  std::string registry =
      vxsiRegistryOf(variable(environ, "VXSI_REGISTRY", named), variable(environ, "AGF_HOST_ROOT", root));
  // A relative registry is the process's own, under its working directory.
  if (registry.empty() || registry.front() != '/') registry = procPath(pid, "cwd") + "/" + registry;
  if (!sameDirectory(registry, f.registry)) return other("started for another registry");
  return {Identity::kComponent, ""};
}

uid_t registryUser(const BrokerFiles& f) {
  struct stat status {};
  return stat(f.registryEntry.c_str(), &status) == 0 ? status.st_uid : geteuid();
}

std::vector<ComponentProcess> findComponentProcesses(const BrokerFiles& f, std::string* cannotTellWhy) {
  std::vector<ComponentProcess> found;
  const uid_t user = registryUser(f);
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* e = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid > INT_MAX || pid == getpid()) continue;
    const ProcessCheck check = checkComponentProcess(static_cast<pid_t>(pid), f, user);
    if (check.identity == Identity::kComponent) found.push_back({static_cast<pid_t>(pid), user});
    if (check.identity == Identity::kCannotTell && cannotTellWhy != nullptr && cannotTellWhy->empty())
      *cannotTellWhy = check.reason;
  }
  closedir(proc);
  return found;
}

bool signalComponentProcess(const BrokerFiles& f, const ComponentProcess& p, int sig, bool group) {
  const int pidfd = pidfd_open(p.pid, 0);
  if (pidfd < 0) return false;
  // Looked at while the descriptor holds the process: when it still runs after
  // the look, the look was at it.
  bool ok = checkComponentProcess(p.pid, f, p.user).identity == Identity::kComponent &&
            pidfd_send_signal(pidfd, 0, nullptr, 0) == 0;
  if (ok) {
    // Its group only while it leads it (qfnbroker started by vxsistart leads its session).
    const bool leadsGroup = group && getpgid(p.pid) == p.pid;
    ok = leadsGroup ? kill(-p.pid, sig) == 0 : pidfd_send_signal(pidfd, sig, nullptr, 0) == 0;
  }
  close(pidfd);
  return ok;
}

}  // namespace broker
