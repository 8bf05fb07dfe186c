#include "vx/testing/vx_test_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "agf/child_wait.h"
#include "agf/host_path.h"
#include "agf/spawn_program.h"
#include "vx/unix_socket.h"

namespace vx::test {
namespace {

int removeEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

// The state letter of a /proc stat file (R, S, T, Z, ...); 0 when it cannot be read.
char stateIn(const std::string& statFile) {
  std::ifstream stat(statFile);
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const size_t name = line.rfind(')');
  return name != std::string::npos && name + 2 < line.size() ? line[name + 2] : 0;
}

// Whether the process is there and none of its threads runs (each is
// stopped, or ending).
bool allThreadsStopped(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return false;
  bool stopped = true;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const char state = stateIn(tasks + "/" + entry->d_name + "/stat");
    if (state != 0 && state != 'T' && state != 't' && state != 'Z' && state != 'X') stopped = false;
  }
  closedir(dir);
  return stopped;
}

}  // namespace

ScopedTimeScale::ScopedTimeScale(const std::string& scale) {
  const char* current = std::getenv("AGF_TIME_SCALE");
  wasSet_ = current != nullptr;
  if (wasSet_) saved_ = current;
  setenv("AGF_TIME_SCALE", scale.c_str(), 1);
}

ScopedTimeScale::~ScopedTimeScale() {
  if (wasSet_) {
    setenv("AGF_TIME_SCALE", saved_.c_str(), 1);
  } else {
    unsetenv("AGF_TIME_SCALE");
  }
}

std::string installationFileText() {
  std::ifstream in(AGF_HostPath(kIniFile));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool pathExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

bool waitUntilGone(pid_t pid, std::chrono::seconds patience) {
  // A process that ended but was not yet reaped by its parent counts as gone.
  const auto ended = [pid] {
    if (kill(pid, 0) != 0) return true;
    const char state = stateIn("/proc/" + std::to_string(pid) + "/stat");
    return state == 0 || state == 'Z';
  };
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!ended()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

StoppedProcesses::StoppedProcesses(const std::vector<pid_t>& pids) {
  bool signalled = !pids.empty();
  for (pid_t pid : pids) {
    // 0 or -1 (a pid file not read) would name a whole group or every process.
    if (pid > 1 && kill(pid, SIGSTOP) == 0) {
      pids_.push_back(pid);
    } else {
      signalled = false;
    }
  }
  if (!signalled) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  const auto allStopped = [this] {
    return std::all_of(pids_.begin(), pids_.end(), [](pid_t pid) { return allThreadsStopped(pid); });
  };
  while (!(inForce_ = allStopped()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void StoppedProcesses::resume() {
  for (pid_t pid : pids_) kill(pid, SIGCONT);
  pids_.clear();
}

FullSocketQueue::FullSocketQueue(const std::string& socket) {
  getrlimit(RLIMIT_NOFILE, &savedLimit_);
  rlimit raised = savedLimit_;
  raised.rlim_cur = raised.rlim_max;
  setrlimit(RLIMIT_NOFILE, &raised);
  constexpr size_t kMost = 70000;
  for (int fd; waiting_.size() < kMost && (fd = connectUnixSocket(socket, 0)) >= 0;) waiting_.push_back(fd);
  full_ = waiting_.size() < kMost;
}

FullSocketQueue::~FullSocketQueue() {
  for (int fd : waiting_) close(fd);
  setrlimit(RLIMIT_NOFILE, &savedLimit_);
}

Installation::Installation(Role role) : role_(role) {
  char pattern[] = "/tmp/vxtest.XXXXXX";
  char* dir = mkdtemp(pattern);
  if (dir == nullptr) std::abort();
  root_ = dir;
  if (role_ == Role::Local) {
    setenv("AGF_HOST_ROOT", root_.c_str(), 1);
    // The spawned queue-manager processes run on it; in this process it only sets how long the
    // test's own calls wait for a queue manager that does not answer (at least 30 real seconds).
    setenv("AGF_TIME_SCALE", "0.01", 1);
    unsetenv("VXSERVER");
    unsetenv("VXKEYFILE");
  }
  std::string var = root_ + "/var", vxm = var + "/vxm";
  mkdir(var.c_str(), 0755);
  mkdir(vxm.c_str(), 0755);
  // The installation's samples: the default-objects script.
  for (const char* dir : {"/opt", "/opt/vxm", "/opt/vxm/samp"}) mkdir((root_ + dir).c_str(), 0755);
  std::ifstream script(std::string(VX_SAMPLE_DIR) + "/avxscoma.tst", std::ios::binary);
  std::ofstream(root_ + "/opt/vxm/samp/avxscoma.tst", std::ios::binary) << script.rdbuf();
}

Installation::~Installation() {
  // Every queue manager of the root, found by its directory: the installation file a
  // remote root holds is not the one this process reads.
  const std::string qmgrs = root_ + kDefaultPrefix + "/qmgrs";
  if (DIR* d = opendir(qmgrs.c_str())) {
    while (dirent* e = readdir(d)) {
      std::ifstream in(qmgrs + "/" + e->d_name + "/avxzxma0.pid");
      long pid = 0;
      if (e->d_name[0] != '.' && in >> pid && pid > 1) {
        kill(static_cast<pid_t>(-pid), SIGKILL);  // the process leads its own session and group
        kill(static_cast<pid_t>(pid), SIGKILL);
      }
    }
    closedir(d);
  }
  if (role_ == Role::Local)
    for (const QMgrStanza& q : readInstallation().qmgrs) {
      std::ifstream in(filesFor(q).pidFile);
      long pid = 0;
      if (in >> pid && pid > 1) {
        kill(static_cast<pid_t>(-pid), SIGKILL);
        kill(static_cast<pid_t>(pid), SIGKILL);
      }
    }
  nftw(root_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

RunResult Installation::run(const std::string& program, const std::vector<std::string>& args,
                            const std::string& input, const std::function<void(std::string_view)>& onLine) {
  int out[2], in[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  if (pipe2(in, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return {};
  }
  std::vector<std::string> argv{std::string(VX_BIN_DIR) + "/" + program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::pair<std::string, std::string>> env;
  if (role_ == Role::Remote) env.emplace_back("AGF_HOST_ROOT", root_);
  const agf::ExecArgs exec(argv, env);
  const pid_t pid = agf::spawnProgram(exec, {.in = in[0], .out = out[1], .err = out[1]});
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    RunResult failed;
    failed.output = program + " could not be started: " + std::strerror(errno) + "\n";
    return failed;
  }
  // The input is written while the output is read: a long script would otherwise fill
  // both pipes and each side would wait for the other.
  signal(SIGPIPE, SIG_IGN);  // a program that stops reading early ends the feeding, not this process
  std::thread feeder([fd = in[1], &input] {
    for (size_t at = 0; at < input.size();) {
      ssize_t w = write(fd, input.data() + at, input.size() - at);
      if (w <= 0) break;
      at += static_cast<size_t>(w);
    }
    close(fd);
  });
  // Bounded in real time and in bytes: a program that hangs or writes without
  // end is killed, and the caller sees a failure with the reason in the output.
  const auto deadline = std::chrono::steady_clock::now() + kRunBound;
  ::agf::ChildReader reader(pid, out[0], kOutputBound);
  if (onLine) reader.readLines(deadline, [&onLine](std::string_view line) {
      onLine(line);
      return false;
    });
  const bool whole = reader.finish(deadline);
  feeder.join();  // the program has ended: its input's reading end is closed
  RunResult result;
  result.output = reader.output();
  if (reader.cut()) result.output += "\n" + program + " wrote more than the bound: killed\n";
  else if (!reader.ended()) result.output += "\n" + program + " did not end within the bound: killed\n";
  result.exitCode = !whole || !WIFEXITED(reader.status()) ? -1 : WEXITSTATUS(reader.status());
  return result;
}

void Installation::createAndStart(const std::string& name) {
  RunResult created = run("crtvxm", {name});
  ASSERT_EQ(created.exitCode, 0) << created.output;
  RunResult started = run("strvxm", {name});
  ASSERT_EQ(started.exitCode, 0) << started.output;
}

QMgrFiles Installation::files(const std::string& name) const {
  const QMgrStanza stanza{name, kDefaultPrefix, toDirectoryForm(name)};
  return role_ == Role::Remote ? filesFor(stanza, root_) : filesFor(stanza);
}

}  // namespace vx::test
