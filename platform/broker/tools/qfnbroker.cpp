// qfnbroker NAME: the broker process. It runs one execution-group process per group
// of the deployment ("Morvenex", or "Morvenex32" for groups of 32 bits), drives each
// over its channel (flow/channel.h), serves the control socket (control.h), and
// keeps "AdminAgentPID" in its registry entry while it runs. A group process that
// ends unexpectedly is started again after a delay that doubles with each restart,
// at most kMaxRestarts times in kRestartWindow; one more end leaves it "failed". A
// group that does not answer a request within kGroupWaitSeconds is killed, which
// counts as such an end.
// It holds its lock file and keeps its pid file and control socket while it runs,
// making them again when they are removed or replaced under it
// (tools/component_lock.h, tools/control_socket.h), ends when its work directory
// is renamed or removed, and does not start while another process of the broker
// runs (control.h).
// SIGTERM, SIGINT or a "stop" request end it: each group finishes its messages and
// ends, then qfnbroker exits 0.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "clock/clock.h"
#include "agf/exec_args.h"
#include "agf/standard_streams.h"
#include "broker/admin/administration.h"
#include "broker/admin/statistics_publisher.h"
#include "broker/control.h"
#include "broker/deployment.h"
#include "broker/flow/accounting.h"
#include "broker/flow/channel.h"
#include "broker/paths.h"
#include "broker/tools/component_lock.h"
#include "broker/tools/control_server.h"
#include "broker/tools/control_socket.h"
#include "broker/tools/staged_deployment.h"
#include "broker/tools/support.h"
#include "vx/files.h"
#include "vx/unix_socket.h"

namespace {

constexpr double kGroupWaitSeconds = 60;
constexpr size_t kMaxRestarts = 5;
constexpr std::chrono::seconds kRestartWindow{300};
constexpr std::chrono::seconds kFirstRestartDelay{1};

void log(int32_t type, const std::string& text) {
  broker::writeLog(type, "qfnbroker", 0, "qfnbroker", "qfnbroker", 0, text);
}

std::string programDir() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  std::string path(self, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

struct GroupProcess {
  std::string name;
  int bits = 64;
  pid_t pid = -1;
  int fd = -1;
  std::string state = "starting";  // starting, ready, restarting, failed, ended
  bool ending = false;
  // When the group was restarted, within the last kRestartWindow (platform clock).
  std::deque<std::chrono::system_clock::time_point> restarts;
  std::deque<std::string> replies;
  std::thread reader;
};

class Broker {
 public:
  explicit Broker(std::string name) : name_(std::move(name)), files_(broker::brokerFiles(name_)) {}

  bool deploy(std::string* error) {
    // The control socket and the administration face may ask at once.
    std::lock_guard<std::mutex> one(deployMutex_);
    std::ifstream in(files_.deployment);
    std::stringstream text;
    text << in.rdbuf();
    auto deployment = broker::readDeployment(text.str(), error);
    if (!deployment) return false;
    bool ok = true;
    std::vector<std::string> gone;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& [name, g] : groups_) {
        const broker::DeployGroup* wanted = deployment->findGroup(name);
        if (wanted == nullptr || wanted->bits() != g->bits || g->state == "ended" || g->state == "failed" ||
            g->state == "restarting")
          gone.push_back(name);
      }
    }
    for (const std::string& name : gone) endGroup(name);
    for (const broker::DeployGroup& g : deployment->groups) {
      bool running;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        running = groups_.count(g.label) != 0;
      }
      std::string why;
      if (running) {
        std::string reply = request(g.label, "deploy");
        if (reply != "ok") why = "group " + g.label + ": " + reply;
      } else if (!spawn(g, &why) || !waitStarted(g.label, &why)) {
        why = "group " + g.label + ": " + why;
      }
      if (!why.empty()) {
        log(CCI_LOG_ERROR, why);
        if (ok) *error = why;
        ok = false;
      }
    }
    return ok;
  }

  // Builds every group of the deployment file at path, each in a process of its
  // own that starts nothing and has kGroupWaitSeconds; false with *error.
  bool check(const std::string& path, std::string* error) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    auto deployment = broker::readDeployment(text.str(), error);
    if (!deployment) return false;
    for (const broker::DeployGroup& g : deployment->groups) {
      std::vector<std::string> argv = groupProgram(g.bits());
      argv.insert(argv.end(), {"--check", name_, g.label, path});
      std::string output;
      const int rc = broker::tools::runProgram(argv, "", &output, kGroupWaitSeconds);
      if (rc == 0) continue;
      // The verdict line, among what the group's plug-ins may have written.
      const size_t at = output.rfind("\nrefused: ");
      const size_t end = at == std::string::npos ? at : output.find('\n', at + 10);
      *error = "group " + g.label + ": " +
               (rc == broker::tools::kTimedOut ? broker::tools::timedOutText("its check", kGroupWaitSeconds)
                : at == std::string::npos
                    ? "cannot be built (exit " + std::to_string(rc) + ")"
                    : output.substr(at + 10, end == std::string::npos ? end : end - at - 10));
      log(CCI_LOG_ERROR, "the deployment is refused: " + *error);
      return false;
    }
    return true;
  }

  // Starts every group without waiting; vxsistart follows them through "status".
  void startGroups() {
    std::ifstream in(files_.deployment);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto deployment = broker::readDeployment(text.str(), &error);
    if (!deployment) {
      log(CCI_LOG_ERROR, "the deployment is refused: " + error);
      return;
    }
    for (const broker::DeployGroup& g : deployment->groups)
      if (!spawn(g, &error)) log(CCI_LOG_ERROR, "group " + g.label + ": " + error);
  }

  std::vector<std::string> status() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> lines;
    for (auto& [name, g] : groups_) lines.push_back("group " + name + " " + g->state);
    return lines;
  }

  void endAll() {
    std::vector<std::string> names;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& [name, g] : groups_) names.push_back(name);
    }
    for (const std::string& name : names) endGroup(name);
  }

 private:
  // The program of a group of 32 or 64 bits, behind its emulator where one is set.
  static std::vector<std::string> groupProgram(int bits) {
    std::vector<std::string> argv;
    if (bits == 32) {
      const char* emulator = std::getenv("BROKER_EXEC32");
      if (emulator != nullptr && *emulator != '\0') argv.push_back(emulator);
      const char* program = std::getenv("BROKER_MORVENEX32");
      argv.push_back(program != nullptr && *program != '\0' ? program : programDir() + "/Morvenex32");
    } else {
      argv.push_back(programDir() + "/Morvenex");
    }
    return argv;
  }

  // Starts the process of a group with its channel; false with *error.
  bool launch(const std::string& label, int bits, pid_t* pid, int* fd, std::string* error) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
      *error = "cannot make a channel";
      return false;
    }
    std::vector<std::string> argv = groupProgram(bits);
    argv.push_back(name_);
    argv.push_back(label);
    const agf::ExecArgs exec(argv, {{"VXSI_REGISTRY", broker::vxsiRegistry()}});
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t child = fork();
    if (child == 0) {
      dup2(null, 0);
      dup2(sv[1], broker::kChannelFd);
      close_range(broker::kChannelFd + 1, ~0U, 0);
      // With the environment that names the registry to the group.
      execvpe(exec.path(), exec.argv(), exec.envp());
      _exit(127);
    }
    close(null);
    close(sv[1]);
    if (child < 0) {
      close(sv[0]);
      *error = "cannot start a process";
      return false;
    }
    *pid = child;
    *fd = sv[0];
    log(CCI_LOG_INFORMATION, "group " + label + " started as process " + std::to_string(child));
    return true;
  }

  bool spawn(const broker::DeployGroup& g, std::string* error) {
    auto p = std::make_unique<GroupProcess>();
    p->name = g.label;
    p->bits = g.bits();
    if (!launch(p->name, p->bits, &p->pid, &p->fd, error)) return false;
    GroupProcess* raw = p.get();
    std::lock_guard<std::mutex> lock(mutex_);
    groups_[g.label] = std::move(p);
    raw->reader = std::thread([this, raw] { watchGroup(*raw); });
    return true;
  }

  // Follows a group's processes: their replies, their end and the restarts.
  void watchGroup(GroupProcess& g) {
    while (readGroup(g)) {
    }
  }

  // Reads one process of the group until it ends; true when another was started.
  bool readGroup(GroupProcess& g) {
    std::string line;
    bool first = true;
    while (broker::readLine(g.fd, line)) {
      // "data N": the reply is the N bytes that follow, kept as "data " and the bytes.
      if (line.rfind("data ", 0) == 0) {
        std::string bytes;
        char* end = nullptr;
        const unsigned long long n = std::strtoull(line.c_str() + 5, &end, 10);
        if (*end != '\0' || line.size() == 5 || n > broker::kMaxChannelData || !broker::readBytes(g.fd, n, bytes)) {
          log(CCI_LOG_ERROR, "group " + g.name + " sent malformed data: " + line);
          break;
        }
        line = "data " + bytes;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      if (first) {
        g.state = line == "ready" ? "ready" : "failed";
        if (g.state == "failed") log(CCI_LOG_ERROR, "group " + g.name + " failed: " + line);
        first = false;
      } else {
        g.replies.push_back(line);
      }
      changed_.notify_all();
    }
    int status = 0;
    waitpid(g.pid, &status, 0);
    std::unique_lock<std::mutex> lock(mutex_);
    const std::string ended =
        "group " + g.name + " (process " + std::to_string(g.pid) + ") ended unexpectedly, status " + std::to_string(status);
    g.pid = -1;
    changed_.notify_all();
    if (g.ending) {
      g.state = "ended";
      return false;
    }
    // A group that refused its deployment would only refuse it again.
    if (g.state == "failed") {
      log(CCI_LOG_ERROR, ended);
      return false;
    }
    const auto now = agf::now();
    while (!g.restarts.empty() && now - g.restarts.front() >= kRestartWindow) g.restarts.pop_front();
    if (g.restarts.size() >= kMaxRestarts) {
      g.state = "failed";
      log(CCI_LOG_ERROR, ended + "; failed: it ended unexpectedly " + std::to_string(kMaxRestarts + 1) + " times in " +
                             std::to_string(kRestartWindow.count()) + " seconds and is not restarted again");
      return false;
    }
    const auto delay = kFirstRestartDelay * (1 << g.restarts.size());
    g.restarts.push_back(now);
    g.state = "restarting";
    log(CCI_LOG_ERROR, ended + "; restart " + std::to_string(g.restarts.size()) + " of " +
                           std::to_string(kMaxRestarts) + " in " + std::to_string(delay.count()) + " seconds");
    // The broker may end the group meanwhile (endGroup); it then needs no process.
    if (changed_.wait_until(lock, agf::deadlineAfter(delay), [&] { return g.ending; })) {
      g.state = "ended";
      return false;
    }
    // Started under the lock, so that endGroup sees either no process or the new one.
    std::string why;
    pid_t pid = -1;
    int fd = -1;
    if (!launch(g.name, g.bits, &pid, &fd, &why)) {
      g.state = "failed";
      log(CCI_LOG_ERROR, "group " + g.name + " cannot be restarted: " + why);
      return false;
    }
    close(g.fd);
    g.fd = fd;
    g.pid = pid;
    g.state = "starting";
    changed_.notify_all();
    return true;
  }

  bool waitStarted(const std::string& name, std::string* error) {
    std::unique_lock<std::mutex> lock(mutex_);
    GroupProcess& g = *groups_[name];
    changed_.wait_until(lock, agf::processDeadlineAfterSeconds(kGroupWaitSeconds), [&] { return g.state != "starting"; });
    if (g.state == "ready") return true;
    *error = g.state == "starting" ? "did not start in time" : "failed";
    return false;
  }

 public:
  // The counts of a kind of one flow of a running group; nullopt when the group does
  // not run, does not answer or does not count that flow's kind.
  std::optional<broker::FlowCount> collect(const std::string& group, const std::string& flow,
                                           broker::AccountingKind kind) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = groups_.find(group);
      if (it == groups_.end() || it->second->state != "ready") return std::nullopt;
    }
    const std::string reply = request(group, "accounting " + std::string(broker::kindWord(kind)) + " " + flow);
    if (reply.rfind("data ", 0) != 0) return std::nullopt;
    std::string error;
    auto counts = broker::readCounts(std::string_view(reply).substr(5), &error);
    if (!counts) log(CCI_LOG_ERROR, "group " + group + " sent accounting counts that do not read: " + error);
    if (!counts || counts->size() != 1) return std::nullopt;
    return std::move(counts->front());
  }

 private:
  // One request and its reply at a time on a group's channel.
  std::string request(const std::string& name, const std::string& line) {
    std::lock_guard<std::mutex> one(requestMutex_);
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = groups_.find(name);
    if (it == groups_.end()) return "error the group is not running";
    GroupProcess& g = *it->second;
    g.replies.clear();
    if (!broker::writeLine(g.fd, line)) return "error the group does not answer";
    bool answered = changed_.wait_until(lock, agf::processDeadlineAfterSeconds(kGroupWaitSeconds),
                                        [&] { return !g.replies.empty() || g.pid < 0; });
    if (!answered && g.pid > 0) {
      // Taken for hung (stopped, say): ended, and started again like a group that
      // ended unexpectedly, with the deployment then in force. Left as it is, it
      // would apply whatever deployment the file holds when it runs on, and its
      // late answer would be taken for the answer to a later request.
      log(CCI_LOG_ERROR, "group " + name + " (process " + std::to_string(g.pid) + ") did not answer \"" + line +
                             "\" in time; it is ended and started again");
      const pid_t hung = g.pid;
      kill(hung, SIGKILL);
      // Until its reader has seen it end: the group then counts as restarting.
      changed_.wait(lock, [&] { return g.pid != hung; });
      return "error the group does not answer; it is ended and started again";
    }
    if (g.replies.empty()) return "error the group does not answer";
    std::string reply = g.replies.front();
    g.replies.pop_front();
    return reply;
  }

  void endGroup(const std::string& name) {
    // No request waits on the group while it goes.
    std::lock_guard<std::mutex> one(requestMutex_);
    std::unique_ptr<GroupProcess> g;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      auto it = groups_.find(name);
      if (it == groups_.end()) return;
      GroupProcess& p = *it->second;
      p.ending = true;
      changed_.notify_all();  // a restart that waits its delay gives up
      broker::writeLine(p.fd, "end");
      shutdown(p.fd, SHUT_WR);
      if (!changed_.wait_until(lock, agf::processDeadlineAfterSeconds(kGroupWaitSeconds), [&] { return p.pid < 0; })) {
        log(CCI_LOG_ERROR, "group " + name + " did not end in time; killed");
        kill(p.pid, SIGKILL);
        changed_.wait(lock, [&] { return p.pid < 0; });
      }
      g = std::move(it->second);
      groups_.erase(it);
    }
    g->reader.join();
    close(g->fd);
    log(CCI_LOG_INFORMATION, "group " + name + " ended");
  }

  std::string name_;
  broker::BrokerFiles files_;
  std::mutex deployMutex_;   // taken before requestMutex_
  std::mutex requestMutex_;  // taken before mutex_
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::unique_ptr<GroupProcess>> groups_;
};

int wakeFds[2] = {-1, -1};

// Requests that change the deployment wait for their turn (and for the groups'
// checks); at most kMaxChanges of them at once, so that they never take every
// answering thread of the control socket and a status is always answered.
constexpr int kMaxChanges = 8;
std::atomic<int> changes{0};
// While a change is made, its client reads a line "wait" every kWaitLineSeconds,
// so that it tells a broker at work from one that does not answer.
constexpr double kWaitLineSeconds = 10;

class WaitLines {
 public:
  explicit WaitLines(int fd)
      : thread_([this, fd] {
          std::unique_lock<std::mutex> lock(mutex_);
          while (!done_.wait_until(lock, agf::deadlineAfterSeconds(kWaitLineSeconds), [this] { return ended_; }))
            broker::writeLine(fd, "wait");
        }) {}
  ~WaitLines() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool ended_ = false;
  std::thread thread_;
};

// True when the client of a control connection has closed it: a change it
// asked for and no longer waits for (its command gave up) is not made.
bool clientGone(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Answers one control request; true when it asked the broker to stop.
bool answer(int fd, const std::string& request, const std::string& body, Broker& broker,
            broker::admin::Administration& admin) {
  if (broker::admin::Administration::isChange(request)) {
    if (changes.fetch_add(1) >= kMaxChanges) {
      changes.fetch_sub(1);
      broker::writeLine(fd, "error busy: " + std::to_string(kMaxChanges) +
                                " changes of the deployment wait already; the running deployment is kept");
      return false;
    }
    std::string error;
    bool ok = false;
    if (clientGone(fd)) {
      log(CCI_LOG_WARNING, "a change whose command no longer waits is not made: " + request.substr(0, 200));
    } else {
      WaitLines waiting(fd);
      ok = admin.change(
          request, [&](const std::string& path, std::string* why) { return broker.check(path, why); }, &error);
    }
    changes.fetch_sub(1);
    broker::writeLine(fd, ok ? "ok" : "error " + error);
  } else if (request == "status") {
    for (const std::string& line : broker.status()) broker::writeLine(fd, line);
    broker::writeLine(fd, "ok");
  } else if (request == "stop") {
    broker::writeLine(fd, "ok");
    return true;
  } else if (!admin.serve(fd, request, body)) {
    broker::writeLine(fd, "error unknown request");
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  if (argc != 2 || !broker::validBrokerName(argv[1])) {
    std::fputs("usage: qfnbroker NAME\n", stderr);
    return 2;
  }
  const std::string name = argv[1];
  broker::BrokerFiles files = broker::brokerFiles(name);
  if (!broker::readValue(files.values, "QueueManagerName")) {
    log(CCI_LOG_ERROR, "broker " + name + " does not exist");
    return 1;
  }
  broker::tools::ComponentLock lock(files.lockFile, files.pidFile, log);
  if (const std::string why = broker::tools::startRefusal(lock, files, "broker " + name); !why.empty()) {
    log(CCI_LOG_ERROR, why);
    return 1;
  }
  broker::tools::ControlSocket controlSocket(files, log);
  if (!controlSocket.open() || pipe2(wakeFds, O_CLOEXEC) != 0) {
    log(CCI_LOG_ERROR, "cannot open the control socket " + files.socket);
    return 1;
  }
  // Signals are taken by one thread with sigwait; the rest of the process never sees them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  std::thread([signals] {
    int sig = 0;
    sigwait(&signals, &sig);
    char c = 's';
    (void)!write(wakeFds[1], &c, 1);
  }).detach();

  broker::tools::failWritesPastFileSizeLimit();
  // A change that never completed (the broker ended while it applied one) leaves
  // the deployment before it in force; staged files of commands that ended go.
  if (broker::tools::restorePreviousDeployment(files))
    log(CCI_LOG_WARNING, "a deployment change did not complete before the broker ended; the deployment before it "
                         "is in force again");
  broker::tools::removeAbandonedStaged(files.workDir);
  std::string pid = std::to_string(getpid());
  vx::replaceFile(files.pidFile, broker::pidFileText(), 0644);
  vx::replaceFile(files.values + "/AdminAgentPID", pid + "\n", 0644);
  lock.watch([&controlSocket] { controlSocket.keep(); });
  log(CCI_LOG_INFORMATION, "broker " + name + " started as process " + pid);

  Broker broker(name);
  broker.startGroups();
  // The administration face answers commands and registrations on the queue manager.
  broker::admin::Administration admin(name, files, [&broker](std::string* error) { return broker.deploy(error); });
  admin.start();
  broker::admin::StatisticsPublisher statistics(
      admin, name, broker::readValue(files.values, "BrokerUUID").value_or(""),
      [&broker](const std::string& group, const std::string& flow, broker::AccountingKind kind) {
        return broker.collect(group, flow, kind);
      });
  statistics.start();
  broker::ControlServer control(
      controlSocket.fd(),
      [&](int fd, const std::string& request, const std::string& body) {
        return answer(fd, request, body, broker, admin);
      },
      broker::admin::Administration::bodyLength);
  if (!control.run(wakeFds[0])) log(CCI_LOG_ERROR, "cannot serve the control socket " + files.socket);
  log(CCI_LOG_INFORMATION, "broker " + name + " stopping");
  controlSocket.close();
  statistics.stop();
  admin.stop();
  broker.endAll();
  vx::replaceFile(files.values + "/AdminAgentPID", "0\n", 0644);
  lock.stopWatching();
  unlink(files.pidFile.c_str());
  log(CCI_LOG_INFORMATION, "broker " + name + " stopped");
  return 0;
}
